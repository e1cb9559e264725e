#include "platform/services/alerts.h"

#include "platform/core/escape.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <exception>

namespace aula {

namespace {

const std::string& labelOf(const Alert& alert, AlertButton which) {
    switch (which) {
    case AlertButton::Negative:
        return alert.negative;
    case AlertButton::Neutral:
        return alert.neutral;
    case AlertButton::Positive:
        break;
    }
    return alert.positive;
}

} // namespace

Alerts::Alerts(Engine& engine) : engine_(engine) {
    // The dialog's face is opaque: anything of the page showing through would mix with its title
    // and message. Only the backdrop around it (the default skin's box) dims the page.
    skin_.box =
        GuiStyle{0, {1, 1, 1, 1}, {0.12f, 0.12f, 0.14f, 1.0f}, TextAnchor::UpperCenter, false};
    skin_.label = GuiStyle{0, {1, 1, 1, 1}, {0, 0, 0, 0}, TextAnchor::UpperLeft, true};
    skin_.button = GuiStyle{0, {0.5f, 0.8f, 1, 1}, {0, 0, 0, 0}, TextAnchor::MiddleCenter, false};
    // A shown alert is modal: it sees every pointer event before the widgets and the GUI passes.
    engine.ui().setInterceptor([this](const PointerEvent& e) { return takePointer(e); });
}

Alerts::~Alerts() {
    engine_.ui().setInterceptor({});
}

void Alerts::show(std::string message, std::string title, std::string positive,
                  std::string negative, std::string neutral, AlertCallback callback) {
    Alert alert{nextId_++,           std::move(message), std::move(title),   std::move(positive),
                std::move(negative), std::move(neutral), std::move(callback)};
    std::string line;
    if (!alert.title.empty())
        line += "title=" + quote(alert.title) + " ";
    line += "message=" + quote(alert.message) + " positive=" + quote(alert.positive);
    if (!alert.negative.empty())
        line += " negative=" + quote(alert.negative);
    if (!alert.neutral.empty())
        line += " neutral=" + quote(alert.neutral);
    engine_.transcript().record("alert show", line);
    alerts_.push_back(std::move(alert));
}

Alerts::Layout Alerts::layout(const Alert& alert) const {
    const auto w = static_cast<float>(engine_.screen().width);
    const auto h = static_cast<float>(engine_.screen().height);
    Layout out;
    out.backdrop = {0.0f, 0.0f, w, h};
    out.panel = {w * 0.1f, h * 0.25f, w * 0.8f, h * 0.5f};
    if (!alert.title.empty())
        out.title = Rect{w * 0.14f, h * 0.28f, w * 0.72f, h * 0.1f};
    out.message = {w * 0.14f, alert.title.empty() ? h * 0.3f : h * 0.39f, w * 0.72f, h * 0.2f};
    const float y = h * 0.61f;
    const float bw = w * 0.2f;
    const float bh = h * 0.1f;
    if (!alert.neutral.empty())
        out.buttons.push_back({AlertButton::Neutral, alert.neutral, {w * 0.14f, y, bw, bh}});
    if (!alert.negative.empty())
        out.buttons.push_back({AlertButton::Negative, alert.negative, {w * 0.44f, y, bw, bh}});
    out.buttons.push_back({AlertButton::Positive, alert.positive, {w * 0.66f, y, bw, bh}});
    return out;
}

bool Alerts::takePointer(const PointerEvent& event) {
    if (alerts_.empty()) {
        pressed_.reset();
        return false;
    }
    const Alert& top = alerts_.back();
    const Layout parts = layout(top);
    auto buttonAt = [&parts](Vec2 p) -> std::optional<AlertButton> {
        for (const Button& b : parts.buttons)
            if (b.rect.contains(p))
                return b.which;
        return std::nullopt;
    };
    switch (event.phase) {
    case PointerPhase::Down:
        // A press outside the buttons, on the dialog or beside it, does nothing at all.
        if (const auto which = buttonAt(event.position))
            pressed_ = Pressed{top.id, *which};
        else
            pressed_.reset();
        break;
    case PointerPhase::Up: {
        const std::optional<Pressed> pressed = pressed_;
        pressed_.reset();
        if (pressed && pressed->alert == top.id && buttonAt(event.position) == pressed->which)
            press(top.id, pressed->which);
        break;
    }
    case PointerPhase::Move:
        break;
    }
    return true;
}

void Alerts::press(std::uint64_t id, AlertButton which) {
    auto it =
        std::find_if(alerts_.begin(), alerts_.end(), [id](const Alert& a) { return a.id == id; });
    if (it == alerts_.end())
        return;
    // Closed first, so that a callback that shows another alert puts it on top of what is left.
    Alert alert = std::move(*it);
    alerts_.erase(it);
    const int value = static_cast<int>(which);
    engine_.transcript().record("alert press",
                                quote(labelOf(alert, which)) + " " + std::to_string(value));
    if (!alert.callback)
        return;
    try {
        alert.callback(value);
    } catch (const std::exception& e) {
        engine_.log().error(std::string("Alerts.press: the button's callback failed: ") + e.what());
    }
}

void Alerts::drawOverlay(Engine& engine) {
    if (alerts_.empty())
        return;
    Gui& gui = engine.gui();
    // Owner 0 names no component (a live object's generation is never 0), so the dialog's
    // controls never share an identity with a component's.
    gui.beginHandler(0);
    // Scaled with the screen height as the app's own GUI text is.
    const int size = (engine.screen().height / 480) * 24;
    skin_.box.fontSize = size;
    skin_.label.fontSize = size;
    skin_.button.fontSize = size;
    for (const Alert& alert : alerts_) {
        const Layout parts = layout(alert);
        gui.setSkin(nullptr);
        gui.box(parts.backdrop, "");
        gui.setSkin(&skin_);
        gui.box(parts.panel, "");
        if (parts.title)
            gui.label(*parts.title, "<b>" + alert.title + "</b>");
        gui.label(parts.message, alert.message);
        for (const Button& b : parts.buttons)
            gui.button(b.rect, b.label);
    }
    gui.setSkin(nullptr);
}

} // namespace aula
