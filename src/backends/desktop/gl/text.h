// Text through SDL2_ttf with the DejaVu Sans fonts from Debian (regular and bold): UTF-8, `<b>`
// runs, word wrap at a rectangle's width, alignment in it, and overflow past it when the text does
// not fit (nothing is clipped: a title wider than the screen runs off it, as the GUI's rectangles
// ask).
//
// Glyphs are rendered once for each font size and face, white, into the pages of a glyph atlas
// (single-channel textures that sample as white with the glyph's coverage as alpha), and text is
// drawn as one quad a glyph, tinted when drawn. All text of a frame thus shares a few textures and
// seldom breaks the batch's runs, and a text seen for the first time costs a layout, not an
// upload. Layouts are made from the same glyph advances and kerning the quads are placed by, so a
// measured width is the drawn width. Layouts are cached and dropped after a few seconds without
// use; atlas pages not drawn from for a while go too, and a full atlas reuses the page drawn from
// longest ago.
#pragma once

#include "backends/desktop/gl/quad_batch.h"
#include "platform/core/math.h"
#include "platform/ui/gui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace aula {

// Where Debian's fonts-dejavu-core puts the fonts.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
// The size of text whose style says 0.
inline constexpr int kDefaultFontSize = 14;
inline constexpr int kMaxFontSize = 1000;
// The side of an atlas page in pixels: about four hundred glyphs of UI text each.
inline constexpr int kAtlasPageSize = 1024;

struct TextStyle {
    int size = 0;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool markup = true; // <b>...</b> makes runs bold
};

// The code point at `at` in `text`, moving `at` past it. A byte that does not start a well-formed
// UTF-8 sequence (a stray continuation, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short) reads as U+FFFD and moves on by the longest start of a sequence it began, so
// the next good character is read whole.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& at);

class TextRenderer {
public:
    // Opens SDL2_ttf; the fonts load at their first use of each size, the atlas's pages (of
    // `atlasPageSize` pixels a side) as glyphs fill them. Missing font files throw ServiceFailure
    // naming the file and the package that brings it.
    explicit TextRenderer(std::filesystem::path fontFolder = kDejaVuFolder,
                          int atlasPageSize = kAtlasPageSize);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    struct Piece {
        std::string text; // UTF-8, a malformed byte written as U+FFFD
        bool bold = false;
        int x = 0; // from the start of the line
        int width = 0;
    };
    // A glyph of a line: its pen position from the start of the line.
    struct PlacedGlyph {
        std::uint32_t glyph = 0; // its face's glyph number
        int x = 0;
        bool bold = false;
    };
    struct Line {
        std::vector<Piece> pieces;
        std::vector<PlacedGlyph> glyphs; // spaces left out
        int width = 0;
    };
    struct Layout {
        std::vector<Line> lines;
        int lineHeight = 0;
        int size = 0;
    };

    // How `text` breaks into lines at `size` pixels; `wrapWidth` below 0 means no wrapping.
    const Layout& layout(const std::string& text, int size, bool markup, float wrapWidth);
    // Draws `text` into `rect` by `style`.
    void draw(QuadBatch& batch, const Rect& rect, const std::string& text, const TextStyle& style);
    // Where a text cursor after the last character of `text`, drawn into `rect` by `style`, stands:
    // two pixels wide and one line high (at the start of the rectangle for an empty text).
    Rect caretAfter(const Rect& rect, const std::string& text, const TextStyle& style);
    // Counts a frame; what was not used for a while goes.
    void endFrame();

    // Glyphs copied into the atlas so far, and the atlas's textures now.
    std::size_t uploads() const { return uploads_; }
    std::size_t atlasPages() const;
    std::size_t layouts() const { return layouts_.size(); }

private:
    struct Glyph {
        std::uint32_t codePoint = 0;
        int advance = 0;
        int minX = 0; // the ink's left and top from the pen and the baseline, as SDL2_ttf says
        int maxY = 0;
        // Where the glyph's ink lies from its pen position on the line's top, once rendered.
        bool rendered = false;
        bool empty = false; // no ink (a space)
        int left = 0, top = 0, width = 0, height = 0;
        // Where it lies in the atlas: valid while its page has the generation it had then.
        int page = -1;
        std::uint32_t generation = 0;
        UvRect uv;
    };
    struct Face {
        TTF_Font* font = nullptr;
        bool kerning = false;
        std::vector<Glyph> glyphs;
        std::array<std::int32_t, 256> latin; // glyph numbers of U+0000..U+00FF, -1 not yet seen
        std::unordered_map<std::uint32_t, std::uint32_t> others;
        std::vector<std::int16_t> latinKerning; // pairs of U+0000..U+00FF, made at the first need
        std::unordered_map<std::uint64_t, int> otherKerning;
    };
    struct Page {
        unsigned texture = 0; // 0: a free slot
        int width = 0;
        int height = 0;
        bool solo = false; // one glyph too large to share a page
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
        std::uint64_t lastUsed = 0;
        std::uint32_t generation = 0;
    };
    struct CachedLayout {
        Layout layout;
        std::uint64_t lastUsed = 0;
    };

    class Typesetter; // lays one text out (text.cpp)
    static int clampSize(int size);
    // The top of the first line and the left end of each line, by the style's alignment.
    struct Placement {
        float top = 0.0f;
        float x = 0.0f;
        float width = 0.0f;
        bool centred = false;
        float left(const Line& line) const;
    };
    static Placement place(const Layout& layout, const Rect& rect, const TextStyle& style);
    Face& face(int size, bool bold);
    std::uint32_t glyphOf(Face& face, std::uint32_t codePoint);
    int kerning(Face& face, std::uint32_t left, std::uint32_t right);
    // The glyph's place in the atlas, rendering and copying it there first when it has none; false
    // when SDL2_ttf cannot render it or it has no ink.
    bool inAtlas(Face& face, Glyph& glyph);
    // Renders the glyph, finds its ink and sets its box: the ink's coverage with a border of one
    // empty pixel, or none (the glyph then counts as empty) when it cannot be rendered or has no
    // ink.
    std::optional<std::vector<std::uint8_t>> renderGlyph(Face& face, Glyph& glyph);
    // Copies the coverage of the glyph's box into a page of the atlas; false when none has room.
    bool copyToAtlas(Glyph& glyph, const std::vector<std::uint8_t>& coverage);
    // A place of `width` x `height` pixels: the page and the top-left corner in it.
    bool allocate(int width, int height, int& page, int& x, int& y);
    int newPage(int width, int height, bool solo);

    std::filesystem::path regularFile_;
    std::filesystem::path boldFile_;
    int pageSize_;
    std::map<std::pair<int, bool>, std::unique_ptr<Face>> faces_;
    std::vector<Page> pages_;
    int openPage_ = -1; // the shared page glyphs go into now
    std::unordered_map<std::string, CachedLayout> layouts_;
    std::uint64_t frame_ = 0;
    std::size_t uploads_ = 0;
};

} // namespace aula
