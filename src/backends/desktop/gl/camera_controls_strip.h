// The learner's controls of a virtual camera, in the app's window: a thin strip in the top-left
// corner with a thumbnail of each card the camera can be shown and a short hint, drawn over
// everything else of the frame.
//
// The strip shows while the tracking service's feed has controls (a virtual camera; a real one
// has none) and the scene has a printed image to look for, unless a video or an alert holds the
// app. A press on it is the strip's: a click or tap on a thumbnail (down and up on the same one)
// brings that card into view or takes it away, and no press on the strip reaches the scene under
// it. The number keys 1 to 9 do the same for the first nine cards. A card in view has its
// thumbnail framed in the accent colour; the others are dimmed.
//
// The strip is about an eighth of the frame's height and only as wide as its thumbnails and its
// hint (wrapped in a column of about two fifths of the frame's width), and it ends within the left
// three fifths of the frame: the scenes draw nothing in that corner (their titles and buttons sit
// along the bottom, the home button top-right), so it covers none of their texts and buttons
// while staying large enough to touch. Presses beside it reach the scene.
#pragma once

#include "platform/core/math.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace aula {

class CameraControls;
class Engine;
class QuadBatch;
class TextRenderer;
struct CameraImage;
struct PointerEvent;

// The strip's share of the frame's height, and the share of its width the strip stays within.
inline constexpr float kStripHeightShare = 0.12f;
inline constexpr float kStripWidthShare = 0.6f;
inline constexpr Color kStripBackground{0.05f, 0.07f, 0.10f, 0.80f};
inline constexpr Color kStripInView{1.0f, 0.76f, 0.11f, 1.0f};     // the frame of a card in view
inline constexpr Color kStripOutOfView{0.36f, 0.39f, 0.45f, 1.0f}; // and of one out of view
inline constexpr Color kStripDimmed{0.6f, 0.6f, 0.6f, 1.0f};       // a card out of view's tint
inline constexpr Color kStripText{1.0f, 1.0f, 1.0f, 1.0f};

class CameraControlsStrip {
public:
    explicit CameraControlsStrip(Engine& engine) : engine_(engine) {}
    // Needs the OpenGL context current, for the thumbnails' textures.
    ~CameraControlsStrip();
    CameraControlsStrip(const CameraControlsStrip&) = delete;
    CameraControlsStrip& operator=(const CameraControlsStrip&) = delete;

    struct Layout {
        Rect strip;
        std::vector<Rect> thumbnails; // one box a card, in the order of the controls' cards
        Rect hint;                    // empty when the frame is too narrow for it
        int hintSize = 0;             // the hint's font size in pixels
        float thumbnailsEnd = 0.0f;   // where the thumbnails' row and its padding end
    };
    // Where the strip and its parts can go on a frame of `width` x `height` with `cards` cards;
    // the strip as drawn ends after the hint's text, which may be narrower than its column.
    static Layout layout(int width, int height, std::size_t cards);
    // The hint for `cards` cards.
    static std::string hint(std::size_t cards);

    // The controls the strip acts on now, null while it is not shown.
    CameraControls* controls() const;
    // Takes a pointer event on the frame (true: the strip's, the scene must not see it).
    bool pointer(const PointerEvent& event);
    // Number key `number` (1 to 9) toggles that card; false when there is no such card or no
    // strip.
    bool key(int number);
    // Draws the strip over what `batch` holds and remembers where, for the presses that follow;
    // releases the thumbnails once it is not shown.
    void draw(QuadBatch& batch, TextRenderer& text, int width, int height);

    // For tests: the strip as the last frame drew it (empty when it was not drawn), the
    // thumbnails uploaded so far, and those held now.
    const Layout& drawn() const { return drawn_; }
    std::uint64_t thumbnailUploads() const { return uploads_; }
    std::size_t thumbnailsHeld() const { return thumbnails_.size(); }

private:
    struct Thumbnail {
        unsigned texture = 0; // 0: the card has no usable picture, its name is drawn instead
        int width = 0;
        int height = 0;
    };
    const Thumbnail& thumbnailOf(CameraControls& controls, const std::string& card);
    void release();
    // The card whose box, as drawn last, holds `p`.
    std::optional<std::size_t> cardAt(Vec2 p) const;
    // Sizes the hint's text to the strip's height and ends the strip after the hint's text (or
    // after the thumbnails when there is no hint).
    static void fitHint(Layout& layout, TextRenderer& text, const std::string& words);
    // Card `i` in its box: the frame that says whether it is in view, its thumbnail or its name,
    // and the number key that toggles it.
    void drawCard(QuadBatch& batch, TextRenderer& text, CameraControls& controls,
                  const std::string& card, std::size_t i, const Rect& box);

    Engine& engine_;
    CameraControls* owner_ = nullptr; // the controls the thumbnails were made from
    std::unordered_map<std::string, Thumbnail> thumbnails_;
    Layout drawn_;         // the strip as the last frame drew it; empty when it was not drawn
    bool holding_ = false; // a press began on the strip and has not lifted
    std::optional<std::size_t> pressed_; // the card that press began on
    std::uint64_t uploads_ = 0;
};

} // namespace aula
