/*
 * Lays out UI rectangles, checks and announces changes to UI elements, and turns pointer events
 * into presses, drags and clicks. Layout is worked out with y up, while pointer positions have y
 * down, so pixelRect and screenCenter convert between the two. UiEventSystem::input looks up its
 * target through hit, which builds on topmost, and keeps it in pressed_ from press to release.
 * Elements are called through engine.guarded, and every event that is not intercepted also goes on
 * to the immediate-mode GUI.
 */
#include "platform/ui/ui.h"

#include "platform/core/format.h"
#include "platform/core/ui_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/gui.h"
#include "platform/ui/ui_mask.h"

namespace aula {

// ---------------------------------------------------------------------------------------------
// Layout

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("offsetMin", &RectTransform::offsetMin)
        .field("offsetMax", &RectTransform::offsetMax);
}

// Computes the rectangle in screen pixels, y up, by asking the parent rectangle first and so on up
// to the root. Nothing is cached: each call sees the current screen size, anchors and positions,
// at the cost of the walk.
UiRect RectTransform::screenRect() const {
    const Screen& screen = engine().screen();
    const UiRect full{0.0f, 0.0f, static_cast<float>(screen.width),
                      static_cast<float>(screen.height)};

    // The nearest ancestor that has a RectTransform; objects without one in between are skipped,
    // and their positions do not count.
    const RectTransform* parentRect = nullptr;
    for (SceneObject* p = sceneObject().parent(); p && !parentRect; p = p->parent())
        parentRect = p->getComponent<RectTransform>();
    // A canvas with no rectangle above it fills the screen, whatever its own anchors and offsets
    // say. A nested canvas is laid out like any other element.
    if (!parentRect && sceneObject().getComponent<Canvas>())
        return full;
    const UiRect parent = parentRect ? parentRect->screenRect() : full;

    const float width = parent.xMax - parent.xMin;
    const float height = parent.yMax - parent.yMin;
    const Vec3 position = sceneObject().transform().localPosition;
    UiRect r;
    // Anchors are fractions of the parent, offsets are pixels, and the local position shifts both
    // edges. In a parent from 0 to 800, anchors of 0.5 with offsets -50 and 50 give 350 to 450; a
    // position of 10 makes it 360 to 460.
    r.xMin = parent.xMin + anchorMin.x * width + offsetMin.x + position.x;
    r.yMin = parent.yMin + anchorMin.y * height + offsetMin.y + position.y;
    r.xMax = parent.xMin + anchorMax.x * width + offsetMax.x + position.x;
    r.yMax = parent.yMin + anchorMax.y * height + offsetMax.y + position.y;
    return r;
}

// The same rectangle with y down, so its top comes from yMax: on a screen 600 high, y from 100 to
// 150 becomes a top of 450 and a height of 50.
Rect RectTransform::pixelRect() const {
    const UiRect r = screenRect();
    const auto screenHeight = static_cast<float>(engine().screen().height);
    return {r.xMin, screenHeight - r.yMax, r.xMax - r.xMin, r.yMax - r.yMin};
}

// ---------------------------------------------------------------------------------------------
// Pictures and texts

namespace {

// What a scene file's Image must keep beyond each field's kind: a type it knows, and a border
// that fits its picture, so that the nine parts never overlap or turn over.
void checkImage(GivenFields& given) {
    if (const std::string* type = given.text("type");
        type && *type != "Simple" && *type != "Sliced")
        given.problem("type", "expected one of the texts \"Simple\", \"Sliced\", found " +
                                  given.found("type"));
    const std::optional<Vec4> border = given.vec4("border");
    if (!border)
        return;
    // Left, bottom, right, top, as the file writes them.
    static constexpr const char* kSides[] = {"left", "bottom", "right", "top"};
    // Stops at the first negative border, because the sums below mean nothing with one in them.
    for (int i = 0; i < 4; ++i)
        if ((*border)[i] < 0.0f) {
            given.problem("border", std::string("expected borders of 0 pixels or more [left, "
                                                "bottom, right, top], found ") +
                                        formatFloat((*border)[i]) + " for the " + kSides[i]);
            return;
        }
    // Without the picture's size there is nothing to compare the border with, so the fit goes
    // unchecked.
    const std::optional<PixelSize> picture = given.picture("texture");
    if (!picture)
        return;
    const std::string named = "the picture \"" + std::string(given.path("texture")) + "\" of " +
                              std::to_string(picture->width) + " x " +
                              std::to_string(picture->height) + " pixels";
    // Opposite sides are added: x and z are left and right, y and w bottom and top. An exact fit
    // passes, so 32 + 32 suits a picture 64 wide, while 33 + 32 is reported. Width and height are
    // tested separately and can both be reported.
    const float across = border->x + border->z;
    const float down = border->y + border->w;
    if (across > static_cast<float>(picture->width))
        given.problem("border", "expected left and right borders that fit across " + named +
                                    ", found " + formatFloat(border->x) + " + " +
                                    formatFloat(border->z) + " = " + formatFloat(across));
    if (down > static_cast<float>(picture->height))
        given.problem("border", "expected bottom and top borders that fit within the height of " +
                                    named + ", found " + formatFloat(border->y) + " + " +
                                    formatFloat(border->w) + " = " + formatFloat(down));
}

} // namespace

