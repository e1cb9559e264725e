#include "backends/desktop/gl/text.h"

#include "backends/desktop/gl/quad_batch.h"
#include "platform/core/failure.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <epoxy/gl.h>
#include <limits>
#include <tuple>
#include <utility>

namespace aula {
namespace {

// A page of one channel of coverage that samples as white with that alpha, so that the batch's
// shader tints text as it tints any white picture; `cleared` fills it with nothing.
unsigned coverageTexture(int width, int height, bool cleared) {
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    std::vector<unsigned char> zeros;
    if (cleared)
        zeros.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 cleared ? zeros.data() : nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// Puts `page` into the first free slot of `pages` (a page whose texture went), a generation on
// from the page that was there, so that what pointed into the old page knows it is gone; or at
// the end. Returns its index.
template <class Page> int intoFreeSlot(std::vector<Page>& pages, Page page) {
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].texture == 0) {
            page.generation = pages[i].generation + 1;
            pages[i] = page;
            return static_cast<int>(i);
        }
    pages.push_back(page);
    return static_cast<int>(pages.size() - 1);
}

// The wrap width in whole pixels (-1: no wrapping), so that rectangles a rounding apart share a
// layout.
long wrapPixelsOf(float wrapWidth) {
    return wrapWidth >= 0.0f ? std::lround(std::floor(wrapWidth)) : -1;
}

// Frames a layout or an atlas page is kept without being drawn: a few seconds at 60 frames a
// second, so that text that comes and goes (a panel opened twice) is not laid out again each time.
constexpr std::uint64_t kKeepFrames = 300;
// Shared pages made before a full atlas reuses the one drawn from longest ago.
constexpr std::size_t kMaxSharedPages = 8;
// The most coverage bytes a glyph keeps on the CPU (a glyph of about 128 pixels a side with its
// border): larger glyphs are few, belong to lines too large to be worth a run, and are rendered
// again when their page is reused.
constexpr std::size_t kKeptCoverage = 128 * 128;
constexpr std::int16_t kUnknownKerning = std::numeric_limits<std::int16_t>::min();
constexpr std::uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

enum class TokenKind { Word, Space, Break };

// A character of a text as laid out: its code point, its face and its glyph in that face.
struct Char {
    std::uint32_t codePoint;
    std::uint32_t glyph;
    bool bold;
};

// A word (its characters may differ in boldness where a run changes mid-word), a run of spaces,
// or a line break: the characters [begin, end).
struct Token {
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
};

// The opacity of pixel (x, y) of an ARGB8888 surface.
std::uint8_t alphaAt(const SDL_Surface& surface, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface.pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface.pitch;
    std::uint32_t word = 0;
    std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return static_cast<std::uint8_t>(word >> 24);
}

TokenKind kindOf(std::uint32_t c) {
    return c == '\n' ? TokenKind::Break : c == ' ' ? TokenKind::Space : TokenKind::Word;
}

} // namespace

std::uint32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    ++at;
    if (lead < 0x80)
        return lead;
    int length = 0;
    std::uint32_t c = 0;
    // The second byte's range also rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        if (at >= text.size())
            return kReplacement;
        const unsigned char next = byte(at);
        if (next < low || next > high)
            return kReplacement;
        c = (c << 6) | (next & 0x3Fu);
        ++at;
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

TextRenderer::TextRenderer(std::filesystem::path fontFolder, int atlasPageSize, int linePageSize,
                           std::size_t lineAtlasBytes)
    : regularFile_(fontFolder / "DejaVuSans.ttf"), boldFile_(fontFolder / "DejaVuSans-Bold.ttf"),
      pageSize_(std::clamp(atlasPageSize, 16, 8192)),
      linePageSize_(std::clamp(linePageSize, 16, kMaxLinePageSize)), lineAtlasCap_(lineAtlasBytes) {
    for (const auto& file : {regularFile_, boldFile_}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            throw ServiceFailure("TextRenderer: the font " + file.string() +
                                 " is missing (Debian's fonts-dejavu-core has it)");
    }
    if (TTF_Init() != 0)
        throw ServiceFailure(std::string("TextRenderer: SDL2_ttf does not start: ") +
                             TTF_GetError());
}

TextRenderer::~TextRenderer() {
    for (Page& page : pages_)
        if (page.texture)
            glDeleteTextures(1, &page.texture);
    for (LinePage& page : linePages_)
        if (page.texture)
            glDeleteTextures(1, &page.texture);
    for (const OpenFont& open : {regularFont_, boldFont_})
        if (open.font)
            TTF_CloseFont(open.font);
    TTF_Quit();
}

int TextRenderer::clampSize(int size) {
    if (size <= 0)
        return kDefaultFontSize;
    return size > kMaxFontSize ? kMaxFontSize : size;
}

std::size_t TextRenderer::atlasPages() const {
    return static_cast<std::size_t>(
        std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.texture != 0; }));
}

