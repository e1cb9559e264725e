#include "registration/enviar_correo.h"

#include "platform/core/engine.h"
#include "platform/services/alerts.h"
#include "platform/services/device.h"
#include "platform/services/regex.h"

#include <cassert>

namespace aula {

namespace {

constexpr std::string_view kTitle = "Tolvane";
constexpr std::string_view kClose = "Cerrar";
constexpr std::string_view kOk = "Ok";
constexpr std::string_view kOffline = "No esta conectado a internet!!";
constexpr std::string_view kEmpty = "Ingrese un correo!!";
constexpr std::string_view kInvalid = "Correo no es valido!!";
constexpr std::string_view kSent = "Correo enviado exitosamente!!";
constexpr std::string_view kNotSent = "No se pudo enviar el correo!!";
constexpr std::int64_t kVibration = 1000;

const Regex* emailRegex() {
    // Compiled once, on first use; the pattern is a constant, so a failure here is ours.
    static const Result<Regex> compiled = Regex::compile(enviar_correo::MatchEmailPattern);
    assert(compiled.ok() && "enviar_correo: MatchEmailPattern does not compile");
    return compiled.ok() ? &compiled.value() : nullptr;
}

} // namespace

void enviar_correo::describe(TypeBuilder<enviar_correo>& t) {
    t.field("correo", &enviar_correo::correo)
        .operation("enviaCorreo", &enviar_correo::enviaCorreo)
        .operation("ShowAlertAction", &enviar_correo::ShowAlertAction);
}

bool enviar_correo::validateEmail(std::optional<std::string_view> email) {
    if (!email)
        return false;
    const Regex* regex = emailRegex();
    return regex && regex->isMatch(*email);
}

void enviar_correo::ShowAlertAction(std::int32_t) {}

std::string enviar_correo::endpoint() const {
    return "https://" + engine().service<Http>().settings().registrationHost +
           std::string(kRegistrationPath);
}

void enviar_correo::alert(std::string_view message, std::string_view button) {
    // The callback holds the component's id: an alert pressed after the scene is gone calls
    // nothing.
    engine().service<Alerts>().show(std::string(message), std::string(kTitle), std::string(button),
                                    "", "", [self = Ref<enviar_correo>(this)](int w) {
                                        if (enviar_correo* c = self.get())
                                            c->ShowAlertAction(w);
                                    });
}

void enviar_correo::enviaCorreo() {
    Engine& e = engine();
    if (!e.service<Device>().isOnline()) {
        alert(kOffline, kClose);
        e.service<Device>().vibrate(kVibration);
        return;
    }
    const InputField& field = need(correo, "correo");
    if (field.text().empty()) {
        alert(kEmpty, kClose);
        e.service<Device>().vibrate(kVibration);
        return;
    }
    if (!validateEmail(field.text())) {
        alert(kInvalid, kClose);
        e.service<Device>().vibrate(kVibration);
        return;
    }
    // The host is checked before it goes into an address, so that a setting holding a path, a
    // query or credentials can never change where the learner's address is sent.
    const std::string& host = e.service<Http>().settings().registrationHost;
    if (const Result<void> usable = checkHost(host); !usable) {
        logError("enviaCorreo", "the registration host is not usable: " + usable.message());
        alert(kNotSent, kClose);
        e.service<Device>().vibrate(kVibration);
        return;
    }
    const std::string url = endpoint();
    e.log().info(url);
    WebForm form;
    form.addField("correo", field.text());
    form.addField("id_aplicacion", kApplicationId);
    startRoutine(WaitForRequest(e.service<Http>().post(url, form)));
}

Routine enviar_correo::WaitForRequest(std::shared_ptr<WebRequest> www) {
    if (!www) {
        logError("WaitForRequest", "no request to wait for");
        co_return;
    }
    co_await WaitUntilDone(www);
    Engine& e = engine();
    if (const Result<void>& outcome = www->outcome(); !outcome) {
        // The failure is an error line naming the address, and so the host, and the reason, so
        // that an unreachable or misconfigured server shows in the log as what it is; the
        // information line with the bare reason stays as the form's own trace.
        logError("WaitForRequest", www->description());
        e.log().info("WWW Error: " + outcome.message());
        alert(kNotSent, kClose);
        e.service<Device>().vibrate(kVibration);
        co_return;
    }
    e.log().info(www->description());
    alert(kSent, kOk);
}

} // namespace aula
