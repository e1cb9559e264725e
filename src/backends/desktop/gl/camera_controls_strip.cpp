#include "backends/desktop/gl/camera_controls_strip.h"

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/text.h"
#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/engine.h"
#include "platform/services/alerts.h"
#include "platform/services/camera_feed.h"
#include "platform/services/tracking.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>

namespace aula {
namespace {

// Number keys reach the first nine cards.
constexpr std::size_t kKeyedCards = 9;

// A rectangle of `w` x `h` proportions, as large as fits in `box`, centred in it.
Rect fitted(const Rect& box, int w, int h) {
    if (w <= 0 || h <= 0)
        return box;
    const float s = std::min(box.width / static_cast<float>(w), box.height / static_cast<float>(h));
    const float fw = static_cast<float>(w) * s, fh = static_cast<float>(h) * s;
    return {box.x + (box.width - fw) * 0.5f, box.y + (box.height - fh) * 0.5f, fw, fh};
}

Color times(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

} // namespace

CameraControlsStrip::~CameraControlsStrip() {
    release();
}

void CameraControlsStrip::release() {
    for (auto& [card, t] : thumbnails_)
        deleteTexture(t.texture);
    thumbnails_.clear();
    owner_ = nullptr;
}

CameraControlsStrip::Layout CameraControlsStrip::layout(int width, int height, std::size_t cards) {
    Layout out;
    const auto w = static_cast<float>(std::max(width, 0));
    const auto h = static_cast<float>(std::max(height, 0));
    // Thin, but never too small to touch, nor more than a quarter of a very flat frame.
    const float stripHeight =
        std::min(std::max(std::round(h * kStripHeightShare), 28.0f), std::round(h * 0.25f));
    // The top-left corner: the scenes keep their texts and buttons out of it (their titles and
    // buttons sit along the bottom, the home button top-right).
    out.strip = {0.0f, 0.0f, w, stripHeight};
    const float pad = std::max(3.0f, std::round(stripHeight * 0.1f));
    float box = stripHeight - 2.0f * pad;
    // The thumbnails take at most the corner's width; more cards make them smaller.
    const float room = w * kStripWidthShare;
    if (cards > 0) {
        const float n = static_cast<float>(cards);
        if (pad + n * (box + pad) > room)
            box = std::max(8.0f, std::floor((room - pad) / n - pad));
    }
    float x = pad;
    for (std::size_t i = 0; i < cards; ++i) {
        out.thumbnails.push_back({x, out.strip.y + (stripHeight - box) * 0.5f, box, box});
        x += box + pad;
    }
    out.thumbnailsEnd = x;
    const float hintX = x + pad;
    // The hint wraps in a column of its own rather than running along the whole edge, and the
    // strip with its padding ends within the corner's three fifths of the width, short of the
    // home button.
    const float hintWidth = std::min(std::floor(w * kStripWidthShare) - pad - hintX,
                                     std::max(220.0f, std::round(w * 0.42f)));
    // Too little room and the hint is left out rather than squeezed into an unreadable column.
    if (hintWidth >= 90.0f) {
        out.hint = {hintX, out.strip.y, hintWidth, stripHeight};
        out.hintSize = static_cast<int>(std::clamp(std::round(stripHeight * 0.22f), 10.0f, 18.0f));
    }
    return out;
}

std::string CameraControlsStrip::hint(std::size_t cards) {
    std::string keys;
    if (cards == 1)
        keys = " (o pulsa 1)";
    else if (cards > 1)
        keys = " (o pulsa 1–" + std::to_string(std::min(cards, kKeyedCards)) + ")";
    return "Cámara virtual: toca una ficha para ponerla delante de la cámara" + keys;
}

CameraControls* CameraControlsStrip::controls() const {
    CameraFeed* feed = engine_.service<Tracking>().camera();
    CameraControls* controls = feed ? feed->controls() : nullptr;
    if (!controls)
        return nullptr;
    // A video or an alert holds the app: nothing under them is touched.
    if (engine_.service<VideoPlayer>().current() || engine_.service<Alerts>().top())
        return nullptr;
    // The tracking service's own rule for a scene that wants the camera.
    return targetsLookedFor(engine_.activeScene()).empty() ? nullptr : controls;
}

std::optional<std::size_t> CameraControlsStrip::cardAt(Vec2 p) const {
    for (std::size_t i = 0; i < drawn_.thumbnails.size(); ++i)
        if (drawn_.thumbnails[i].contains(p))
            return i;
    return std::nullopt;
}

bool CameraControlsStrip::pointer(const PointerEvent& event) {
    CameraControls* c = controls();
    if (!c) {
        holding_ = false;
        pressed_.reset();
        return false;
    }
    // Presses go by the strip as the learner saw it, in the frame drawn last.
    switch (event.phase) {
    case PointerPhase::Down:
        if (!drawn_.strip.contains(event.position))
            return false;
        holding_ = true;
        pressed_ = cardAt(event.position);
        return true;
    case PointerPhase::Move:
        return holding_;
    case PointerPhase::Up: {
        if (!holding_)
            return false;
        holding_ = false;
        const std::vector<std::string> cards = c->cards();
        const std::optional<std::size_t> at = cardAt(event.position);
        // A click: down and up on the same thumbnail. Sliding off it takes the press back.
        if (pressed_ && at == pressed_ && *at < cards.size())
            c->toggle(cards[*at]);
        pressed_.reset();
        return true;
    }
    }
    return false;
}

bool CameraControlsStrip::key(int number) {
    CameraControls* c = controls();
    if (!c || number < 1 || number > static_cast<int>(kKeyedCards))
        return false;
    const std::vector<std::string> cards = c->cards();
    const auto index = static_cast<std::size_t>(number - 1);
    if (index >= cards.size())
        return false;
    c->toggle(cards[index]);
    return true;
}

const CameraControlsStrip::Thumbnail& CameraControlsStrip::thumbnailOf(CameraControls& controls,
                                                                       const std::string& card) {
    if (auto it = thumbnails_.find(card); it != thumbnails_.end())
        return it->second;
    // A card's thumbnail is asked for once: it does not change while the controls last.
    Thumbnail t;
    const std::shared_ptr<const CameraImage> image = controls.thumbnail(card);
    if (image && image->width > 0 && image->height > 0 && image->width <= 4096 &&
        image->height <= 4096 &&
        image->rgb.size() ==
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        t.texture =
            makeTexture(image->width, image->height, GL_RGB, GL_UNSIGNED_BYTE, image->rgb.data());
        t.width = image->width;
        t.height = image->height;
        ++uploads_;
    } else if (image) {
        engine_.log().error("Renderer.cameraControls: the thumbnail of card \"" + card + "\" is " +
                            std::to_string(image->width) + "x" + std::to_string(image->height) +
                            " pixels with " + std::to_string(image->rgb.size()) +
                            " bytes, expected 1 to 4096 a side with 3 bytes a pixel; its name is "
                            "shown instead");
    }
    return thumbnails_.emplace(card, t).first->second;
}

void CameraControlsStrip::fitHint(Layout& l, TextRenderer& text, const std::string& words) {
    if (l.hint.width > 0.0f) {
        // The hint as large as fits the strip's height, and the strip no wider than it.
        int size = l.hintSize;
        const TextRenderer::Layout* lines = &text.layout(words, size, false, l.hint.width);
        while (size > 10 &&
               static_cast<float>(lines->lines.size() * lines->lineHeight) > l.hint.height - 4.0f)
            lines = &text.layout(words, --size, false, l.hint.width);
        int widest = 0;
        for (const TextRenderer::Line& line : lines->lines)
            widest = std::max(widest, line.width);
        l.hintSize = size;
        l.hint.width = std::min(l.hint.width, static_cast<float>(widest));
        l.strip.width = l.hint.x + l.hint.width + (l.hint.x - l.thumbnailsEnd);
    } else if (!l.thumbnails.empty()) {
        l.strip.width = l.thumbnailsEnd; // the row's padding on both sides
    }
}

void CameraControlsStrip::drawCard(QuadBatch& batch, TextRenderer& text, CameraControls& c,
                                   const std::string& card, std::size_t i, const Rect& box) {
    const bool inView = c.inView(card);
    const float edge = inView ? std::max(2.0f, std::round(box.height * 0.07f)) : 1.0f;
    batch.quad(box, 0, inView ? kStripInView : kStripOutOfView);
    const Rect inner{box.x + edge, box.y + edge, box.width - 2.0f * edge, box.height - 2.0f * edge};
    batch.quad(inner, 0, kStripBackground);
    const Thumbnail& t = thumbnailOf(c, card);
    const Color tint = inView ? Color{} : kStripDimmed;
    if (t.texture) {
        batch.quad(fitted(inner, t.width, t.height), t.texture, tint);
    } else {
        TextStyle name;
        name.size = std::max(9, static_cast<int>(inner.height * 0.2f));
        name.color = times(kStripText, tint);
        name.alignment = TextAnchor::MiddleCenter;
        name.wordWrap = true;
        name.markup = false;
        batch.setClip(inner);
        text.draw(batch, inner, card, name);
        batch.setClip(std::nullopt);
    }
    if (i < kKeyedCards) {
        // The card's key, in the box's corner, so the keys are found by looking.
        const float side = std::max(12.0f, std::round(box.height * 0.3f));
        const Rect tag{box.x, box.y, side, side};
        batch.quad(tag, 0, inView ? kStripInView : kStripOutOfView);
        TextStyle number;
        number.size = static_cast<int>(side * 0.75f);
        number.color = inView ? Color{0.0f, 0.0f, 0.0f, 1.0f} : kStripText;
        number.alignment = TextAnchor::MiddleCenter;
        number.markup = false;
        text.draw(batch, tag, std::to_string(i + 1), number);
    }
}

void CameraControlsStrip::draw(QuadBatch& batch, TextRenderer& text, int width, int height) {
    CameraControls* c = controls();
    if (c != owner_)
        release();
    drawn_ = Layout{};
    if (!c) {
        holding_ = false;
        pressed_.reset();
        return;
    }
    owner_ = c;
    const std::vector<std::string> cards = c->cards();
    Layout l = layout(width, height, cards.size());
    const std::string words = hint(cards.size());
    fitHint(l, text, words);
    drawn_ = l;
    batch.setClip(std::nullopt);
    batch.quad(l.strip, 0, kStripBackground);
    for (std::size_t i = 0; i < cards.size(); ++i)
        drawCard(batch, text, *c, cards[i], i, l.thumbnails[i]);
    if (l.hint.width > 0.0f) {
        TextStyle style;
        style.size = l.hintSize;
        style.color = kStripText;
        style.alignment = TextAnchor::MiddleLeft;
        style.wordWrap = true;
        style.markup = false;
        batch.setClip(l.strip);
        text.draw(batch, l.hint, words, style);
        batch.setClip(std::nullopt);
    }
}

} // namespace aula