std::size_t TextRenderer::linePages() const {
    return static_cast<std::size_t>(std::count_if(
        linePages_.begin(), linePages_.end(), [](const LinePage& p) { return p.texture != 0; }));
}

std::size_t TextRenderer::lineRuns() const {
    std::size_t n = 0;
    for (const auto& [key, c] : layouts_)
        for (const LineRun& r : c.runs)
            if (r.state == LineRun::State::Ready && r.page >= 0) {
                const LinePage& p = linePages_[static_cast<std::size_t>(r.page)];
                n += p.texture != 0 && p.generation == r.generation ? 1 : 0;
            }
    return n;
}

TextRenderer::Face& TextRenderer::face(int size, bool bold) {
    const auto key = std::make_pair(size, bold);
    if (auto it = faces_.find(key); it != faces_.end())
        return *it->second;
    const std::filesystem::path& file = bold ? boldFile_ : regularFile_;
    OpenFont& open = bold ? boldFont_ : regularFont_;
    if (!open.font) {
        open.font = TTF_OpenFont(file.string().c_str(), size);
        if (!open.font)
            throw ServiceFailure("TextRenderer: cannot open the font " + file.string() +
                                 " at size " + std::to_string(size) + ": " + TTF_GetError());
        open.size = size;
    }
    auto made = std::make_unique<Face>();
    made->size = size;
    made->bold = bold;
    made->latin.fill(-1);
    TTF_Font* f = sized(*made);
    made->lineSkip = TTF_FontLineSkip(f);
    made->ascent = TTF_FontAscent(f);
    return *faces_.emplace(key, std::move(made)).first->second;
}

TTF_Font* TextRenderer::sized(Face& f) {
    OpenFont& open = f.bold ? boldFont_ : regularFont_;
    if (open.size != f.size) {
        if (TTF_SetFontSize(open.font, f.size) != 0)
            throw ServiceFailure("TextRenderer: cannot set the font " +
                                 (f.bold ? boldFile_ : regularFile_).string() + " to size " +
                                 std::to_string(f.size) + ": " + TTF_GetError());
        open.size = f.size;
    }
    return open.font;
}

std::uint32_t TextRenderer::glyphOf(Face& f, std::uint32_t codePoint) {
    if (codePoint < 256 && f.latin[codePoint] >= 0)
        return static_cast<std::uint32_t>(f.latin[codePoint]);
    if (codePoint >= 256)
        if (auto it = f.others.find(codePoint); it != f.others.end())
            return it->second;
    Glyph g;
    g.codePoint = codePoint;
    int maxX = 0;
    int minY = 0;
    // A code point the font lacks measures as the font's own placeholder glyph, as it is drawn.
    if (TTF_GlyphMetrics32(sized(f), codePoint, &g.minX, &maxX, &minY, &g.maxY, &g.advance) != 0) {
        g.advance = 0;
        g.rendered = true;
        g.empty = true;
    }
    const auto index = static_cast<std::uint32_t>(f.glyphs.size());
    f.glyphs.push_back(g);
    if (codePoint < 256)
        f.latin[codePoint] = static_cast<std::int32_t>(index);
    else
        f.others.emplace(codePoint, index);
    return index;
}

int TextRenderer::kerning(Face& f, std::uint32_t left, std::uint32_t right) {
    // SDL2_ttf looks kerning up in FreeType for each pair; asked once a pair, it costs a table
    // read.
    if (left < 256 && right < 256) {
        std::uint16_t& row = f.latinRow[left];
        if (row == 0) {
            f.latinKerning.resize(f.latinKerning.size() + 256, kUnknownKerning);
            row = static_cast<std::uint16_t>(f.latinKerning.size() / 256);
        }
        std::int16_t& k = f.latinKerning[(row - 1u) * 256u + right];
        if (k == kUnknownKerning)
            k = static_cast<std::int16_t>(TTF_GetFontKerningSizeGlyphs32(sized(f), left, right));
        return k;
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(left) << 32) | right;
    if (auto it = f.otherKerning.find(key); it != f.otherKerning.end())
        return it->second;
    const int k = TTF_GetFontKerningSizeGlyphs32(sized(f), left, right);
    f.otherKerning.emplace(key, k);
    return k;
}

// One text laid out at one size: its characters decoded with their glyphs, cut into tokens, the
// tokens filled into lines, and the lines made.
class TextRenderer::Typesetter {
public:
    Typesetter(TextRenderer& renderer, int size)
        : renderer_(renderer), size_(size), regular_(renderer.face(size, false)) {
        chars_.clear();
        tokens_.clear();
        lineTokens_.clear();
        lineStarts_.clear();
    }

    void decode(const std::string& text, bool markup) {
        if (markup && text.find('<') != std::string::npos) {
            for (const TextRun& run : parseBoldMarkup(text))
                decodeRun(run.text, run.bold);
        } else {
            decodeRun(text, false);
        }
    }

