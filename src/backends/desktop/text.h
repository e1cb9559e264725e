// Text through SDL2_ttf with the DejaVu Sans fonts from Debian (regular and bold): UTF-8, `<b>`
// runs, word wrap at a rectangle's width, alignment in it, and overflow past it when the text does
// not fit (nothing is clipped: a title wider than the screen runs off it, as the GUI's rectangles
// ask).
//
// Each piece of a line that shares one font is drawn from a texture of its own, rendered white and
// tinted when drawn, so one texture serves every colour. Pieces and line layouts are cached and
// dropped after a few seconds without use, so a frame that shows what the last one showed uploads
// nothing.
#pragma once

#include "platform/gui.h"
#include "platform/math.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace aula {

class QuadBatch;

// Where Debian's fonts-dejavu-core puts the fonts.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
// The size of text whose style says 0.
inline constexpr int kDefaultFontSize = 14;
inline constexpr int kMaxFontSize = 1000;

struct TextStyle {
    int size = 0;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool markup = true; // <b>...</b> makes runs bold
};

class TextRenderer {
public:
    // Opens SDL2_ttf; the fonts load at their first use of each size. Missing font files throw
    // ServiceFailure naming the file and the package that brings it.
    explicit TextRenderer(std::filesystem::path fontFolder = kDejaVuFolder);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    struct Piece {
        std::string text;
        bool bold = false;
        int x = 0; // from the start of the line
        int width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        int width = 0;
    };
    struct Layout {
        std::vector<Line> lines;
        int lineHeight = 0;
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

    std::size_t pieceTextures() const { return pieces_.size(); }
    std::size_t uploads() const { return uploads_; }

private:
    struct Texture {
        unsigned texture = 0;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    struct CachedLayout {
        Layout layout;
        std::uint64_t lastUsed = 0;
    };

    static int clampSize(int size);
    // The top of the first line and the left end of each line, by the style's alignment.
    struct Placement {
        float top = 0.0f;
        std::vector<float> lefts;
    };
    static Placement place(const Layout& layout, const Rect& rect, const TextStyle& style);
    TTF_Font* font(int size, bool bold);
    int measure(const std::string& text, int size, bool bold);
    const Texture* piece(const std::string& text, int size, bool bold);

    std::filesystem::path regularFile_;
    std::filesystem::path boldFile_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::unordered_map<std::string, Texture> pieces_;
    std::unordered_map<std::string, CachedLayout> layouts_;
    std::uint64_t frame_ = 0;
    std::size_t uploads_ = 0;
};

} // namespace aula
