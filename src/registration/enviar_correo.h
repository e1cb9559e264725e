// The e-mail registration form: `enviar_correo` checks that the device is online, that the field
// is not empty and that its text has the shape of an e-mail address, and then posts the address
// with the application number to the registration endpoint over HTTPS.
//
// Each failed check shows an alert ("Tolvane", one button "Cerrar") and vibrates for one second.
// The learner is told the address was sent only once the server has answered without an error;
// a request that fails in transport or with a status of 300 or more (a redirect is never
// followed, so the address goes nowhere else) is the error line
// "enviar_correo.WaitForRequest: WebRequest POST URL: failed: ERROR" (the address names the host),
// then the information line "WWW Error: " and the error text; it shows "No se pudo enviar el
// correo!!" and vibrates.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/services/http.h"
#include "platform/ui/ui_input_field.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace aula {

// The fixed part of the registration address; the host is the app's setting.
inline constexpr std::string_view kRegistrationPath = "/correo/prueba_tolvane.php";
// The application number sent with every address.
inline constexpr std::int32_t kApplicationId = 8;

class enviar_correo : public Component {
public:
    static constexpr std::string_view kTypeName = "enviar_correo";
    static void describe(TypeBuilder<enviar_correo>& t);

    // The e-mail pattern, every backslash one character of it (see platform/services/regex.h for
    // how its classes are read).
    static constexpr std::string_view MatchEmailPattern =
        R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$)";

    // The send button's action.
    void enviaCorreo();
    // False when `email` is absent; otherwise whether the whole text matches the pattern.
    static bool validateEmail(std::optional<std::string_view> email);
    // The callback of every alert: it ignores which button was pressed.
    void ShowAlertAction(std::int32_t w);
    // The waiting routine for one request, made and not yet run.
    Routine WaitForRequest(std::shared_ptr<WebRequest> www);

    // The full registration address for the host setting in force.
    std::string endpoint() const;

    Ref<InputField> correo;

private:
    void alert(std::string_view message, std::string_view button);
};

} // namespace aula