    void tokenize() {
        for (std::size_t i = 0; i < chars_.size(); ++i) {
            const TokenKind kind = kindOf(chars_[i].codePoint);
            if (kind == TokenKind::Break || tokens_.empty() || tokens_.back().kind != kind)
                tokens_.push_back({kind, i, i + 1});
            else
                tokens_.back().end = i + 1;
        }
    }

    // Greedy filling: a word that would pass the wrap width starts a new line, unless it is the
    // first on its line (a word longer than the width overflows rather than vanishing). Spaces at
    // the start of a wrapped line are dropped; spaces at the end of a line are not drawn.
    void fillLines(bool wrap, long wrapPixels) {
        lineStarts_.push_back(0);
        int x = 0;
        bool lineHasWord = false;
        bool wrapped = false;
        for (std::size_t ti = 0; ti < tokens_.size(); ++ti) {
            const Token& t = tokens_[ti];
            if (t.kind == TokenKind::Break) {
                lineStarts_.push_back(lineTokens_.size());
                x = 0;
                lineHasWord = false;
                wrapped = false;
                continue;
            }
            const int w = width(t);
            if (t.kind == TokenKind::Space) {
                if (wrapped && !lineHasWord)
                    continue;
            } else if (wrap && lineHasWord && x + w > wrapPixels) {
                while (lineTokens_.size() > lineStarts_.back() &&
                       tokens_[lineTokens_.back()].kind == TokenKind::Space)
                    lineTokens_.pop_back();
                lineStarts_.push_back(lineTokens_.size());
                x = 0;
                wrapped = true;
            }
            lineTokens_.push_back(ti);
            x += w;
            lineHasWord = lineHasWord || t.kind == TokenKind::Word;
        }
    }

    Layout lines() {
        Layout out;
        out.size = size_;
        out.lineHeight = regular_.lineSkip;
        out.lines.reserve(lineStarts_.size());
        for (std::size_t li = 0; li < lineStarts_.size(); ++li) {
            const std::size_t from = lineStarts_[li];
            const std::size_t to =
                li + 1 < lineStarts_.size() ? lineStarts_[li + 1] : lineTokens_.size();
            out.lines.push_back(line(from, to));
        }
        return out;
    }

private:
    Face& faceOf(bool bold) {
        if (!bold)
            return regular_;
        if (!bold_)
            bold_ = &renderer_.face(size_, true);
        return *bold_;
    }

    void decodeRun(std::string_view run, bool bold) {
        Face& f = faceOf(bold);
        for (std::size_t at = 0; at < run.size();) {
            const std::uint32_t c = nextCodePoint(run, at);
            chars_.push_back({c, renderer_.glyphOf(f, c), bold});
        }
    }

    // Lays the characters [begin, end) of one token out from `x`, calling `at(char, pen)` for
    // each, and gives the pen after them. Kerning applies between neighbours of one face in one
    // token, so a token's width does not depend on what stands beside it: the widths wrapping
    // adds up are the widths drawn.
    template <class At> int lay(const Token& t, int x, At&& at) {
        for (std::size_t i = t.begin; i < t.end; ++i) {
            Face& f = faceOf(chars_[i].bold);
            if (i > t.begin && chars_[i - 1].bold == chars_[i].bold)
                x += renderer_.kerning(f, chars_[i - 1].codePoint, chars_[i].codePoint);
            at(chars_[i], x);
            x += f.glyphs[chars_[i].glyph].advance;
        }
        return x;
    }
    int width(const Token& t) {
        return lay(t, 0, [](const Char&, int) {});
    }

    // The line of the tokens lineTokens_[from, to): its pieces of one face and its glyphs.
    Line line(std::size_t from, std::size_t to) {
        Line line;
        std::size_t glyphs = 0;
        for (std::size_t k = from; k < to; ++k)
            glyphs += tokens_[lineTokens_[k]].end - tokens_[lineTokens_[k]].begin;
        line.glyphs.reserve(glyphs);
        int pen = 0;
        for (std::size_t k = from; k < to; ++k)
            pen = lay(tokens_[lineTokens_[k]], pen, [&](const Char& c, int at) {
                if (line.pieces.empty() || line.pieces.back().bold != c.bold) {
                    if (!line.pieces.empty())
                        line.pieces.back().width = at - line.pieces.back().x;
                    line.pieces.push_back({{}, c.bold, at, 0});
                }
                appendUtf8(line.pieces.back().text, c.codePoint);
                if (c.codePoint != ' ')
                    line.glyphs.push_back({c.glyph, at, c.bold});
            });
        if (!line.pieces.empty())
            line.pieces.back().width = pen - line.pieces.back().x;
        line.width = pen;
        return line;
    }