void Image::describe(TypeBuilder<Image>& t) {
    t.field("texture", &Image::texture_)
        .field("color", &Image::color_)
        .field("raycastTarget", &Image::raycastTarget_)
        .field("type", &Image::type_)
        .field("border", &Image::border_)
        .check(&checkImage);
}

void Image::setColor(const Color& color) {
    color_ = color;
    // The text is made only when someone reads it: cross-fades write dozens of colours a frame.
    if (Transcript& transcript = engine().transcript(); transcript.recording())
        transcript.record("ui color", sceneObject().name() + " " + formatColor(color));
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("raycastTarget", &Text::raycastTarget);
}

// ---------------------------------------------------------------------------------------------
// Buttons and toggles

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Selectable::interactable).field("onClick", &Button::onClick);
}

// The click is recorded before the handlers run, so whatever they record comes after it in the
// transcript.
void Button::click() {
    engine().transcript().record("ui click", sceneObject().name());
    onClick.invoke(engine());
}

void Toggle::describe(TypeBuilder<Toggle>& t) {
    t.field("interactable", &Selectable::interactable)
        .field("isOn", &Toggle::isOn_)
        .field("onValueChanged", &Toggle::onValueChanged)
        .operation("setIsOn", &Toggle::setIsOn);
}

void Toggle::click() {
    setIsOn(!isOn_);
}

// Setting the value it already has does nothing: no transcript line and no handler call.
void Toggle::setIsOn(bool on) {
    if (on == isOn_)
        return;
    // Stored before the handlers run, so that they read the new value, and a handler that sets the
    // same value again returns above instead of looping.
    isOn_ = on;
    engine().transcript().record("ui toggle", sceneObject().name() + (on ? " true" : " false"));
    onValueChanged.invoke(engine(), Value(on));
}

// ---------------------------------------------------------------------------------------------
// The event system

namespace {

// True when the nearest selectable on the object or above it is a toggle: a text there is the
// toggle's label, and a learner who taps the words next to a check box expects it to tick.
bool labelsAToggle(const SceneObject& object) {
    // The search begins at the object itself and the first selectable decides, so a text on a
    // button that sits inside a toggle is not the toggle's label.
    for (const SceneObject* o = &object; o; o = o->parent())
        if (const Selectable* selectable = o->getComponent<Selectable>())
            return dynamic_cast<const Toggle*>(selectable) != nullptr;
    return false;
}

// One picture or text that takes the pointer is enough. A toggle's label does so even with its own
// raycastTarget off.
bool isRaycastTarget(const SceneObject& object) {
    for (const auto& c : object.components()) {
        if (const auto* image = dynamic_cast<const Image*>(c.get());
            image && image->raycastTarget())
            return true;
        if (const auto* text = dynamic_cast<const Text*>(c.get());
            text && (text->raycastTarget || labelsAToggle(object)))
            return true;
    }
    return false;
}

GuiEventType guiEventOf(PointerPhase phase) {
    switch (phase) {
    case PointerPhase::Down:
        return GuiEventType::PointerDown;
    case PointerPhase::Up:
        return GuiEventType::PointerUp;
    case PointerPhase::Move:
        return GuiEventType::PointerMove;
    }
    return GuiEventType::PointerMove;
}

} // namespace

