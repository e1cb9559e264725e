// The cross-fade mechanism every picture-sequence controller shares: a stack of N pictures, a
// slider, and a fixed sequence table of fade windows that maps the slider's value to the pictures'
// alphas.
//
// A fade window applies to a slider value v when lo <= v < hi. It writes one picture: the alpha is
// v - a to fade in, 1 - (v - a) to fade out (the difference first, then one minus it, in 32-bit
// floats), or a constant; then it forces further pictures to constant alphas, in order (its
// "also" entries). Every write sends the picture's whole stored colour: the red, green and blue
// read when the controller started, with the alpha last given.
//
// Each controller type declares its table once, as data (sequence_tables.h), and derives from
// `CrossFadeController`, which holds the fields and runs the two steps:
// - start-up: cache each picture, read every colour, set the start-up alphas (picture 1 opaque, the
//   rest clear, except the pictures the table says keep the scene's alpha), and write them all;
// - every frame: walk the windows in table order and let each one that contains v write.
// Nothing else happens in a frame: no alpha is reset, no value is clamped, and a picture no window
// writes keeps what it was last given.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_slider.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace aula::crossfade {

enum class Rule : std::uint8_t { FadeIn, FadeOut, Constant };

// How a window computes the alpha it writes; `a` is the window's constant.
struct Alpha {
    Rule rule = Rule::FadeIn;
    float a = 0.0f;
    friend constexpr bool operator==(const Alpha&, const Alpha&) = default;
};
constexpr Alpha fadeIn(float a) {
    return {Rule::FadeIn, a};
}
constexpr Alpha fadeOut(float a) {
    return {Rule::FadeOut, a};
}
constexpr Alpha constant(float alpha) {
    return {Rule::Constant, alpha};
}

// An "also" entry: picture `picture` (numbered from 1) is forced to `alpha`.
struct Forced {
    int picture = 0;
    float alpha = 0.0f;
    friend constexpr bool operator==(const Forced&, const Forced&) = default;
};
constexpr Forced force(int picture, float alpha) {
    return {picture, alpha};
}

// The most "also" entries one window holds; no table needs more than one today.
inline constexpr std::size_t kMaxForced = 2;

struct Window {
    int number = 0; // its place in the evaluation order, from 1
    float lo = 0.0f;
    float hi = 0.0f;
    int picture = 0; // the picture written, numbered from 1
    Alpha alpha;
    std::array<Forced, kMaxForced> forced{};
    std::size_t forcedCount = 0;

    constexpr bool contains(float v) const { return lo <= v && v < hi; }
    constexpr float alphaAt(float v) const {
        switch (alpha.rule) {
        case Rule::FadeIn:
            return v - alpha.a;
        case Rule::FadeOut:
            return 1.0f - (v - alpha.a);
        case Rule::Constant:
            break;
        }
        return alpha.a;
    }
    constexpr std::span<const Forced> also() const { return {forced.data(), forcedCount}; }
};

// One row of a table, written as the table prints it: number, lo, hi, picture, alpha rule, and
// the "also" entries. Evaluated while compiling, so a row with too many entries does not build.
consteval Window window(int number, float lo, float hi, int picture, Alpha alpha,
                        std::initializer_list<Forced> also = {}) {
    Window w{number, lo, hi, picture, alpha, {}, 0};
    if (also.size() > kMaxForced)
        throw "a window holds at most kMaxForced also entries";
    for (const Forced& f : also)
        w.forced[w.forcedCount++] = f;
    return w;
}

// A member's sequence: its picture count, its table, and the pictures whose start-up alpha is the
// one the scene gave them.
struct Sequence {
    std::string_view member;
    std::size_t pictures = 0;
    std::span<const Window> windows;
    std::span<const int> keepSceneAlpha;

    // The top of the slider values the table covers: the highest upper bound.
    constexpr float coveredTo() const {
        float top = 0.0f;
        for (const Window& w : windows)
            top = w.hi > top ? w.hi : top;
        return top;
    }
    constexpr bool keepsSceneAlpha(std::size_t picture) const {
        for (int k : keepSceneAlpha)
            if (static_cast<std::size_t>(k) == picture)
                return true;
        return false;
    }
};