    TextRenderer& renderer_;
    int size_;
    Face& regular_;
    Face* bold_ = nullptr; // opened at the first bold character
    // Scratch space kept from call to call: a frame of new labels makes no allocations for it.
    static thread_local std::vector<Char> chars_;
    static thread_local std::vector<Token> tokens_;
    static thread_local std::vector<std::size_t>
        lineTokens_; // each line's tokens, one after another
    static thread_local std::vector<std::size_t>
        lineStarts_; // where each line's tokens start in it
};

thread_local std::vector<Char> TextRenderer::Typesetter::chars_;
thread_local std::vector<Token> TextRenderer::Typesetter::tokens_;
thread_local std::vector<std::size_t> TextRenderer::Typesetter::lineTokens_;
thread_local std::vector<std::size_t> TextRenderer::Typesetter::lineStarts_;

const TextRenderer::Layout& TextRenderer::layout(const std::string& text, int size, bool markup,
                                                 float wrapWidth) {
    return cached(text, size, markup, wrapWidth).layout;
}

TextRenderer::CachedLayout& TextRenderer::cached(const std::string& text, int size, bool markup,
                                                 float wrapWidth) {
    size = clampSize(size);
    const bool wrap = wrapWidth >= 0.0f;
    const long wrapPixels = wrapPixelsOf(wrapWidth);
    // The key is made in a string kept from call to call: a look-up of a layout that is there
    // allocates nothing.
    std::string& key = key_;
    key.clear();
    key += std::to_string(size);
    key += markup ? 'm' : 'p';
    key += std::to_string(wrapPixels);
    key += '\x1f';
    key += text;
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        it->second.lastUsed = frame_;
        return it->second;
    }

    Typesetter typesetter(*this, size);
    typesetter.decode(text, markup);
    typesetter.tokenize();
    typesetter.fillLines(wrap, wrapPixels);
    CachedLayout made;
    made.layout = typesetter.lines();
    made.lastUsed = frame_;
    return layouts_.emplace(key, std::move(made)).first->second;
}

int TextRenderer::newPage(int width, int height, bool solo) {
    Page p;
    p.width = width;
    p.height = height;
    p.solo = solo;
    p.lastUsed = frame_;
    // Cleared, so that what lies between glyphs samples as nothing.
    p.texture = coverageTexture(width, height, true);
    return intoFreeSlot(pages_, p);
}

bool TextRenderer::Shelves::fits(int w, int h, int pageWidth, int pageHeight) {
    if (x + w > pageWidth) {
        y += height;
        x = 0;
        height = 0;
    }
    return y + h <= pageHeight;
}

void TextRenderer::Shelves::take(int w, int h, int& atX, int& atY) {
    atX = x;
    atY = y;
    x += w;
    height = std::max(height, h);
}

bool TextRenderer::allocate(int width, int height, int& page, int& x, int& y) {
    // A glyph larger than half a page would leave most of a shared page empty: it has its own.
    if (width > pageSize_ / 2 || height > pageSize_ / 2) {
        page = newPage(width, height, true);
        x = 0;
        y = 0;
        return true;
    }
    const auto fits = [&](Page& p) { return p.shelves.fits(width, height, p.width, p.height); };
    if (openPage_ < 0 || pages_[static_cast<std::size_t>(openPage_)].texture == 0 ||
        !fits(pages_[static_cast<std::size_t>(openPage_)])) {
        openPage_ = -1;
        std::size_t shared = 0;
        int oldest = -1;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            const Page& p = pages_[i];
            if (p.texture == 0 || p.solo)
                continue;
            ++shared;
            if (oldest < 0 || p.lastUsed < pages_[static_cast<std::size_t>(oldest)].lastUsed)
                oldest = static_cast<int>(i);
        }
        // A page drawn from in this frame may have quads in the batch still to be drawn: it is
        // never overwritten, and the atlas grows past its bound for as long as a frame needs.
        if (shared >= kMaxSharedPages && oldest >= 0 &&
            pages_[static_cast<std::size_t>(oldest)].lastUsed < frame_) {
            Page& p = pages_[static_cast<std::size_t>(oldest)];
            ++p.generation;
            p.shelves = {};
            openPage_ = oldest;
        } else {
            openPage_ = newPage(pageSize_, pageSize_, false);
        }
    }
    page = openPage_;
    pages_[static_cast<std::size_t>(openPage_)].shelves.take(width, height, x, y);
    return true;
}

bool TextRenderer::inAtlas(Face& f, Glyph& g) {
    if (g.rendered && g.empty)
        return false;
    if (g.page >= 0) {
        Page& p = pages_[static_cast<std::size_t>(g.page)];
        if (p.texture != 0 && p.generation == g.generation) {
            p.lastUsed = frame_;
            return true;
        }
    }
    if (!g.coverage.empty())
        return copyToAtlas(g, g.coverage);
    std::optional<std::vector<std::uint8_t>> coverage = renderGlyph(f, g);
    if (!coverage)
        return false;
    const bool copied = copyToAtlas(g, *coverage);
    if (coverage->size() <= kKeptCoverage)
        g.coverage = std::move(*coverage);
    return copied;
}

