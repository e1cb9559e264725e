// UI widgets: rectangles laid out from anchors and offsets, pictures with a colour, buttons,
// toggles, and the event system that routes pointer presses to them.
//
// UI coordinates are pixels with the origin at the bottom-left of the screen and y growing upward;
// pointer positions arrive with the origin at the top-left, y downward, and are turned over here.
// A root object with a `Canvas` covers the screen; every `RectTransform` under it takes its
// rectangle from its parent's: the anchors pick a part of the parent, the offsets move the
// lower-left and upper-right corners from there, and the object's local position (x and y) moves
// the result. Local scale and rotation do not change the rectangle.
//
// Widgets are drawn in scene creation order (hierarchy order for loaded scenes), so the pointer
// goes to the raycast target created last among those under it, and from there to the nearest
// selectable on it or above it. Under a mask (ui_mask.h) an element is there only inside the mask's
// rectangle, for drawing and for the pointer alike.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/type_registry.h"
#include "platform/core/ui_event.h"
#include "platform/scene/asset.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace aula {

class Canvas : public Component {
public:
    static constexpr std::string_view kTypeName = "Canvas";
    static void describe(TypeBuilder<Canvas>&) {}
};

struct UiRect {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0; // UI coordinates: y up
    bool contains(Vec2 p) const { return p.x >= xMin && p.x < xMax && p.y >= yMin && p.y < yMax; }
    Vec2 center() const { return {(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f}; }
};

class RectTransform : public Component {
public:
    static constexpr std::string_view kTypeName = "RectTransform";
    static void describe(TypeBuilder<RectTransform>& t);

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 offsetMin{-50.0f, -50.0f}; // lower-left corner from the anchors
    Vec2 offsetMax{50.0f, 50.0f};   // upper-right corner from the anchors

    // The rectangle on screen in UI coordinates, from the parents' rectangles and the screen size.
    // The parent rectangle is that of the nearest ancestor with a RectTransform, or the screen for
    // an object without one. A Canvas on such an object covers the screen whatever its anchors,
    // offsets and position say.
    UiRect screenRect() const;
    // The same rectangle in screen pixels, origin top-left, y down, as the GUI and the pointer use.
    // A pointer position is inside it by `Rect::contains`: left and top edges in, right and bottom
    // edges out.
    Rect pixelRect() const;
};

// How an Image covers its rectangle with its picture.
enum class ImageType {
    // The whole picture stretched over the rectangle.
    Simple,
    // Nine parts cut by the border: the corners at their own size, the edges stretched along
    // their side, the centre stretched both ways, so that rounded corners stay round however the
    // rectangle is shaped.
    Sliced,
};

// A picture (or a plain coloured rectangle when it has no texture).
class Image : public Component {
public:
    static constexpr std::string_view kTypeName = "Image";
    static void describe(TypeBuilder<Image>& t);

    const Color& color() const { return color_; }
    // Writes the colour; the transcript records it.
    void setColor(const Color& color);
    Texture2D* texture() const { return texture_.get(); }
    bool raycastTarget() const { return raycastTarget_; }
    ImageType type() const { return type_ == "Sliced" ? ImageType::Sliced : ImageType::Simple; }
    // The widths of the picture's border in its own pixels: left, bottom, right, top. A scene file
    // holds them to the picture (none below 0, left and right within its width, bottom and top
    // within its height).
    const Vec4& border() const { return border_; }

private:
    Ref<Texture2D> texture_;
    Color color_;
    bool raycastTarget_ = true;
    // "Simple" or "Sliced", as scene files write it.
    std::string type_ = "Simple";
    Vec4 border_{0.0f};
};

// A text element (drawn by the backend). The pointer hits it when it is a raycast target, and
// also when it is a toggle's label: a text on a toggle's object or under it, with no other
// selectable between them, takes presses for that toggle.
class Text : public Component {
public:
    static constexpr std::string_view kTypeName = "Text";
    static void describe(TypeBuilder<Text>& t);

