/*
 * Lays out text with SDL2_ttf and draws it as textured quads, one for each stretch of a line in
 * one weight. `draw` gets the lines from `layout`, their position from `place` and a texture for
 * each stretch from `piece`, then hands the quads to the batch; `caretAfter` takes the same first
 * two steps, so the caret agrees with the drawn text. Layouts and textures are cached and stamped
 * with `frame_` when used. `endFrame` must be called once a frame, as it advances that count and
 * drops what has gone unused.
 */
#include "backends/desktop/text.h"

#include "backends/desktop/quad_batch.h"
#include "backends/desktop/texture_cache.h"
#include "platform/failure.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cmath>
#include <cstring>
#include <epoxy/gl.h>

namespace aula {
namespace {

// Frames a texture or layout is kept without being drawn: a few seconds at 60 frames a second, so
// that text that comes and goes (a panel opened twice) is not rendered again each time.
constexpr std::uint64_t kKeepFrames = 300;

enum class TokenKind { Word, Space, Break };

// A piece of text that shares one font.
struct Segment {
    std::string text;
    bool bold;
};

// A word (its segments differ in boldness where a run changes mid-word), a run of spaces, or a
// line break.
struct Token {
    TokenKind kind;
    std::vector<Segment> segments;
};

// Splitting only at ASCII spaces and line breaks keeps UTF-8 sequences whole.
std::vector<Token> tokenize(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    for (const TextRun& run : runs) {
        for (char c : run.text) {
            // Bytes other than a space or line feed count as part of a word, tabs and each byte of
            // a multi-byte character included.
            const TokenKind kind = c == '\n'  ? TokenKind::Break
                                   : c == ' ' ? TokenKind::Space
                                              : TokenKind::Word;
            if (kind == TokenKind::Break) {
                // Each line feed gets its own token, so two in a row leave an empty line between
                // them.
                tokens.push_back({kind, {}});
                continue;
            }
            // Tokens carry on across runs: a regular "t" followed by a bold "here" becomes one
            // word of two segments, which wrapping cannot split.
            if (tokens.empty() || tokens.back().kind != kind)
                tokens.push_back({kind, {}});
            std::vector<Segment>& segments = tokens.back().segments;
            if (segments.empty() || segments.back().bold != run.bold)
                segments.push_back({{}, run.bold});
            segments.back().text += c;
        }
    }
    return tokens;
}

} // namespace

TextRenderer::TextRenderer(std::filesystem::path fontFolder)
    : regularFile_(fontFolder / "DejaVuSans.ttf"), boldFile_(fontFolder / "DejaVuSans-Bold.ttf") {
    // Both files are checked before SDL2_ttf starts, since a constructor that throws never reaches
    // the destructor's `TTF_Quit`. With `ec` a path that cannot be examined counts as missing
    // instead of throwing its own error.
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

// The textures need their GL context to be current still, and the fonts must be closed before
// `TTF_Quit`.
TextRenderer::~TextRenderer() {
    for (auto& [key, t] : pieces_)
        glDeleteTextures(1, &t.texture);
    for (auto& [key, f] : fonts_)
        TTF_CloseFont(f);
    TTF_Quit();
}

// Zero and negative sizes mean the default size; sizes above the maximum are cut to it.
int TextRenderer::clampSize(int size) {
    if (size <= 0)
        return kDefaultFontSize;
    return size > kMaxFontSize ? kMaxFontSize : size;
}

// Opens each size and weight once and keeps it until the destructor. It throws rather than
// returning null, so callers use the result unchecked.
TTF_Font* TextRenderer::font(int size, bool bold) {
    const auto key = std::make_pair(size, bold);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    const std::filesystem::path& file = bold ? boldFile_ : regularFile_;
    TTF_Font* f = TTF_OpenFont(file.string().c_str(), size);
    if (!f)
        throw ServiceFailure("TextRenderer: cannot open the font " + file.string() + " at size " +
                             std::to_string(size) + ": " + TTF_GetError());
    fonts_.emplace(key, f);
    return f;
}

// Gives 0 for empty text, without opening a font, and for text SDL2_ttf cannot size.
int TextRenderer::measure(const std::string& text, int size, bool bold) {
    if (text.empty())
        return 0;
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font(size, bold), text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// Splits the text into tokens, fills lines with them, then joins each line's segments into pieces
// with their offsets. The result refers into `layouts_`, so it must not be kept past `endFrame`,
// which may erase it. A negative `wrapWidth` turns wrapping off, while 0 puts every word on its
// own line.
const TextRenderer::Layout& TextRenderer::layout(const std::string& text, int size, bool markup,
                                                 float wrapWidth) {
    size = clampSize(size);
    const bool wrap = wrapWidth >= 0.0f;
    // The wrap width counts in whole pixels, so that rectangles a rounding apart share a layout.
    const long wrapPixels = wrap ? std::lround(std::floor(wrapWidth)) : -1;
    std::string key = std::to_string(size) + (markup ? "m" : "p") + std::to_string(wrapPixels);
    // The separator keeps the width apart from text that begins with digits: width 20 with "0x"
    // and width 200 with "x" would otherwise share a key. Size 16 with markup and a width of 200.7
    // gives "16m200" before it.
    key += '\x1f';
    key += text;
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.layout;
    }

    const std::vector<TextRun> runs =
        markup ? parseBoldMarkup(text) : std::vector<TextRun>{TextRun{text, false}};
    const std::vector<Token> tokens = tokenize(runs);

    // Greedy filling: a word that would pass the wrap width starts a new line, unless it is the
    // first on its line (a word longer than the width overflows rather than vanishing). Spaces at
    // the start of a wrapped line are dropped; spaces at the end of a line are not drawn.
    std::vector<std::vector<Segment>> lines(1);
    int x = 0;
    bool lineHasWord = false;
    // True only on a line begun by wrapping, so spaces after an explicit line break stay as
    // indentation.
    bool wrapped = false;
    for (const Token& t : tokens) {
        if (t.kind == TokenKind::Break) {
            lines.emplace_back();
            x = 0;
            lineHasWord = false;
            wrapped = false;
            continue;
        }
        int w = 0;
        for (const Segment& segment : t.segments)
            w += measure(segment.text, size, segment.bold);
        if (t.kind == TokenKind::Space) {
            if (wrapped && !lineHasWord)
                continue;
        } else if (wrap && lineHasWord && x + w > wrapPixels) {
            // Takes off the spaces before the wrap, in several steps when they change weight. With
            // a width of 100, a word of 60, a space of 5 and a word of 40 reach 105, so the space
            // goes and the second word starts the next line.
            while (!lines.back().empty() &&
                   lines.back().back().text.find_first_not_of(' ') == std::string::npos)
                lines.back().pop_back();
            lines.emplace_back();
            x = 0;
            wrapped = true;
        }
        lines.back().insert(lines.back().end(), t.segments.begin(), t.segments.end());
        x += w;
        lineHasWord = lineHasWord || t.kind == TokenKind::Word;
    }

    Layout out;
    // The regular font sets the line height for bold text too, so lines stay evenly spaced.
    out.lineHeight = TTF_FontLineSkip(font(size, false));
    for (const auto& placed : lines) {
        Line line;
        // Neighbours of the same weight are joined, spaces included, so "a b" in one weight needs
        // one texture and one quad.
        for (const Segment& p : placed) {
            if (!line.pieces.empty() && line.pieces.back().bold == p.bold)
                line.pieces.back().text += p.text;
            else
                line.pieces.push_back({p.text, p.bold, 0, 0});
        }
        int at = 0;
        for (Piece& piece : line.pieces) {
            piece.x = at;
            // Measured again on the joined text; `x` above served only to decide the wraps.
            piece.width = measure(piece.text, size, piece.bold);
            at += piece.width;
        }
        line.width = at;
        out.lines.push_back(std::move(line));
    }
    auto [it, added] = layouts_.emplace(std::move(key), CachedLayout{std::move(out), frame_});
    return it->second.layout;
}

// Returns null when the text cannot be rendered or converted. That result is not cached, so the
// next draw tries again.
const TextRenderer::Texture* TextRenderer::piece(const std::string& text, int size, bool bold) {
    std::string key = std::to_string(size) + (bold ? "b" : "r");
    key += '\x1f';
    key += text;
    if (auto it = pieces_.find(key); it != pieces_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    // Rendered in white and keyed without a colour, so one texture serves text of any colour;
    // `draw` passes the colour with the quad.
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended(font(size, bold), text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered)
        return nullptr;
    SDL_Surface* surface = rendered;
    if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!surface)
            return nullptr;
    }
    Texture t;
    t.width = surface->w;
    t.height = surface->h;
    t.lastUsed = frame_;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Surface rows may be padded, and GL counts the row length in pixels of 4 bytes: a pitch of
    // 256 is 64 pixels, even for a width of 50. It goes back to 0 after the upload because the
    // setting is global and would skew later ones.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / 4);
    // ARGB8888 words lie in memory as B, G, R, A on little-endian machines.
    t.texture =
        makeTexture(t.width, t.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    SDL_FreeSurface(surface);
    ++uploads_;
    auto [it, added] = pieces_.emplace(std::move(key), t);
    return &it->second;
}

// Gives one top for the block and one left edge for each line, in the order of `l.lines`.
TextRenderer::Placement TextRenderer::place(const Layout& l, const Rect& rect,
                                            const TextStyle& style) {
    const int total = l.lineHeight * static_cast<int>(l.lines.size());
    float top = rect.y;
    switch (style.alignment) {
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
        break;
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
        // Three lines of 20 in a rectangle at y 10 with height 100 start at 10 + (100 - 60) / 2 =
        // 30. Text taller than the rectangle sticks out equally above and below.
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
    Placement p;
    p.top = std::round(top);
    for (const Line& line : l.lines)
        p.lefts.push_back(std::round(
            centred ? rect.x + (rect.width - static_cast<float>(line.width)) * 0.5f : rect.x));
    return p;
}

void TextRenderer::draw(QuadBatch& batch, const Rect& rect, const std::string& text,
                        const TextStyle& style) {
    // Invisible text leaves before the caches, so it neither adds entries nor keeps old ones
    // alive.
    if (text.empty() || style.color.a <= 0.0f)
        return;
    const int size = clampSize(style.size);
    const Layout& l = layout(text, size, style.markup, style.wordWrap ? rect.width : -1.0f);
    const Placement at = place(l, rect, style);
    float y = at.top;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        for (const Piece& p : l.lines[i].pieces) {
            // Nothing to see in a piece of spaces, and skipping it moves nothing, as each piece
            // carries its own offset.
            if (p.text.find_first_not_of(' ') == std::string::npos)
                continue;
            const Texture* t = piece(p.text, size, p.bold);
            if (!t)
                continue;
            batch.quad(Rect{at.lefts[i] + static_cast<float>(p.x), y, static_cast<float>(t->width),
                            static_cast<float>(t->height)},
                       t->texture, style.color);
        }
        y += static_cast<float>(l.lineHeight);
    }
}

// Places the caret at the end of the last line. Text ending in a line feed has an empty last line,
// so the caret goes there; spaces typed at the end count in the width and push it along.
Rect TextRenderer::caretAfter(const Rect& rect, const std::string& text, const TextStyle& style) {
    const int size = clampSize(style.size);
    const Layout& l = layout(text, size, style.markup, style.wordWrap ? rect.width : -1.0f);
    const Placement at = place(l, rect, style);
    const std::size_t last = l.lines.empty() ? 0 : l.lines.size() - 1;
    const float x =
        l.lines.empty() ? rect.x : at.lefts[last] + static_cast<float>(l.lines[last].width);
    const float y = at.top + static_cast<float>(l.lineHeight) * static_cast<float>(last);
    return {x, y, 2.0f, static_cast<float>(l.lineHeight)};
}

void TextRenderer::endFrame() {
    ++frame_;
    // The caches are scanned on every 60th call only, so an unused entry goes 301 to 360 frames
    // after its last use.
    if (frame_ % 60 != 0)
        return;
    for (auto it = pieces_.begin(); it != pieces_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &it->second.texture);
            // `erase` returns the next entry; stepping from the erased one would be invalid.
            it = pieces_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames)
            it = layouts_.erase(it);
        else
            ++it;
    }
}

} // namespace aula