std::optional<std::vector<std::uint8_t>> TextRenderer::renderGlyph(Face& f, Glyph& g) {
    SDL_Surface* rendered =
        TTF_RenderGlyph32_Blended(sized(f), g.codePoint, SDL_Color{255, 255, 255, 255});
    if (!rendered) {
        g.rendered = true;
        g.empty = true;
        return std::nullopt;
    }
    SDL_Surface* surface = rendered;
    if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!surface) {
            g.rendered = true;
            g.empty = true;
            return std::nullopt;
        }
    }
    int left = surface->w, right = -1, top = surface->h, bottom = -1;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (alphaAt(*surface, x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    g.rendered = true;
    if (right < 0) {
        g.empty = true;
        SDL_FreeSurface(surface);
        return std::nullopt;
    }
    // SDL2_ttf starts the picture at the ink when a glyph reaches left of its pen or above the
    // font's ascent; the pen and the line's top lie that far into it.
    const int penInPicture = std::max(0, -g.minX);
    const int topInPicture = std::max(0, g.maxY - f.ascent);
    g.left = left - penInPicture;
    g.top = top - topInPicture;
    g.width = right - left + 1;
    g.height = bottom - top + 1;

    // A border of one empty pixel keeps neighbours out of a glyph drawn scaled.
    const int paddedWidth = g.width + 2;
    const int paddedHeight = g.height + 2;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(paddedWidth) * paddedHeight, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            coverage[static_cast<std::size_t>(y + 1) * paddedWidth + static_cast<std::size_t>(x) +
                     1] = alphaAt(*surface, left + x, top + y);
    SDL_FreeSurface(surface);
    return coverage;
}

bool TextRenderer::copyToAtlas(Glyph& g, const std::vector<std::uint8_t>& coverage) {
    const int paddedWidth = g.width + 2;
    const int paddedHeight = g.height + 2;
    int page = 0, x = 0, y = 0;
    if (!allocate(paddedWidth, paddedHeight, page, x, y))
        return false;
    Page& p = pages_[static_cast<std::size_t>(page)];
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, paddedWidth, paddedHeight, GL_RED, GL_UNSIGNED_BYTE,
                    coverage.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p.lastUsed = frame_;
    g.page = page;
    g.generation = p.generation;
    const float pw = static_cast<float>(p.width);
    const float ph = static_cast<float>(p.height);
    g.uv = {static_cast<float>(x + 1) / pw, static_cast<float>(y + 1) / ph,
            static_cast<float>(x + 1 + g.width) / pw, static_cast<float>(y + 1 + g.height) / ph};
    ++uploads_;
    return true;
}

TextRenderer::Placement TextRenderer::place(int lineHeight, std::size_t lines, const Rect& rect,
                                            const TextStyle& style) {
    const int total = lineHeight * static_cast<int>(lines);
    float top = rect.y;
    switch (style.alignment) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
        break;
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
        top = rect.y + (rect.height - static_cast<float>(total)) * 0.5f;
        break;
    case TextAnchor::LowerCenter:
        top = rect.y + rect.height - static_cast<float>(total);
        break;
    }
    const bool centred = style.alignment == TextAnchor::UpperCenter ||
                         style.alignment == TextAnchor::MiddleCenter ||
                         style.alignment == TextAnchor::LowerCenter;
    // Whole pixels, so that glyphs stay as sharp as SDL2_ttf drew them.
    return {std::round(top), rect.x, rect.width, centred};
}

float TextRenderer::Placement::left(int lineWidth) const {
    return std::round(centred ? x + (width - static_cast<float>(lineWidth)) * 0.5f : x);
}

