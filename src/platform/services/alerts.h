// The alert dialog: a modal box the engine itself draws over everything, on every backend, with a
// message, an optional title and up to three buttons.
//
// `show` returns at once; the dialog appears from the next repaint on. While any alert is shown it
// takes every pointer event before the UI widgets and the GUI passes see it, so nothing under it
// can be pressed, and a press outside its buttons (or a key) dismisses nothing. Pressing a button
// (down and up on the same button) closes that alert and then calls its callback with the
// button's identity: positive -1, negative -2, neutral -3. Several alerts stack in the order they
// were asked for, the latest on top; only the top one takes presses. Like a system dialog, an
// alert outlives a scene change; a callback that names a component holds its id, so one pressed
// after its scene has gone calls nothing.
//
// Shown: the title only when it is not empty, the positive button always (even with an empty
// label), the negative and neutral buttons only when labelled; from left to right neutral,
// negative, positive. Transcript lines: `alert show ...` when asked for and `alert press "LABEL"
// ID` when a button closes one; the drawing writes its `gui` lines like any GUI draw.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/ui/gui.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

struct PointerEvent;

enum class AlertButton : int { Positive = -1, Negative = -2, Neutral = -3 };

using AlertCallback = std::function<void(int which)>;

struct Alert {
    std::uint64_t id = 0;
    std::string message;
    std::string title;
    std::string positive;
    std::string negative;
    std::string neutral;
    AlertCallback callback;
};

class Alerts : public System {
public:
    explicit Alerts(Engine& engine);
    ~Alerts() override;

    void show(std::string message, std::string title, std::string positive, std::string negative,
              std::string neutral, AlertCallback callback);

    // The alerts shown, from the bottom of the stack to the top.
    const std::vector<Alert>& shown() const { return alerts_; }
    const Alert* top() const { return alerts_.empty() ? nullptr : &alerts_.back(); }

    struct Button {
        AlertButton which;
        std::string label;
        Rect rect; // screen pixels, origin top-left, y down
    };
    struct Layout {
        Rect backdrop;
        Rect panel;
        std::optional<Rect> title;
        Rect message;
        std::vector<Button> buttons; // left to right
    };
    // Where an alert's parts go on the current screen.
    Layout layout(const Alert& alert) const;

    // The UI event system hands every pointer event here first; true when an alert takes it.
    bool takePointer(const PointerEvent& event);
    void drawOverlay(Engine& engine) override;

private:
    void press(std::uint64_t id, AlertButton which);

    Engine& engine_;
    std::vector<Alert> alerts_;
    std::uint64_t nextId_ = 1;
    // The button the pointer went down on, until the next release.
    struct Pressed {
        std::uint64_t alert;
        AlertButton which;
    };
    std::optional<Pressed> pressed_;
    GuiSkin skin_;
};

} // namespace aula