    std::string text;
    std::int32_t fontSize = 14;
    Color color{0.0f, 0.0f, 0.0f, 1.0f};
    bool raycastTarget = false;
};

// Something the pointer can press: buttons, toggles and later sliders and fields.
class Selectable : public Component {
public:
    bool interactable = true;
    // The pointer went down on it, and was released on it (a click) or elsewhere.
    virtual void pointerDown() {}
    virtual void click() {}
    // While it is interactable: the press, right after `pointerDown`, and every pointer move until
    // the release, with the pointer's position in screen pixels (origin top-left). Sliders follow
    // it; buttons and toggles ignore it.
    virtual void pointerDrag(Vec2) {}
    static void describe(TypeBuilder<Selectable>&) {}
};

class Button : public Selectable {
public:
    static constexpr std::string_view kTypeName = "Button";
    static void describe(TypeBuilder<Button>& t);
    void click() override;

    UiEvent onClick;
};

// A check box: a click flips it. Its operation "setIsOn" lets other UI events set it.
class Toggle : public Selectable {
public:
    static constexpr std::string_view kTypeName = "Toggle";
    static void describe(TypeBuilder<Toggle>& t);
    void click() override;

    bool isOn() const { return isOn_; }
    // Sets the state; when it changes, the transcript records it and the value-changed event runs
    // with the new state. Setting the state it already has does nothing.
    void setIsOn(bool on);

    UiBoolEvent onValueChanged;

private:
    bool isOn_ = true;
};

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
    PointerPhase phase = PointerPhase::Down;
    Vec2 position{0.0f}; // screen pixels, origin top-left, y down
};

// The UI event system: takes the tick's pointer events, presses and clicks the topmost selectable
// under the pointer, remembers the element last pressed, and hands every event on to the GUI
// passes.
//
// A press selects the interactable selectable under the pointer, or nothing when there is none
// there. A release clicks the selectable the press went to when the pointer is still over it (and
// it is still interactable); a release anywhere ends the press. Between the two, every move goes
// to the pressed selectable as a drag, wherever the pointer is, while it is interactable and
// active.
class UiEventSystem : public System {
public:
    // Queues a pointer event for the next input step.
    void queue(PointerEvent event) { events_.push_back(event); }
    // Hands over the events queued for the next input step and forgets them: while a full-screen
    // video holds the screen they are the viewer's, and must not reach the app after it.
    std::vector<PointerEvent> takeQueued() { return std::exchange(events_, {}); }
    void input(Engine& engine) override;
    void sceneChanged(Engine&) override {
        selected_.reset();
        pressed_.reset();
    }

    // The element last pressed (what the learner just clicked), unset before any press.
    SceneObject* selected() const { return selected_.get(); }
    // The selectable the pointer went down on, until the release (the desktop backend tints it).
    Selectable* pressed() const { return pressed_.get(); }
    // The raycast target drawn on top at a screen point (origin top-left): an object active in the
    // hierarchy with a RectTransform and a raycast-target Image or Text (or a toggle's label), not
    // clipped away there by a mask; null when there is none.
    SceneObject* topmost(Engine& engine, Vec2 screenPoint) const;
    // The selectable that handles a press at a screen point: the nearest one on the topmost raycast
    // target or above it; null when nothing there takes presses.
    Selectable* hit(Engine& engine, Vec2 screenPoint) const;
    // The centre of an object's rectangle in screen pixels (origin top-left).
    static Vec2 screenCenter(Engine& engine, const RectTransform& rect);
    // A modal overlay (the alert dialog) sees each pointer event first; an event it takes reaches
    // neither the widgets nor the GUI passes, and a release it takes ends the widgets' press.
    void setInterceptor(std::function<bool(const PointerEvent&)> interceptor) {
        interceptor_ = std::move(interceptor);
    }
    // The pointer events of this tick's input step that reached the scene, in order, for the
    // systems after this one (collider presses and drags): those no overlay took, and every
    // release.
    const std::vector<PointerEvent>& eventsThisTick() const { return thisTick_; }

private:
    // Hands a pointer position to the pressed selectable, if it still takes it.
    void drag(Engine& engine, Vec2 screenPoint);

    std::vector<PointerEvent> events_;
    std::vector<PointerEvent> thisTick_;
    Ref<SceneObject> selected_;
    Ref<Selectable> pressed_;
    std::function<bool(const PointerEvent&)> interceptor_;
};

} // namespace aula