void TextRenderer::draw(QuadBatch& batch, const Rect& rect, const std::string& text,
                        const TextStyle& style) {
    if (text.empty() || style.color.a <= 0.0f)
        return;
    const int size = clampSize(style.size);
    const float wrapWidth = style.wordWrap ? rect.width : -1.0f;
    const std::size_t index = drawIndex_++;
    if (index < lastRecords_.draws.size()) {
        const DrawRecord& r = lastRecords_.draws[index];
        if (r.layout && r.size == size && r.markup == style.markup &&
            r.wrapPixels == wrapPixelsOf(wrapWidth) && r.textLength == text.size() &&
            std::memcmp(lastRecords_.text.data() + r.text, text.data(), text.size()) == 0 &&
            drawAsBefore(batch, rect, style, r))
            return;
    }
    CachedLayout& c = cached(text, size, style.markup, wrapWidth);
    const Layout& l = c.layout;
    // Text drawn in an earlier frame too is likely to be drawn again: its lines get runs. Text
    // drawn once, or new in every frame, never pays for composing one.
    const bool stays = !redrawing_ && c.drawn && c.lastDrawn < frame_;
    if (!redrawing_) {
        c.drawn = true;
        c.lastDrawn = frame_;
    }
    if (stays && c.runs.size() != l.lines.size())
        c.runs.assign(l.lines.size(), LineRun{});
    const Placement at = place(l, rect, style);
    Face* regular = nullptr; // looked up at the first glyph drawn as a glyph
    Face* bold = nullptr;
    float y = at.top;
    bool allRuns = stays;
    for (std::size_t li = 0; li < l.lines.size(); ++li) {
        const Line& line = l.lines[li];
        const float left = at.left(line);
        // A redraw of the frame just ended uses the runs that frame used: those made before it.
        if (stays || (redrawing_ && li < c.runs.size())) {
            LineRun& run = c.runs[li];
            if (runReady(run) && (!redrawing_ || run.readyAt + 1 < frame_)) {
                drawRun(batch, run, left, y, style.color);
                y += static_cast<float>(l.lineHeight);
                continue;
            }
            allRuns = false;
            if (stays && run.state == LineRun::State::None)
                queueRun(c, li);
        }
        for (const PlacedGlyph& placed : line.glyphs) {
            Face*& which = placed.bold ? bold : regular;
            if (!which)
                which = &face(size, placed.bold);
            Face& f = *which;
            Glyph& g = f.glyphs[placed.glyph];
            if (!inAtlas(f, g))
                continue;
            batch.quad(Rect{left + static_cast<float>(placed.x + g.left),
                            y + static_cast<float>(g.top), static_cast<float>(g.width),
                            static_cast<float>(g.height)},
                       pages_[static_cast<std::size_t>(g.page)].texture, style.color, g.uv);
        }
        y += static_cast<float>(l.lineHeight);
    }
    if (!allRuns) {
        // Held in its place all the same, so that the draws after it keep theirs.
        records_.draws.push_back(DrawRecord{});
        return;
    }
    DrawRecord r{&c,
                 size,
                 style.markup,
                 wrapPixelsOf(wrapWidth),
                 l.lineHeight,
                 records_.text.size(),
                 text.size(),
                 records_.lines.size(),
                 l.lines.size()};
    records_.text += text;
    for (std::size_t li = 0; li < l.lines.size(); ++li)
        records_.lines.push_back({l.lines[li].width, c.runs[li]});
    records_.draws.push_back(r);
}

bool TextRenderer::drawAsBefore(QuadBatch& batch, const Rect& rect, const TextStyle& style,
                                const DrawRecord& r) {
    const RecordLine* lines = lastRecords_.lines.data() + r.lines;
    for (std::size_t li = 0; li < r.lineCount; ++li) {
        const LineRun& run = lines[li].run;
        const LinePage& p = linePages_[static_cast<std::size_t>(run.page)];
        if (p.texture == 0 || p.generation != run.generation)
            return false;
    }
    const Placement at = place(r.lineHeight, r.lineCount, rect, style);
    float y = at.top;
    for (std::size_t li = 0; li < r.lineCount; ++li) {
        drawRun(batch, lines[li].run, at.left(lines[li].width), y, style.color);
        y += static_cast<float>(r.lineHeight);
    }
    // Carried into this frame's records, so that the next frame finds it the same way.
    DrawRecord next = r;
    next.text = records_.text.size();
    next.lines = records_.lines.size();
    records_.text.append(lastRecords_.text, r.text, r.textLength);
    records_.lines.insert(records_.lines.end(), lines, lines + r.lineCount);
    records_.draws.push_back(next);
    return true;
}

void TextRenderer::drawRun(QuadBatch& batch, const LineRun& run, float left, float top,
                           const Color& color) {
    LinePage& page = linePages_[static_cast<std::size_t>(run.page)];
    page.lastUsed = frame_;
    batch.quad(Rect{left + static_cast<float>(run.left), top + static_cast<float>(run.top),
                    static_cast<float>(run.width), static_cast<float>(run.height)},
               page.texture, color, run.uv);
}

bool TextRenderer::runReady(LineRun& run) {
    if (run.state != LineRun::State::Ready)
        return false;
    const LinePage& p = linePages_[static_cast<std::size_t>(run.page)];
    if (p.texture != 0 && p.generation == run.generation)
        return true;
    run.state = LineRun::State::None;
    return false;
}

