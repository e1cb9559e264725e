// The immediate-mode GUI: what a component draws from its `onGui` handler, pass by pass.
//
// Each GUI pass calls every component's `onGui`; the skin in force is the default skin at the start
// of each component's handler, and a handler may put another in force for the rest of its call.
// Styles belong to their skin, so a font size written into a style stays there for every later
// label drawn with it. Draws are recorded only on the repaint pass (the draw list and the
// transcript); the passes of input events handle presses and releases.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/scene/asset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

class Engine;

enum class GuiEventType { Repaint, PointerDown, PointerUp, PointerMove, Key };

struct GuiEvent {
    GuiEventType type = GuiEventType::Repaint;
    Vec2 position{0.0f}; // screen pixels, origin top-left, y down
};

enum class TextAnchor { UpperLeft, UpperCenter, MiddleLeft, MiddleCenter, LowerCenter };

// What text does where it passes its rectangle: runs on past it, or is cut off at its edges.
enum class TextClipping { Overflow, Clip };

struct GuiStyle {
    int fontSize = 0; // 0: the backend's default size
    Color textColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color background{0.0f, 0.0f, 0.0f, 0.0f}; // drawn behind boxes and buttons
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    TextClipping clipping = TextClipping::Overflow;
};

// A skin: the box, label and button styles. Skins are assets (`skins/*.json`, see
// docs/scene-format.md); the GUI also has a default skin of its own.
class GuiSkin : public Asset {
public:
    GuiStyle box{0, {1, 1, 1, 1}, {0, 0, 0, 0.6f}, TextAnchor::UpperCenter, false};
    GuiStyle label{0, {1, 1, 1, 1}, {0, 0, 0, 0}, TextAnchor::UpperLeft, true};
    GuiStyle button{0, {1, 1, 1, 1}, {0.3f, 0.3f, 0.3f, 0.8f}, TextAnchor::MiddleCenter, false};
};

enum class GuiDrawKind { Box, Label, Texture, Button };

// One thing drawn on a repaint pass, in the order drawn.
struct GuiDraw {
    GuiDrawKind kind;
    Rect rect;
    GuiStyle style;   // the style as it was when drawn
    std::string text; // with its <b>...</b> markup
    Ref<Texture2D> texture;
};

// A run of label text: bold or not, markup removed.
struct TextRun {
    std::string text;
    bool bold = false;
};
// Splits label text at <b> and </b>. Tags pair up like brackets; text inside any pair is bold, so
// a pair nested inside another adds nothing. A tag without its partner is not markup and stays in
// the text as written. Runs are never empty, and neighbours differ in boldness.
std::vector<TextRun> parseBoldMarkup(std::string_view text);

// As a system of the engine it runs the tick's GUI passes: one per event queued by the input step,
// then a repaint, each calling every active component's GUI handler.
class Gui : public System {
public:
    explicit Gui(Engine& engine);

    // GUI events delivered by the input step; each gets its own GUI pass this tick.
    void queueEvent(GuiEvent event) { events_.push_back(event); }
    // The event of the pass running now (a repaint outside the event passes).
    const GuiEvent& currentEvent() const { return currentEvent_; }
    void guiPasses(Engine&) override;
    // The events of a tick cut short by a held screen are not replayed after it.
    void heldTick(Engine&) override { events_.clear(); }

    // The skin in force and its styles. A skin asset that is unloaded while in force gives way to
    // the default skin, so the GUI never reads a style that is gone.
    GuiSkin& skin() {
        GuiSkin* s = skin_.get();
        return s ? *s : default_;
    }
    // Puts `skin` in force for the rest of the current handler; null puts the default skin back.
    void setSkin(GuiSkin* skin) { skin_ = Ref<GuiSkin>(skin); }
    GuiSkin& defaultSkin() { return default_; }

    int screenWidth() const;
    int screenHeight() const;

    void box(const Rect& rect, const std::string& text);
    void label(const Rect& rect, const std::string& text);
    // The texture stretched to fill the rectangle; an unset texture draws nothing.
    void drawTexture(const Rect& rect, Texture2D* texture);
    // A button showing a texture (an unset texture draws the button without a picture). True on the
    // pass that handles a release inside the rectangle after a press inside it. Where buttons
    // overlap, the press goes to the one drawn last in the pass, which is the one on top.
    bool button(const Rect& rect, Texture2D* texture);
    bool button(const Rect& rect, const std::string& text);

    // The engine's side: passes, the draw list.
    void beginPass(const GuiEvent& event);
    void beginHandler(std::uint64_t owner);
    void endPass();
    bool repainting() const { return repainting_; }
    // What the last repaint pass drew.
    const std::vector<GuiDraw>& drawList() const { return drawn_; }

private:
    // Controls are told apart by their owner and the order they are drawn in within its handler.
    struct ControlId {
        std::uint64_t owner = 0;
        std::uint32_t index = 0;
        friend bool operator==(const ControlId&, const ControlId&) = default;
    };

    // What a draw's transcript line ends with: its text, or its picture's path.
    enum class Shows { Text, Picture };

    bool buttonBehaviour(const Rect& rect);
    void record(GuiDraw draw, Shows shows);

    Engine& engine_;
    std::vector<GuiEvent> events_;
    GuiEvent currentEvent_;
    GuiSkin default_;
    Ref<GuiSkin> skin_; // unset: the default skin
    std::vector<GuiDraw> drawing_;
    std::vector<GuiDraw> drawn_;
    bool repainting_ = true;
    GuiEventType eventType_ = GuiEventType::Repaint;
    Vec2 pointer_{0.0f};
    std::uint64_t owner_ = 0;
    std::uint32_t nextControl_ = 0;
    // The control the pointer went down on, until the next release.
    std::optional<ControlId> hot_;
};

// Adds the GuiSkin kind: JSON files with "box", "label" and "button" styles.
void addGuiSkinAssetKind(AssetKinds& kinds);

} // namespace aula
