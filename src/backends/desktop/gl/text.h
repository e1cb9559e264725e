// Text through SDL2_ttf with the DejaVu Sans fonts from Debian (regular and bold): UTF-8, `<b>`
// runs, word wrap at a rectangle's width, alignment in it, and overflow past it when the text does
// not fit (nothing is clipped: a title wider than the screen runs off it, as the GUI's rectangles
// ask).
//
// Glyphs are rendered once for each font size and face, white, into the pages of a glyph atlas
// (single-channel textures that sample as white with the glyph's coverage as alpha), and tinted
// when drawn. Text seen for the first time is drawn as one quad a glyph, so it costs a layout, not
// an upload. Text that stays (a layout drawn in an earlier frame too) gets a line run for each of
// its lines: the coverage of the line's glyphs composed once, on the CPU from the glyphs' own
// coverage, into a page of a second atlas of the same kind, and drawn from then on as one quad a
// line. A software rasteriser spends most of a frame of text setting up triangles, so a screen of
// text that stays costs a quad a line instead of one a glyph. A run is placed at whole pixels with
// its texels 1:1, as glyphs are, so it draws the very pixels its glyphs drew; where glyph boxes
// overlap, their coverage is united as "over" composes it, which is what one glyph drawn over the
// other leaves in an opaque tint, up to a level of rounding (in a translucent tint the run fades
// the line as one layer). A frame that draws what the frame before drew, in the same order, finds
// each layout and its runs in the frame before's record of its draws, not in the cache of layouts.
//
// All text of a frame thus shares a few textures and seldom breaks the batch's runs. Layouts are
// made from the same glyph advances and kerning the quads are placed by, so a measured width is
// the drawn width. Layouts are cached and dropped after a few seconds without use; the pages of
// either atlas not drawn from for a while go too, and a full atlas reuses the page drawn from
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
// The side of the line atlas's first two pages; every second page after them has twice the side,
// up to kMaxLinePageSize.
inline constexpr int kLinePageSize = 512;
inline constexpr int kMaxLinePageSize = 2048;
// The bytes the line atlas's pages may take together: about ten thousand labels of UI text.
inline constexpr std::size_t kLineAtlasBytes = std::size_t{32} << 20;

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
    // Opens SDL2_ttf; each style's font opens at its first use and is set to each size as text
    // of that size meets a glyph or a pair it has not measured yet; the atlas's pages (of
    // `atlasPageSize` pixels a side) as glyphs fill them, and the line atlas's pages (the first two
    // of `linePageSize` pixels a side, up to `lineAtlasBytes` in all) as lines that stay fill them.
    // Missing font files throw ServiceFailure naming the file and the package that brings it.
    explicit TextRenderer(std::filesystem::path fontFolder = kDejaVuFolder,
                          int atlasPageSize = kAtlasPageSize, int linePageSize = kLinePageSize,
                          std::size_t lineAtlasBytes = kLineAtlasBytes);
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
    // Composes and uploads the line runs the frame asked for, counts a frame; what was not used
    // for a while goes.
    void endFrame();
    // What is drawn between these is the frame just ended drawn again (read back for a
    // screenshot): it counts as no frame of its own, so text shown at one moment only gets no
    // runs, and the next frame still follows the record of the one before.
    void beginRedraw() { redrawing_ = true; }
    void endRedraw();

    // Glyphs copied into the atlas so far, and the atlas's textures now.
    std::size_t uploads() const { return uploads_; }
    std::size_t atlasPages() const;
    std::size_t layouts() const { return layouts_.size(); }
    // Line runs ready to draw, the line atlas's textures and their bytes now, and the
    // glTexSubImage2D calls that sent runs so far.
    std::size_t lineRuns() const;
    std::size_t linePages() const;
    std::size_t lineAtlasBytes() const { return linePageBytes_; }
    std::size_t lineUploads() const { return lineUploads_; }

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
        // The box's coverage with its border, kept when small, so that line runs are composed
        // without reading textures back and a reused page gets the glyph again without
        // rendering it.
        std::vector<std::uint8_t> coverage;
    };
    // A style at one size. Every size of a style shares one open font, set to the size it is
    // asked at (`sized`): an open font costs about 180 KB of FreeType's tables, and the glyphs,
    // their measures and their kerning are kept here, so the font is asked only at their first
    // use.
    struct Face {
        int size = 0;
        bool bold = false;
        int lineSkip = 0;
        int ascent = 0;
        std::vector<Glyph> glyphs;
        std::array<std::int32_t, 256> latin; // glyph numbers of U+0000..U+00FF, -1 not yet seen
        std::unordered_map<std::uint32_t, std::uint32_t> others;
        // Pairs of U+0000..U+00FF, a row of 256 for each left character met: `latinRow` holds
        // its row's number plus one (0: none yet), as a text meets a few dozen of them.
        std::array<std::uint16_t, 256> latinRow{};
        std::vector<std::int16_t> latinKerning;
        std::unordered_map<std::uint64_t, int> otherKerning;
    };
    // Boxes packed into a page a shelf at a time: left to right along a shelf, and the next shelf
    // under the tallest box of the last.
    struct Shelves {
        int x = 0, y = 0, height = 0;
        // Whether a box of `w` x `h` fits in a page of `pageWidth` x `pageHeight`, moving on to a
        // new shelf when it does not fit beside the boxes on this one.
        bool fits(int w, int h, int pageWidth, int pageHeight);
        // Takes the place of a box of `w` x `h` that fits, at (`atX`, `atY`).
        void take(int w, int h, int& atX, int& atY);
    };
    struct Page {
        unsigned texture = 0; // 0: a free slot
        int width = 0;
        int height = 0;
        bool solo = false; // one glyph too large to share a page
        Shelves shelves;
        std::uint64_t lastUsed = 0;
        std::uint32_t generation = 0;
    };
    // A line's glyphs composed into one box of the line atlas.
    struct LineRun {
        enum class State : std::uint8_t {
            None,   // not asked for, or its page went or was reused
            Queued, // its place is taken; composed and sent at the end of the frame
            Ready,
            Never, // too large for a page, or a glyph too large to keep: the line keeps its glyphs
        };
        State state = State::None;
        std::uint64_t readyAt = 0; // the frame at whose end it was composed
        int page = -1;
        std::uint32_t generation = 0;
        // The ink's box (no border) from the line's start and top, and where the box with its
        // border lies in the page.
        int left = 0, top = 0, width = 0, height = 0;
        int x = 0, y = 0;
        UvRect uv;
    };
    struct CachedLayout {
        Layout layout;
        std::uint64_t lastUsed = 0;
        bool drawn = false;
        std::uint64_t lastDrawn = 0;
        std::vector<LineRun> runs; // one a line once the layout stays
    };
    struct LinePage {
        unsigned texture = 0; // 0: a free slot
        int side = 0;
        Shelves shelves;
        std::uint64_t lastUsed = 0;
        std::uint32_t generation = 0;
    };
    // A draw of a frame and, when every line of it was drawn from its run, what drawing it again
    // takes, in arrays that are read in order: a frame that draws what the frame before drew
    // finds each layout without a look-up in the cache (on a large cache, a few misses of the
    // processor's caches each, one waiting for the other) and touches only these arrays.
    struct DrawRecord {
        CachedLayout* layout = nullptr; // none: a draw not from runs, held for its place
        int size = 0;
        bool markup = false;
        long wrapPixels = 0;
        int lineHeight = 0;
        std::size_t text = 0, textLength = 0; // in the frame's Records::text
        std::size_t lines = 0, lineCount = 0; // in the frame's Records::lines
    };
    struct RecordLine {
        int width;
        LineRun run;
    };
    struct Records {
        std::vector<DrawRecord> draws;
        std::string text;
        std::vector<RecordLine> lines;
        void clear() {
            draws.clear();
            text.clear();
            lines.clear();
        }
    };
    // Draws a ready run of a line whose pen starts at `left` and whose top is `top`.
    void drawRun(QuadBatch& batch, const LineRun& run, float left, float top, const Color& color);
    // Draws `text` as the frame before's draw `r` did, when every run it used is still there.
    bool drawAsBefore(QuadBatch& batch, const Rect& rect, const TextStyle& style,
                      const DrawRecord& r);
    // A run whose place is taken this frame, to compose at its end.
    struct PendingRun {
        CachedLayout* layout;
        std::size_t line;
    };

    class Typesetter; // lays one text out (text.cpp)
    static int clampSize(int size);
    // The top of the first line and the left end of each line, by the style's alignment.
    struct Placement {
        float top = 0.0f;
        float x = 0.0f;
        float width = 0.0f;
        bool centred = false;
        float left(const Line& line) const { return left(line.width); }
        float left(int lineWidth) const;
    };
    static Placement place(const Layout& layout, const Rect& rect, const TextStyle& style) {
        return place(layout.lineHeight, layout.lines.size(), rect, style);
    }
    static Placement place(int lineHeight, std::size_t lines, const Rect& rect,
                           const TextStyle& style);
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
    CachedLayout& cached(const std::string& text, int size, bool markup, float wrapWidth);
    // Whether `run` can be drawn now: composed, on a page that is still there in the generation
    // it was composed in. A run whose page went or was reused is asked for again.
    bool runReady(LineRun& run);
    // Measures the line's ink and takes a place for its run, to be composed at the frame's end.
    void queueRun(CachedLayout& c, std::size_t line);
    // A place of `width` x `height` pixels in the line atlas; NotNow when the atlas is full of
    // pages drawn from in this frame, Never when no page the bound allows could hold it.
    enum class Placed { Yes, NotNow, Never };
    Placed allocateLine(int width, int height, int& page, int& x, int& y);
    int newLinePage(int side);
    // Composes the runs queued in this frame from their glyphs' coverage and sends them.
    void composeRuns();

    std::filesystem::path regularFile_;
    std::filesystem::path boldFile_;
    int pageSize_;
    std::map<std::pair<int, bool>, std::unique_ptr<Face>> faces_;
    struct OpenFont {
        TTF_Font* font = nullptr;
        int size = 0; // what it is set to now
    };
    OpenFont regularFont_, boldFont_;
    // The face's font, set to its size.
    TTF_Font* sized(Face& f);
    std::vector<Page> pages_;
    int openPage_ = -1; // the shared page glyphs go into now
    std::unordered_map<std::string, CachedLayout> layouts_;
    std::string key_; // the key of the layout looked up last
    int linePageSize_;
    std::size_t lineAtlasCap_;
    std::vector<LinePage> linePages_;
    int openLinePage_ = -1;
    std::size_t linePageBytes_ = 0;
    std::size_t lineUploads_ = 0;
    std::vector<PendingRun> pending_;
    Records records_;           // this frame's draws
    Records lastRecords_;       // the frame before's
    std::size_t drawIndex_ = 0; // draws in this frame so far
    bool redrawing_ = false;
    std::uint64_t frame_ = 0;
    std::size_t uploads_ = 0;
};

} // namespace aula