void TextRenderer::queueRun(CachedLayout& c, std::size_t li) {
    LineRun& run = c.runs[li];
    const Line& line = c.layout.lines[li];
    const int size = c.layout.size;
    int left = std::numeric_limits<int>::max(), top = left;
    int right = std::numeric_limits<int>::min(), bottom = right;
    for (const PlacedGlyph& placed : line.glyphs) {
        const Glyph& g = face(size, placed.bold).glyphs[placed.glyph];
        // A glyph not rendered yet is rendered by this draw: the run is asked for again later.
        if (!g.rendered)
            return;
        if (g.empty)
            continue;
        if (g.coverage.empty()) {
            run.state = LineRun::State::Never;
            return;
        }
        left = std::min(left, placed.x + g.left);
        top = std::min(top, g.top);
        right = std::max(right, placed.x + g.left + g.width);
        bottom = std::max(bottom, g.top + g.height);
    }
    if (right <= left) {
        // No ink at all: the glyph path draws nothing, as cheaply.
        run.state = LineRun::State::Never;
        return;
    }
    int page = 0, x = 0, y = 0;
    // The box keeps a border of one empty pixel, as glyph boxes do.
    switch (allocateLine(right - left + 2, bottom - top + 2, page, x, y)) {
    case Placed::Never:
        run.state = LineRun::State::Never;
        return;
    case Placed::NotNow:
        return;
    case Placed::Yes:
        break;
    }
    const LinePage& p = linePages_[static_cast<std::size_t>(page)];
    run.state = LineRun::State::Queued;
    run.page = page;
    run.generation = p.generation;
    run.left = left;
    run.top = top;
    run.width = right - left;
    run.height = bottom - top;
    run.x = x;
    run.y = y;
    const auto side = static_cast<float>(p.side);
    run.uv = {static_cast<float>(x + 1) / side, static_cast<float>(y + 1) / side,
              static_cast<float>(x + 1 + run.width) / side,
              static_cast<float>(y + 1 + run.height) / side};
    pending_.push_back({&c, li});
}

int TextRenderer::newLinePage(int side) {
    LinePage p;
    p.side = side;
    p.lastUsed = frame_;
    // Not cleared: every run is sent with its border, and nothing samples between runs.
    p.texture = coverageTexture(side, side, false);
    linePageBytes_ += static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    return intoFreeSlot(linePages_, p);
}

TextRenderer::Placed TextRenderer::allocateLine(int width, int height, int& page, int& x, int& y) {
    const int need = std::max(width, height);
    const auto bytes = [](int side) {
        return static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    };
    if (need > kMaxLinePageSize)
        return Placed::Never;
    const auto fits = [&](LinePage& p) {
        return width <= p.side && height <= p.side && p.shelves.fits(width, height, p.side, p.side);
    };
    if (openLinePage_ < 0 || linePages_[static_cast<std::size_t>(openLinePage_)].texture == 0 ||
        !fits(linePages_[static_cast<std::size_t>(openLinePage_)])) {
        openLinePage_ = -1;
        // The first pages are small, as most screens have little text (and a page is memory
        // whether it is full or not); every second page has twice the side, up to the largest,
        // so that a screen full of text needs few textures, as long as the atlas's bound allows.
        int side = linePageSize_;
        for (std::size_t made = linePages() / 2; made > 0 && side < kMaxLinePageSize; --made)
            side *= 2;
        while (side < need)
            side *= 2;
        side = std::min(side, kMaxLinePageSize);
        while (linePageBytes_ + bytes(side) > lineAtlasCap_ && side / 2 >= need &&
               side / 2 >= linePageSize_)
            side /= 2;
        if (linePageBytes_ + bytes(side) <= lineAtlasCap_) {
            openLinePage_ = newLinePage(side);
        } else {
            // A page drawn from in this frame may have quads in the batch still to be drawn: it is
            // never reused, and the line keeps its glyphs until a page is free.
            int oldest = -1;
            for (std::size_t i = 0; i < linePages_.size(); ++i) {
                const LinePage& p = linePages_[i];
                if (p.texture == 0 || p.side < need || p.lastUsed >= frame_)
                    continue;
                if (oldest < 0 ||
                    p.lastUsed < linePages_[static_cast<std::size_t>(oldest)].lastUsed)
                    oldest = static_cast<int>(i);
            }
            if (oldest < 0) {
                // Never, when even an empty atlas could not make a page large enough for it.
                int smallest = linePageSize_;
                while (smallest < need)
                    smallest *= 2;
                smallest = std::min(smallest, kMaxLinePageSize);
                return bytes(smallest) > lineAtlasCap_ ? Placed::Never : Placed::NotNow;
            }
            LinePage& p = linePages_[static_cast<std::size_t>(oldest)];
            ++p.generation;
            p.shelves = {};
            openLinePage_ = oldest;
        }
        if (!fits(linePages_[static_cast<std::size_t>(openLinePage_)]))
            return Placed::NotNow;
    }
    LinePage& p = linePages_[static_cast<std::size_t>(openLinePage_)];
    page = openLinePage_;
    p.shelves.take(width, height, x, y);
    // Taken in this frame: not reused before its runs are drawn.
    p.lastUsed = frame_;
    return Placed::Yes;
}