// Whether a table can be run over `pictures` pictures: windows numbered 1, 2, ... in order, each
// with lo below hi, and every picture it names (written, forced, or kept at start-up) between 1
// and `pictures`. The controllers check their table with it while compiling.
constexpr bool wellFormed(const Sequence& s, std::size_t pictures) {
    if (s.pictures != pictures || pictures == 0)
        return false;
    auto inRange = [pictures](int k) { return k >= 1 && static_cast<std::size_t>(k) <= pictures; };
    int expected = 1;
    for (const Window& w : s.windows) {
        if (w.number != expected++ || !(w.lo < w.hi) || !inRange(w.picture) ||
            w.forcedCount > kMaxForced)
            return false;
        for (const Forced& f : w.also())
            if (!inRange(f.picture))
                return false;
    }
    for (int k : s.keepSceneAlpha)
        if (!inRange(k))
            return false;
    return true;
}

// The per-picture state a controller holds, picture K at index K - 1.
struct Pictures {
    std::span<const Ref<Image>> imagen; // the editor's references
    std::span<Ref<Image>> imag;         // the picture components written
    std::span<Color> temp;              // the stored colours
};

// The start-up step. A picture field or the slider left unset in the scene is an error line naming
// the field and the object; the pictures that are set still start as the table says, and an unset
// picture is left out of every write.
void startUp(const Sequence& sequence, const Component& owner, const Pictures& pictures,
             const Ref<Slider>& slide);

// The frame step for slider value `v`: every window of the table that contains v, in table order.
void frameStep(const Sequence& sequence, float v, std::span<const Ref<Image>> imag,
               std::span<Color> temp);

// The field names of picture K: "imagen" with two digits (imagen01), "imag" and "temp" without a
// leading zero (imag1, temp1).
std::string editorFieldName(std::size_t picture);
std::string pictureFieldName(std::string_view group, std::size_t picture);

} // namespace aula::crossfade

namespace aula {

// A cross-fade controller over N pictures. `Member` is the controller type itself, which names
// itself (`kTypeName`) and its table (`kSequence`); everything else is here.
template <class Member, std::size_t N> class CrossFadeController : public Component {
public:
    static constexpr std::size_t kPictures = N;

    // imagen01 ... imagenNN, slide, then the private imag1 ... imagN and temp1 ... tempN, and the
    // operation UpdateObject.
    static void describe(TypeBuilder<Member>& t);

    void start() override {
        crossfade::startUp(Member::kSequence, *this, {imagen, imag, temp}, slide);
    }
    void update() override {
        if (const Slider* slider = slide.get())
            crossfade::frameStep(Member::kSequence, slider->value(), imag, temp);
    }
    // Bound to UI events by scenes; it does nothing, and changes nothing.
    void UpdateObject() {}

    // The picture a field holds, and the colour stored for it, by picture number from 1.
    const Ref<Image>& picture(std::size_t k) const { return imag.at(k - 1); }
    const Color& stored(std::size_t k) const { return temp.at(k - 1); }

    std::array<Ref<Image>, N> imagen;
    Ref<Slider> slide;

private:
    std::array<Ref<Image>, N> imag;
    std::array<Color, N> temp;
};

template <class Member, std::size_t N>
void CrossFadeController<Member, N>::describe(TypeBuilder<Member>& t) {
    static_assert(crossfade::wellFormed(Member::kSequence, N),
                  "the member's table names pictures it does not have, or is misnumbered");
    using Base = CrossFadeController<Member, N>;
    for (std::size_t k = 0; k < N; ++k)
        t.fieldVia(crossfade::editorFieldName(k + 1),
                   [k](Member& c) -> Ref<Image>& { return static_cast<Base&>(c).imagen[k]; });
    t.field("slide", &Base::slide);
    for (std::size_t k = 0; k < N; ++k)
        t.fieldVia(
            crossfade::pictureFieldName("imag", k + 1),
            [k](Member& c) -> Ref<Image>& { return static_cast<Base&>(c).imag[k]; },
            Access::Private);
    for (std::size_t k = 0; k < N; ++k)
        t.fieldVia(
            crossfade::pictureFieldName("temp", k + 1),
            [k](Member& c) -> Color& { return static_cast<Base&>(c).temp[k]; }, Access::Private);
    t.operation("UpdateObject", static_cast<void (Member::*)()>(&Base::UpdateObject));
}

} // namespace aula