// Returns the frontmost object that takes the pointer at this point, or null. `screenPoint` has y
// down, as pixelRect does.
SceneObject* UiEventSystem::topmost(Engine& engine, Vec2 screenPoint) const {
    const std::vector<SceneObject*>& objects = engine.activeScene().objects();
    // Drawn in creation order, so the last one under the point is on top.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        SceneObject* o = *it;
        // An object already marked for destruction may still be in the list, but must not receive
        // a press.
        if (!o->activeInHierarchy() || o->destroyRequested())
            continue;
        const RectTransform* rect = o->getComponent<RectTransform>();
        // A part that a mask clips away is not there for the pointer either.
        if (rect && isRaycastTarget(*o) && rect->pixelRect().contains(screenPoint) &&
            !clippedAt(*o, screenPoint))
            return o;
    }
    return nullptr;
}

// Only the topmost object and its ancestors are asked, never what lies behind it. A picture with
// no selectable above it in the hierarchy therefore blocks a button it covers.
Selectable* UiEventSystem::hit(Engine& engine, Vec2 screenPoint) const {
    for (SceneObject* o = topmost(engine, screenPoint); o; o = o->parent())
        if (auto* selectable = o->getComponent<Selectable>())
            return selectable;
    return nullptr;
}

// The centre in pointer coordinates: on a screen 600 high, a centre at y 125 from the bottom
// becomes 475 from the top.
Vec2 UiEventSystem::screenCenter(Engine& engine, const RectTransform& rect) {
    const Vec2 c = rect.screenRect().center();
    return {c.x, static_cast<float>(engine.screen().height) - c.y};
}

// Sends the position to the pressed element, wherever the pointer is now; leaving its rectangle
// does not end the drag. The tests are repeated on every call, since the element may have gone,
// been disabled or become inactive since the press.
void UiEventSystem::drag(Engine& engine, Vec2 screenPoint) {
    Selectable* pressed = pressed_.get();
    if (pressed && pressed->interactable && pressed->sceneObject().activeInHierarchy())
        engine.guarded(*pressed, "pointerDrag",
                       [pressed, screenPoint] { pressed->pointerDrag(screenPoint); });
}

void UiEventSystem::input(Engine& engine) {
    // Taken first: a handler may queue more events, which belong to the next tick.
    std::vector<PointerEvent> events;
    events.swap(events_);
    thisTick_.clear();
    for (const PointerEvent& e : events) {
        // An intercepted event reaches neither the elements nor the GUI. A release still ends the
        // press and is still listed in thisTick_; without that, the old press would stay open and
        // later moves would go on dragging it.
        if (interceptor_ && interceptor_(e)) {
            if (e.phase == PointerPhase::Up) {
                pressed_.reset();
                thisTick_.push_back(e);
            }
            continue;
        }
        thisTick_.push_back(e);
        switch (e.phase) {
        case PointerPhase::Down: {
            Selectable* target = hit(engine, e.position);
            // Kept even when the target does not take presses; drag and the release test
            // `interactable` for themselves.
            pressed_ = Ref<Selectable>(target);
            // Only an element that takes presses becomes the selected one; pressing anything
            // else clears the selection.
            if (target && target->interactable)
                selected_ = Ref<SceneObject>(target->sceneObject());
            else
                selected_.reset();
            if (target)
                engine.guarded(*target, "pointerDown", [target] { target->pointerDown(); });
            // Taken again through the reference: pointerDown may have destroyed or disabled it.
            drag(engine, e.position);
            break;
        }
        case PointerPhase::Up: {
            Selectable* pressed = pressed_.get();
            // Cleared before the click runs, so the press is over whatever the handler does.
            pressed_.reset();
            // The release has to hit the very element that was pressed, and that element must
            // still take presses. Letting go over another one clicks neither.
            if (pressed && pressed->interactable && hit(engine, e.position) == pressed)
                engine.guarded(*pressed, "click", [pressed] { pressed->click(); });
            break;
        }
        case PointerPhase::Move:
            drag(engine, e.position);
            break;
        }
        // Queued whether or not an element took the event, and after that element's handlers have
        // run. The GUI handles it later, in a pass of its own.
        engine.gui().queueEvent(GuiEvent{guiEventOf(e.phase), e.position});
    }
}

} // namespace aula