void TextRenderer::composeRuns() {
    if (pending_.empty())
        return;
    // The runs of one shelf taken in one frame lie side by side from where the shelf stood: each
    // shelf's new part is composed into one picture and sent in one call.
    const auto runOf = [](const PendingRun& r) -> LineRun& { return r.layout->runs[r.line]; };
    std::sort(pending_.begin(), pending_.end(), [&](const PendingRun& a, const PendingRun& b) {
        const LineRun& ra = runOf(a);
        const LineRun& rb = runOf(b);
        return std::tie(ra.page, ra.y, ra.x) < std::tie(rb.page, rb.y, rb.x);
    });
    std::vector<std::uint8_t> shelf;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::size_t from = 0; from < pending_.size();) {
        const LineRun& first = runOf(pending_[from]);
        std::size_t to = from;
        int x1 = first.x, height = 0;
        while (to < pending_.size() && runOf(pending_[to]).page == first.page &&
               runOf(pending_[to]).y == first.y) {
            const LineRun& r = runOf(pending_[to]);
            x1 = std::max(x1, r.x + r.width + 2);
            height = std::max(height, r.height + 2);
            ++to;
        }
        const int width = x1 - first.x;
        shelf.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        for (std::size_t k = from; k < to; ++k) {
            LineRun& r = runOf(pending_[k]);
            const Layout& l = pending_[k].layout->layout;
            for (const PlacedGlyph& placed : l.lines[pending_[k].line].glyphs) {
                const Glyph& g = face(l.size, placed.bold).glyphs[placed.glyph];
                if (g.empty)
                    continue;
                // The glyph's box with its border, from the run's box with its border.
                const int gx = r.x - first.x + placed.x + g.left - r.left;
                const int gy = g.top - r.top;
                const int gw = g.width + 2;
                for (int row = 0; row < g.height + 2; ++row) {
                    const std::uint8_t* src =
                        g.coverage.data() + static_cast<std::ptrdiff_t>(row) * gw;
                    std::uint8_t* dst =
                        shelf.data() + static_cast<std::ptrdiff_t>(gy + row) * width + gx;
                    for (int col = 0; col < gw; ++col) {
                        // "Over" for coverage: where boxes overlap, what one glyph drawn over
                        // the other would leave.
                        const unsigned a = dst[col], b = src[col];
                        dst[col] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
                    }
                }
            }
            r.state = LineRun::State::Ready;
            r.readyAt = frame_;
        }
        glBindTexture(GL_TEXTURE_2D, linePages_[static_cast<std::size_t>(first.page)].texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, first.x, first.y, width, height, GL_RED, GL_UNSIGNED_BYTE,
                        shelf.data());
        ++lineUploads_;
        from = to;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    pending_.clear();
}

Rect TextRenderer::caretAfter(const Rect& rect, const std::string& text, const TextStyle& style) {
    const int size = clampSize(style.size);
    const Layout& l = layout(text, size, style.markup, style.wordWrap ? rect.width : -1.0f);
    const Placement at = place(l, rect, style);
    const std::size_t last = l.lines.empty() ? 0 : l.lines.size() - 1;
    const float x =
        l.lines.empty() ? rect.x : at.left(l.lines[last]) + static_cast<float>(l.lines[last].width);
    const float y = at.top + static_cast<float>(l.lineHeight) * static_cast<float>(last);
    return {x, y, 2.0f, static_cast<float>(l.lineHeight)};
}

void TextRenderer::endRedraw() {
    // The redraw's records would stand for a frame that was never shown.
    records_.clear();
    drawIndex_ = 0;
    redrawing_ = false;
}

void TextRenderer::endFrame() {
    composeRuns();
    // The layouts drawn from records were not looked up: they count as drawn now, in a loop
    // whose cache misses do not wait for one another.
    for (const DrawRecord& r : records_.draws)
        if (r.layout) {
            r.layout->lastUsed = frame_;
            r.layout->lastDrawn = frame_;
        }
    std::swap(records_, lastRecords_);
    records_.clear();
    drawIndex_ = 0;
    ++frame_;
    if (frame_ % 60 != 0)
        return;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        Page& p = pages_[i];
        if (p.texture != 0 && frame_ - p.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &p.texture);
            p.texture = 0;
            if (openPage_ == static_cast<int>(i))
                openPage_ = -1;
        }
    }
    for (std::size_t i = 0; i < linePages_.size(); ++i) {
        LinePage& p = linePages_[i];
        if (p.texture != 0 && frame_ - p.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &p.texture);
            p.texture = 0;
            linePageBytes_ -= static_cast<std::size_t>(p.side) * static_cast<std::size_t>(p.side);
            if (openLinePage_ == static_cast<int>(i))
                openLinePage_ = -1;
        }
    }
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        CachedLayout& c = it->second;
        if (frame_ - c.lastUsed > kKeepFrames) {
            it = layouts_.erase(it);
            continue;
        }
        // A layout still measured but no longer drawn lets its runs go; drawn again, it starts
        // over as new text.
        if (c.drawn && frame_ - c.lastDrawn > kKeepFrames) {
            c.runs.clear();
            c.runs.shrink_to_fit();
            c.drawn = false;
        }
        ++it;
    }
}

} // namespace aula
