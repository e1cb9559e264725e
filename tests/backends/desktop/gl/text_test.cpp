// Text as drawn with SDL2_ttf, read back from the frame: bold runs in the bold face, UTF-8 with
// the Spanish accents, the style's font size, word wrap and overflow, alignment, and Text widgets;
// then glyphs from the atlas, drawn into a framebuffer of the test's own: accented letters in their
// place, malformed UTF-8, measured widths against drawn ones, and an atlas that fills; and text
// that stays, drawn as one line run a line, against the same text drawn glyph by glyph.
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/gl/frame_target.h"
#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <epoxy/gl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace aula::test {
namespace {

struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

bool inked(const Picture& p, int x, int y) {
    return p.at(x, y).r > 96;
}

// Where the light pixels of a region of a dark frame are.
std::optional<Ink> inkIn(const Picture& p, int x0, int y0, int x1, int y1) {
    std::optional<Ink> ink;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
            if (inked(p, x, y)) {
                if (!ink)
                    ink = Ink{x, y, x, y};
                ink->left = std::min(ink->left, x);
                ink->right = std::max(ink->right, x);
                ink->top = std::min(ink->top, y);
                ink->bottom = std::max(ink->bottom, y);
            }
    return ink;
}

// Runs of inked columns in a band of rows, split where `gap` columns or more have no ink.
std::vector<std::pair<int, int>> inkSpans(const Picture& p, int y0, int y1, int gap) {
    std::vector<std::pair<int, int>> spans;
    int blank = gap;
    for (int x = 0; x < p.width; ++x) {
        bool any = false;
        for (int y = y0; y < y1 && !any; ++y)
            any = inked(p, x, y);
        if (any) {
            if (blank >= gap)
                spans.push_back({x, x});
            spans.back().second = x;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return spans;
}

// Lines of text in a column band: runs of inked rows split by at least `gap` empty rows.
int inkLines(const Picture& p, int x0, int x1, int gap) {
    int lines = 0;
    int blank = gap;
    for (int y = 0; y < p.height; ++y) {
        bool any = false;
        for (int x = x0; x < x1 && !any; ++x)
            any = inked(p, x, y);
        if (any) {
            if (blank >= gap)
                ++lines;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return lines;
}

class TextTest : public DesktopTest {
protected:
    // An empty scene (a black frame) whose GUI draws what `draw` says.
    void draws(std::function<void(Gui&)> draw) {
        assets_.build({"Texto"});
        assets_.write("scenes/Texto.json", R"({"objects": []})");
        start();
        open("Texto");
        script([draw](Gui& gui, DesktopGuiScript&) { draw(gui); });
        frame();
    }
};

TEST_F(TextTest, ABoldRunIsDrawnInTheBoldFaceAndIsWiderThanTheSameRegularText) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 40;
        gui.skin().label.wordWrap = false;
        gui.label(Rect{20, 20, 760, 60}, "Hola <b>Hola</b>");
    });
    const Picture p = shot();
    // The space between the words is the widest gap in the line.
    const auto spans = inkSpans(p, 20, 80, 8);
    ASSERT_EQ(spans.size(), 2u) << "two words";
    const int regular = spans[0].second - spans[0].first + 1;
    const int bold = spans[1].second - spans[1].first + 1;
    EXPECT_GT(bold, regular * 21 / 20) << "regular " << regular << " px, bold " << bold << " px";
    EXPECT_EQ(lines("gui label").size(), 1u);
    EXPECT_THAT(lines("gui label").front(), ::testing::HasSubstr("\"Hola <b>Hola</b>\""))
        << "the markup stays in the draw; only the drawing leaves it out";
}

TEST_F(TextTest, UnbalancedTagsAreDrawnAsText) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 30;
        gui.skin().label.wordWrap = false;
        gui.label(Rect{20, 20, 760, 50}, "<b>");
        gui.label(Rect{20, 100, 760, 50}, "<b></b>");
    });
    const Picture p = shot();
    EXPECT_TRUE(inkIn(p, 0, 20, 800, 70)) << "a lone tag is text";
    EXPECT_FALSE(inkIn(p, 0, 100, 800, 150)) << "a pair around nothing shows nothing";
}

TEST_F(TextTest, SpanishLettersAreDrawnFromUtf8AsOneGlyphEach) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 60;
        gui.skin().label.wordWrap = false;
        gui.label(Rect{20, 20, 200, 100}, "n");
        gui.label(Rect{220, 20, 200, 100}, "ñ");
        gui.label(Rect{420, 20, 200, 100}, "a");
        gui.label(Rect{620, 20, 180, 100}, "á");
    });
    const Picture p = shot();
    const auto n = inkIn(p, 20, 0, 220, 200);
    const auto enye = inkIn(p, 220, 0, 420, 200);
    const auto a = inkIn(p, 420, 0, 620, 200);
    const auto aAcute = inkIn(p, 620, 0, 800, 200);
    ASSERT_TRUE(n && enye && a && aAcute);
    // Read as Latin-1 the two bytes would be two glyphs side by side, twice as wide.
    EXPECT_NEAR(enye->width(), n->width(), 2);
    EXPECT_NEAR(aAcute->width(), a->width(), 3);
    EXPECT_EQ(enye->bottom, n->bottom);
    EXPECT_LT(enye->top, n->top - 8) << "the tilde stands above the n";
    EXPECT_LT(aAcute->top, a->top - 8) << "the accent stands above the a";
}

TEST_F(TextTest, TheStylesFontSizeAtTheMomentOfDrawingSetsTheSize) {
    draws([](Gui& gui) {
        gui.skin().label.wordWrap = false;
        gui.skin().label.fontSize = 0;
        gui.label(Rect{20, 20, 100, 100}, "H");
        gui.skin().label.fontSize = kDefaultFontSize;
        gui.label(Rect{140, 20, 100, 100}, "H");
        gui.skin().label.fontSize = 20;
        gui.label(Rect{260, 20, 100, 100}, "H");
        gui.skin().label.fontSize = 40;
        gui.label(Rect{380, 20, 100, 100}, "H");
    });
    const Picture p = shot();
    const auto zero = inkIn(p, 20, 0, 120, 200);
    const auto byDefault = inkIn(p, 140, 0, 240, 200);
    const auto twenty = inkIn(p, 260, 0, 360, 200);
    const auto forty = inkIn(p, 380, 0, 480, 200);
    ASSERT_TRUE(zero && byDefault && twenty && forty);
    EXPECT_EQ(zero->height(), byDefault->height()) << "size 0 is the default size";
    EXPECT_NEAR(static_cast<double>(forty->height()) / twenty->height(), 2.0, 0.2);
}

TEST_F(TextTest, WrappingLabelsBreakAtTheirWidthAndOthersRunPastIt) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 20;
        gui.skin().label.wordWrap = true;
        gui.label(Rect{20, 0, 150, 480}, "uno dos tres cuatro cinco seis");
        gui.skin().label.wordWrap = false;
        // As the AR prompts' titles: from a third of the screen, as wide as the screen.
        gui.label(Rect{400, 0, 800, 40}, "Apunta la cámara a la ficha impresa de la actividad");
    });
    const Picture p = shot();
    EXPECT_GE(inkLines(p, 0, 200, 4), 3) << "the wrapped label takes several lines";
    const auto wrapped = inkIn(p, 0, 0, 200, 480);
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->right, 20 + 150) << "no line passes the rectangle's width";
    const auto title = inkIn(p, 400, 0, 800, 40);
    ASSERT_TRUE(title);
    EXPECT_GE(title->right, 795) << "the title runs off the screen, not onto a second line";
    EXPECT_FALSE(inkIn(p, 400, 40, 800, 100)) << "nothing below its one line";
}

TEST_F(TextTest, AClippingStyleCutsItsTextOffAtTheRectangleAndOverflowLetsItRunOn) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 20;
        gui.skin().label.wordWrap = false;
        gui.label(Rect{20, 20, 120, 40}, "Parque La Campana: El bosque se seca");
        gui.skin().label.clipping = TextClipping::Clip;
        gui.label(Rect{20, 100, 120, 40}, "Parque La Campana: El bosque se seca");
        gui.label(Rect{20, 200, 300, 40}, "Corto");
    });
    const Picture p = shot();
    const auto overflowing = inkIn(p, 0, 20, 800, 60);
    ASSERT_TRUE(overflowing);
    EXPECT_GT(overflowing->right, 20 + 120 + 20) << "overflow runs on past the rectangle";
    const auto clipped = inkIn(p, 0, 100, 800, 140);
    ASSERT_TRUE(clipped);
    EXPECT_LT(clipped->right, 20 + 120) << "clip ends at the rectangle's right edge";
    EXPECT_GE(clipped->right, 20 + 120 - 12) << "and shows the text up to it";
    EXPECT_EQ(clipped->left, overflowing->left) << "the same text from the same place";
    EXPECT_TRUE(inkIn(p, 20, 200, 320, 240)) << "text inside its rectangle is drawn whole";
    EXPECT_FALSE(inkIn(p, 0, 240, 800, 480)) << "and nothing else";
}

TEST_F(TextTest, AlignmentPlacesTheTextInItsRectangle) {
    draws([](Gui& gui) {
        gui.skin().label.fontSize = 30;
        gui.skin().label.wordWrap = false;
        gui.skin().label.alignment = TextAnchor::MiddleCenter;
        gui.label(Rect{0, 0, 400, 240}, "centro");
        gui.skin().label.alignment = TextAnchor::UpperLeft;
        gui.label(Rect{400, 0, 400, 240}, "arriba");
        gui.skin().label.alignment = TextAnchor::LowerCenter;
        gui.label(Rect{0, 240, 400, 240}, "abajo");
    });
    const Picture p = shot();
    const auto centre = inkIn(p, 0, 0, 400, 240);
    const auto upper = inkIn(p, 400, 0, 800, 240);
    const auto lower = inkIn(p, 0, 240, 400, 480);
    ASSERT_TRUE(centre && upper && lower);
    EXPECT_NEAR((centre->left + centre->right) / 2, 200, 3);
    EXPECT_NEAR((centre->top + centre->bottom) / 2, 120, 8);
    EXPECT_LT(upper->left, 400 + 6);
    EXPECT_LT(upper->top, 0 + 14);
    EXPECT_NEAR((lower->left + lower->right) / 2, 200, 3);
    EXPECT_GT(lower->bottom, 480 - 14);
}

TEST_F(TextTest, TextWidgetsWrapAndSitInTheMiddleOfTheirRectangle) {
    assets_.build({"Texto"});
    assets_.write("scenes/Texto.json", R"({"objects": [
        {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"}], "children": [
          {"id": "t", "name": "T", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "offsetMin": [100, 80], "offsetMax": [300, 400]}},
            {"type": "Text", "fields": {"text": "una frase que no cabe en una línea", "fontSize": 24, "color": [1, 1, 1, 1]}}]}]}]})");
    start();
    open("Texto");
    frame();
    const Picture p = shot();
    const auto ink = inkIn(p, 0, 0, 800, 480);
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->left, 100);
    EXPECT_LE(ink->right, 300);
    EXPECT_GE(inkLines(p, 100, 300, 3), 2);
    // The rectangle covers rows 80 to 400 from the top; the text block sits in its middle.
    EXPECT_NEAR((ink->top + ink->bottom) / 2, 240, 10);
}

TEST_F(TextTest, LayoutsSplitRunsIntoPiecesOfOneFace) {
    draws([](Gui&) {});
    TextRenderer& text = host_->renderer().text();
    const TextRenderer::Layout& l = text.layout("Ho<b>la</b> mundo", 20, true, -1.0f);
    ASSERT_EQ(l.lines.size(), 1u);
    const auto& pieces = l.lines[0].pieces;
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].text, "Ho");
    EXPECT_FALSE(pieces[0].bold);
    EXPECT_EQ(pieces[1].text, "la");
    EXPECT_TRUE(pieces[1].bold);
    EXPECT_EQ(pieces[2].text, " mundo");
    EXPECT_EQ(pieces[1].x, pieces[0].width);
    EXPECT_EQ(pieces[2].x, pieces[0].width + pieces[1].width);

    // A word that changes face mid-way is still one word: it moves to the next line whole.
    const TextRenderer::Layout& wrapped = text.layout("aaaa Ho<b>la</b>", 20, true, 60.0f);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    ASSERT_EQ(wrapped.lines[1].pieces.size(), 2u);
    EXPECT_EQ(wrapped.lines[1].pieces[0].text, "Ho");
    EXPECT_EQ(wrapped.lines[1].pieces[0].x, 0) << "no space at the start of a wrapped line";

    const TextRenderer::Layout& breaks = text.layout("uno\ndos\n\ntres", 20, true, -1.0f);
    EXPECT_EQ(breaks.lines.size(), 4u) << "each line break starts a line, an empty one too";
}

TEST(Utf8Test, MalformedBytesReadAsReplacementsAndTheNextCharacterReadsWhole) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::uint32_t> want;
    };
    const std::vector<Case> cases = {
        {"ASCII", "a(", {'a', '('}},
        {"two bytes", "\xC3\xB1", {0xF1}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"a byte no sequence starts with",
         "\xFF"
         "a",
         {0xFFFD, 'a'}},
        {"a stray continuation",
         "\x80"
         "a",
         {0xFFFD, 'a'}},
        {"cut short at the end", "a\xC3", {'a', 0xFFFD}},
        {"cut short by a character", "\xE2\x82(", {0xFFFD, '('}},
        {"four bytes cut short", "\xF0\x9F\x98", {0xFFFD}},
        {"an overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got;
        for (std::size_t at = 0; at < c.text.size();)
            got.push_back(nextCodePoint(c.text, at));
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// Draws with a TextRenderer and a QuadBatch of the test's own into a framebuffer of its own, on the
// desktop backend's OpenGL context.
class GlyphAtlasTest : public DesktopTest {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 300;

    void SetUp() override {
        DesktopTest::SetUp();
        assets_.build({"Texto"});
        assets_.write("scenes/Texto.json", R"({"objects": []})");
        start();
        text_ = std::make_unique<TextRenderer>();
        batch_ = std::make_unique<QuadBatch>();
        target_ = std::make_unique<FrameTarget>();
    }
    void TearDown() override {
        target_.reset();
        batch_.reset();
        text_.reset();
        DesktopTest::TearDown();
    }

    // One frame of `text`'s drawing on black, read back top row first; or, `redrawn`, the frame
    // just ended drawn again, as a screenshot of it is.
    Picture draws(TextRenderer& text, const std::function<void(TextRenderer&, QuadBatch&)>& f,
                  bool redrawn = false) {
        target_->bind(kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        batch_->begin(kWidth, kHeight);
        if (redrawn)
            text.beginRedraw();
        f(text, *batch_);
        batch_->flush();
        if (redrawn)
            text.endRedraw();
        else
            text.endFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target_->read();
    }
    // A label at `size` from (x, y), no wrapping.
    static std::function<void(TextRenderer&, QuadBatch&)> label(std::string s, int size,
                                                                float x = 20, float y = 20) {
        return [s = std::move(s), size, x, y](TextRenderer& text, QuadBatch& batch) {
            TextStyle style;
            style.size = size;
            text.draw(batch, Rect{x, y, 700, 200}, s, style);
        };
    }

    // The columns [x0, x1) where the two pictures differ (the whole height), as a half-open range;
    // empty when they are the same.
    static std::pair<int, int> differingColumns(const Picture& a, const Picture& b) {
        int first = -1, last = -1;
        for (int x = 0; x < a.width; ++x)
            for (int y = 0; y < a.height; ++y)
                if (!(a.at(x, y) == b.at(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return first < 0 ? std::make_pair(0, 0) : std::make_pair(first, last + 1);
    }

    std::unique_ptr<TextRenderer> text_;
    std::unique_ptr<QuadBatch> batch_;
    std::unique_ptr<FrameTarget> target_;
};

TEST_F(GlyphAtlasTest, AnAccentedLetterIsItsOwnGlyphInItsOwnPlaceAndChangesNothingElse) {
    struct Case {
        std::string accented;
        std::string plain;
        std::size_t letter; // which glyph of the line carries the accent
    };
    const std::vector<Case> cases = {
        {"Área Metropolitana", "Area Metropolitana", 0},
        {"Señal", "Senal", 2},
        {"camión", "camion", 4},
        {"<b>Pingüino</b>", "<b>Pinguino</b>", 4},
    };
    for (const Case& c : cases) {
        const Picture accented = draws(*text_, label(c.accented, 40));
        const Picture plain = draws(*text_, label(c.plain, 40));
        const TextRenderer::Line& line = text_->layout(c.accented, 40, true, -1.0f).lines.at(0);
        ASSERT_GT(line.glyphs.size(), c.letter + 1) << c.accented;
        const int from = 20 + line.glyphs[c.letter].x;
        const int to = 20 + line.glyphs[c.letter + 1].x;
        const auto [x0, x1] = differingColumns(accented, plain);
        EXPECT_GE(x0, from - 1) << c.accented << ": only the accented letter differs";
        EXPECT_LE(x1, to + 1) << c.accented << ": only the accented letter differs";
        const auto mark = inkIn(accented, from, 0, to, kHeight);
        const auto bare = inkIn(plain, from, 0, to, kHeight);
        ASSERT_TRUE(mark && bare) << c.accented;
        EXPECT_LT(mark->top, bare->top - 4) << c.accented << ": the mark stands above the letter";
        EXPECT_EQ(mark->bottom, bare->bottom) << c.accented;
    }
}

TEST_F(GlyphAtlasTest, MalformedUtf8DrawsTheReplacementGlyphAndTheTextAroundIt) {
    const Picture bad = draws(*text_, label("ab\xFF"
                                            "cd\xE2\x82",
                                            30));
    const Picture good = draws(*text_, label("ab\xEF\xBF\xBD"
                                             "cd\xEF\xBF\xBD",
                                             30));
    const Picture plain = draws(*text_, label("abcd", 30));
    EXPECT_EQ(differingColumns(bad, good), std::make_pair(0, 0));
    const auto withReplacements = inkIn(bad, 0, 0, kWidth, kHeight);
    const auto without = inkIn(plain, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(withReplacements && without);
    EXPECT_GT(withReplacements->width(), without->width() + 30) << "two glyphs more";
    const TextRenderer::Layout& l = text_->layout("ab\xFF"
                                                  "cd\xE2\x82",
                                                  30, true, -1.0f);
    EXPECT_EQ(l.lines.at(0).pieces.at(0).text, "ab\xEF\xBF\xBD"
                                               "cd\xEF\xBF\xBD");
}

TEST_F(GlyphAtlasTest, AMeasuredWidthIsTheWidthDrawn) {
    // The second half of a text drawn where the first half's width ends lands where it lands when
    // the text is drawn whole, pixel for pixel.
    struct Case {
        std::string first;
        std::string second;
    };
    const std::vector<Case> cases = {
        {"Hola ", "mundo"},
        {"AV ", "AVA"}, // kerned pairs on each side of the cut
        {"<b>Negrita</b> y ", "normal"},
        {"Señal ", "débil"},
    };
    for (const Case& c : cases) {
        const Picture whole = draws(*text_, label(c.first + c.second, 30));
        const int firstWidth = text_->layout(c.first, 30, true, -1.0f).lines.at(0).width;
        const Picture halves = draws(*text_, [&](TextRenderer& text, QuadBatch& batch) {
            label(c.first, 30)(text, batch);
            label(c.second, 30, 20.0f + static_cast<float>(firstWidth))(text, batch);
        });
        EXPECT_EQ(differingColumns(whole, halves), std::make_pair(0, 0)) << c.first << c.second;
    }
    // Wrapping counts with the same widths: a text fits a width of exactly its own.
    const std::string words = "Apunta la cámara a la ficha";
    const int width = text_->layout(words, 20, true, -1.0f).lines.at(0).width;
    EXPECT_EQ(text_->layout(words, 20, true, static_cast<float>(width)).lines.size(), 1u);
    EXPECT_EQ(text_->layout(words, 20, true, static_cast<float>(width - 1)).lines.size(), 2u);
}

TEST_F(GlyphAtlasTest, EachPairIsKernedByItsOwnLettersWhateverWasLaidOutBefore) {
    // Pairs that share a right or a left letter, laid out one after the other by one renderer,
    // against a renderer that lays out each pair alone: what one pair looked up never stands for
    // another's.
    const std::vector<std::string> pairs = {"AV", "LV", "TV", "Ta", "Va", "Ya",
                                            "AT", "AV", "ñA", "ÁV", "Av", "LT"};
    const auto width = [](TextRenderer& text, const std::string& s) {
        return text.layout(s, 40, false, -1.0f).lines.at(0).width;
    };
    for (const std::string& pair : pairs) {
        TextRenderer alone;
        EXPECT_EQ(width(*text_, pair), width(alone, pair)) << pair;
    }
    // Kerning is there at all: the pair is narrower than its letters set apart.
    EXPECT_LT(width(*text_, "AV"), width(*text_, "A") + width(*text_, "V"));
    EXPECT_LT(width(*text_, "Ta"), width(*text_, "T") + width(*text_, "a"));
}

TEST_F(GlyphAtlasTest, TextDrawsAtItsOwnSizeWhateverSizesWereDrawnBefore) {
    // The sizes of a style share one open font: each text, its glyphs new at its size or not,
    // draws as a renderer that never drew another size draws it.
    struct Case {
        std::string text;
        int size;
    };
    const std::vector<Case> cases = {
        {"Hola AV", 16},  {"Hola AV", 40},           {"<b>Negrita</b> AV", 24}, {"Hola AVé", 16},
        {"Señal AV", 40}, {"<b>Negrita</b> Ta", 31}, {"Hola AV", 16},
    };
    for (const Case& c : cases) {
        TextRenderer alone;
        const Picture own = draws(alone, label(c.text, c.size));
        const Picture shared = draws(*text_, label(c.text, c.size));
        EXPECT_EQ(differingColumns(own, shared), std::make_pair(0, 0)) << c.text << " " << c.size;
        EXPECT_EQ(text_->layout(c.text, c.size, true, -1.0f).lineHeight,
                  alone.layout(c.text, c.size, true, -1.0f).lineHeight)
            << c.size;
    }
}

TEST_F(GlyphAtlasTest, TheBoldFaceHasGlyphsOfItsOwn) {
    const auto inkedPixels = [](const Picture& p) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                n += inked(p, x, y) ? 1 : 0;
        return n;
    };
    const Picture regular = draws(*text_, label("mundo", 40));
    const Picture bold = draws(*text_, label("<b>mundo</b>", 40));
    EXPECT_GT(inkedPixels(bold), inkedPixels(regular) * 5 / 4) << "thicker strokes";
    EXPECT_GT(text_->layout("<b>mundo</b>", 40, true, -1.0f).lines[0].width,
              text_->layout("mundo", 40, true, -1.0f).lines[0].width);
}

TEST_F(GlyphAtlasTest, ATinyAtlasThatFillsAndIsReusedDrawsAsALargeOne) {
    // Pages of 64 pixels hold about a dozen glyphs at size 20: each set below fills several, and
    // after them the atlas has reused its oldest pages.
    TextRenderer tiny(kDejaVuFolder, 64);
    const std::vector<std::string> sets = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "ÁÉÍÓÚÑÜ áéíóúñü ¿¡ 0123456789 .,;:!?()",
        "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ абвгдежзийклмнопрстуфхцчшщэюя",
        "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ αβγδεζηθικλμνξοπρστυφχψω",
    };
    for (const std::string& s : sets) {
        const Picture want = draws(*text_, label(s, 20));
        const Picture got = draws(tiny, label(s, 20));
        EXPECT_EQ(differingColumns(want, got), std::make_pair(0, 0)) << s;
    }
    EXPECT_GE(tiny.atlasPages(), 8u);
    // The first set's glyphs were on the pages reused since: drawn again, they come back.
    const std::size_t uploads = tiny.uploads();
    const Picture want = draws(*text_, label(sets[0], 20));
    EXPECT_EQ(differingColumns(want, draws(tiny, label(sets[0], 20))), std::make_pair(0, 0));
    EXPECT_GT(tiny.uploads(), uploads);

    // Every set in one frame needs more pages than the bound: none is overwritten mid-frame.
    const auto all = [&](TextRenderer& text, QuadBatch& batch) {
        for (std::size_t i = 0; i < sets.size(); ++i)
            label(sets[i], 20, 10.0f, 20.0f + 50.0f * static_cast<float>(i))(text, batch);
    };
    const Picture allWant = draws(*text_, all);
    EXPECT_EQ(differingColumns(allWant, draws(tiny, all)), std::make_pair(0, 0));

    // A glyph larger than a page has a texture of its own.
    const Picture bigWant = draws(*text_, label("Ñg", 150));
    EXPECT_EQ(differingColumns(bigWant, draws(tiny, label("Ñg", 150))), std::make_pair(0, 0));
    EXPECT_TRUE(inkIn(bigWant, 0, 0, kWidth, kHeight));
}

TEST_F(GlyphAtlasTest, TheLargestFontSizeDrawsAndTextSharesOneTextureInOneDrawCall) {
    const Picture huge = draws(*text_, label("H", kMaxFontSize, 0, -300));
    const auto ink = inkIn(huge, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(ink);
    EXPECT_GT(ink->width(), 400) << "the H's crossbar spans the frame";

    const std::size_t calls = batch_->drawCalls();
    draws(*text_, [](TextRenderer& text, QuadBatch& batch) {
        TextStyle style;
        style.size = 18;
        for (int i = 0; i < 40; ++i)
            text.draw(batch, Rect{10.0f + 19.0f * static_cast<float>(i % 4), 7.0f * i, 200, 20},
                      "Etiqueta <b>número</b> " + std::to_string(i), style);
    });
    EXPECT_EQ(batch_->drawCalls(), calls + 1) << "forty labels, both faces, one texture";
}

// Text that stays is drawn from line runs; each picture is held against the same drawing by a
// renderer that has never seen the text, which draws it glyph by glyph.
class LineRunTest : public GlyphAtlasTest {
protected:
    using Drawing = std::function<void(TextRenderer&, QuadBatch&)>;

    Picture glyphByGlyph(const Drawing& f) {
        TextRenderer fresh;
        return draws(fresh, f);
    }
    // The quads a frame of `f` gives the batch, with the picture.
    std::pair<Picture, std::size_t> counted(TextRenderer& text, const Drawing& f,
                                            bool redrawn = false) {
        const std::size_t before = batch_->quads();
        Picture p = draws(text, f, redrawn);
        return {std::move(p), batch_->quads() - before};
    }
    // The largest difference of a channel between the pictures.
    static int largestDifference(const Picture& a, const Picture& b) {
        int most = 0;
        for (std::size_t i = 0; i < a.rgba.size(); ++i)
            most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
        return most;
    }
    static Drawing styled(std::string s, Rect rect, TextStyle style,
                          std::optional<Rect> clip = std::nullopt) {
        return [s = std::move(s), rect, style, clip](TextRenderer& text, QuadBatch& batch) {
            batch.setClip(clip);
            text.draw(batch, rect, s, style);
            batch.setClip(std::nullopt);
        };
    }
    static TextStyle style(int size, TextAnchor alignment = TextAnchor::UpperLeft,
                           bool wrap = false, Color color = {1, 1, 1, 1}) {
        TextStyle s;
        s.size = size;
        s.alignment = alignment;
        s.wordWrap = wrap;
        s.color = color;
        return s;
    }
};

TEST_F(LineRunTest, TextThatStaysDrawsOneQuadALineWithTheGlyphsPixels) {
    struct Case {
        const char* what;
        Drawing before; // the frames that make the runs
        Drawing after;  // the frame drawn from them
        std::size_t quads;
    };
    const Rect wide{20, 20, 700, 200};
    const std::string words = "uno dos tres cuatro cinco seis siete ocho";
    const std::vector<Case> cases = {
        {"plain", label("Hola mundo", 30), label("Hola mundo", 30), 1},
        {"bold markup", label("Etiqueta <b>número</b> 7", 24),
         label("Etiqueta <b>número</b> 7", 24), 1},
        {"accented letters", label("Área Señal camión ¿Pingüino?", 28),
         label("Área Señal camión ¿Pingüino?", 28), 1},
        {"wrapped and centred",
         styled(words, Rect{100, 10, 180, 280}, style(22, TextAnchor::MiddleCenter, true)),
         styled(words, Rect{100, 10, 180, 280}, style(22, TextAnchor::MiddleCenter, true)), 3},
        {"centred in rectangles of other widths",
         styled("centro", Rect{0, 0, 300, 100}, style(26, TextAnchor::MiddleCenter)),
         styled("centro", Rect{211, 57, 517, 100}, style(26, TextAnchor::MiddleCenter)), 1},
        {"clipped by a mask", label("Recortado por una máscara", 30),
         styled("Recortado por una máscara", wide, style(30), Rect{63.4f, 27.6f, 170.3f, 14.2f}),
         1},
        {"tint changed", label("Color que cambia", 30),
         styled("Color que cambia", wide,
                style(30, TextAnchor::UpperLeft, false, {0.9f, 0.5f, 0.3f, 0.7f})),
         1},
    };
    for (const Case& c : cases) {
        // Drawn once: glyphs; drawn again: still glyphs, while its runs are made at the frame's
        // end; from then on: runs.
        const auto [first, glyphQuads] = counted(*text_, c.before);
        draws(*text_, c.before);
        const auto [fromRuns, runQuads] = counted(*text_, c.after);
        EXPECT_EQ(runQuads, c.quads) << c.what;
        EXPECT_GT(glyphQuads, runQuads) << c.what;
        EXPECT_EQ(largestDifference(fromRuns, glyphByGlyph(c.after)), 0) << c.what;
        EXPECT_TRUE(inkIn(fromRuns, 0, 0, kWidth, kHeight)) << c.what;
    }
    EXPECT_EQ(text_->linePages(), 1u) << "a few lines share the first page";
}

TEST_F(LineRunTest, AFrameThatDrawsWhatTheFrameBeforeDrewFollowsEveryChangeOfIt) {
    // After the frame that draws from runs, a frame of the same draws in the same order finds
    // them by the frame before's record of its draws; each step below changes what that record
    // holds, and the picture must follow.
    const auto two = [](std::string a, Rect ra, Color ka, std::string b, Rect rb) -> Drawing {
        return [=](TextRenderer& text, QuadBatch& batch) {
            text.draw(batch, ra, a, style(24, TextAnchor::MiddleCenter, false, ka));
            text.draw(batch, rb, b, style(24, TextAnchor::UpperLeft, true));
        };
    };
    const Color white{1, 1, 1, 1};
    const std::string wrapped = "una frase que ocupa dos líneas";
    struct Step {
        const char* what;
        Drawing f;
        std::size_t quads;
    };
    const std::vector<Step> steps = {
        {"the same", two("Título", {20, 20, 300, 40}, white, wrapped, {20, 100, 220, 100}), 3},
        {"the same again", two("Título", {20, 20, 300, 40}, white, wrapped, {20, 100, 220, 100}),
         3},
        {"moved, wider and tinted",
         two("Título", {301, 47, 417, 40}, {0.3f, 0.8f, 1.0f, 0.5f}, wrapped, {40, 150, 220, 100}),
         3},
        {"the other order",
         [&](TextRenderer& text, QuadBatch& batch) {
             text.draw(batch, {40, 150, 220, 100}, wrapped, style(24, TextAnchor::UpperLeft, true));
             text.draw(batch, {301, 47, 417, 40}, "Título", style(24, TextAnchor::MiddleCenter));
         },
         3},
        {"another text", two("Títulos", {20, 20, 300, 40}, white, wrapped, {20, 100, 220, 100}),
         7 + 2},
    };
    const Drawing start = steps[0].f;
    draws(*text_, start);
    draws(*text_, start);
    draws(*text_, start);
    for (const Step& step : steps) {
        const auto [got, quads] = counted(*text_, step.f);
        EXPECT_EQ(quads, step.quads) << step.what;
        EXPECT_EQ(largestDifference(got, glyphByGlyph(step.f)), 0) << step.what;
    }
}

TEST_F(LineRunTest, ARecordWhosePageWasReusedDrawsItsGlyphsNotWhatTheReuseLeftThere) {
    // One page of 64 pixels holds one of these large runs: when "bq" stays and takes the page,
    // "Hg" (drawn after it, from the frame before's record) has lost its run.
    TextRenderer tiny(kDejaVuFolder, kAtlasPageSize, 64, 64 * 64);
    const auto frame = [](std::vector<std::string> labels) -> Drawing {
        return [labels](TextRenderer& text, QuadBatch& batch) {
            TextStyle s;
            s.size = 40;
            for (std::size_t i = 0; i < labels.size(); ++i)
                text.draw(batch, Rect{20.0f + 200.0f * static_cast<float>(i), 40, 150, 60},
                          labels[i], s);
        };
    };
    // A line too wide for any page: never a run, so it holds its place among the records.
    const std::string wide = "Una línea demasiado ancha";
    draws(tiny, frame({"bq"}));
    for (int i = 0; i < 3; ++i)
        draws(tiny, frame({wide, "Hg"}));
    ASSERT_EQ(tiny.lineRuns(), 1u);
    for (int i = 0; i < 3; ++i) {
        const Drawing both = frame({"bq", "Hg"});
        EXPECT_EQ(largestDifference(draws(tiny, both), glyphByGlyph(both)), 0) << "frame " << i;
    }
    EXPECT_EQ(tiny.linePages(), 1u);
    EXPECT_EQ(tiny.lineRuns(), 1u) << "the page holds one run, the last made";
}

TEST_F(LineRunTest, OverlappingInkOfAnOpaqueTintDiffersByARoundingAtMost) {
    // A combining long stroke (U+0336) has no advance and is drawn across the letter before it:
    // where the two inks meet, the run holds the union of their coverage, which is what one drawn
    // over the other leaves in an opaque tint. (In a translucent one the glyphs drawn one by one
    // darken where they overlap; the run fades the line as one layer.)
    const Drawing f = styled("a\u0336b\u0336c\u0336 tachado", Rect{20, 20, 700, 200},
                             style(30, TextAnchor::UpperLeft, false, {0.9f, 0.6f, 0.3f, 1.0f}));
    draws(*text_, f);
    draws(*text_, f);
    const auto [fromRuns, quads] = counted(*text_, f);
    EXPECT_EQ(quads, 1u);
    EXPECT_LE(largestDifference(fromRuns, glyphByGlyph(f)), 2);
}

TEST_F(LineRunTest, TextDrawnOnceNeverGetsARunAndChangedTextDrawsItsOwnGlyphs) {
    draws(*text_, label("Solo una vez", 30));
    for (int i = 0; i < 3; ++i)
        draws(*text_, [](TextRenderer&, QuadBatch&) {});
    EXPECT_EQ(text_->lineRuns(), 0u);
    EXPECT_EQ(text_->linePages(), 0u) << "no page is made before a line needs one";

    for (int i = 0; i < 3; ++i)
        draws(*text_, label("Hola", 40));
    EXPECT_EQ(text_->lineRuns(), 1u);
    // The same place, another text: its own glyphs, not the run of the text before.
    const auto [changed, quads] = counted(*text_, label("Hole", 40));
    EXPECT_EQ(quads, 4u);
    EXPECT_EQ(largestDifference(changed, glyphByGlyph(label("Hole", 40))), 0);
}

// A screenshot draws the frame just shown again. That is no frame of its own: text shown at one
// moment only gets no run from it, and the redraw draws what the frame did, glyphs where the
// frame drew glyphs and runs where it drew runs.
TEST_F(LineRunTest, AFrameDrawnAgainForAScreenshotIsTheSameFrame) {
    TextRenderer text;
    for (const char* moment : {"Hola uno", "Hola dos", "Hola tres"}) {
        const auto shown = label(moment, 30);
        const Picture glyphs = glyphByGlyph(shown);
        EXPECT_EQ(largestDifference(draws(text, shown), glyphs), 0);
        const auto [again, quads] = counted(text, shown, true);
        EXPECT_GT(quads, 1u) << moment << ": drawn as the frame did, glyph by glyph";
        EXPECT_EQ(largestDifference(again, glyphs), 0) << moment;
    }
    EXPECT_EQ(text.lineRuns(), 0u) << "each shown at one moment only, none stayed";

    const auto hola = label("Hola mundo", 30);
    const Picture glyphs = glyphByGlyph(hola);

    // Shown in two frames in a row, it gets its run at the second frame's end: that frame drew
    // glyphs, and so does its redraw; the next frame and its redraw draw the run.
    draws(text, hola);
    draws(text, hola);
    ASSERT_EQ(text.lineRuns(), 1u);
    EXPECT_GT(counted(text, hola, true).second, 1u);
    EXPECT_EQ(counted(text, hola).second, 1u);
    const auto [redrawn, quads] = counted(text, hola, true);
    EXPECT_EQ(quads, 1u);
    EXPECT_EQ(largestDifference(redrawn, glyphs), 0);
    EXPECT_EQ(counted(text, hola).second, 1u) << "the redraw left the frame's record alone";
}

TEST_F(LineRunTest, RunsAndTheirPagesGoWhenTheTextIsNoLongerDrawn) {
    for (int i = 0; i < 3; ++i)
        draws(*text_, label("Hola", 40));
    ASSERT_EQ(text_->lineRuns(), 1u);
    ASSERT_EQ(text_->linePages(), 1u);
    EXPECT_EQ(text_->lineAtlasBytes(), std::size_t{kLinePageSize} * kLinePageSize);
    // Still measured every frame (a layout kept for its widths), no longer drawn.
    for (int i = 0; i < 400; ++i) {
        text_->layout("Hola", 40, true, -1.0f);
        text_->endFrame();
    }
    EXPECT_EQ(text_->layouts(), 1u);
    EXPECT_EQ(text_->lineRuns(), 0u);
    EXPECT_EQ(text_->linePages(), 0u);
    EXPECT_EQ(text_->lineAtlasBytes(), 0u);
    // Drawn again, it is new text: glyphs first, a run once it stays.
    const auto [again, quads] = counted(*text_, label("Hola", 40));
    EXPECT_EQ(quads, 4u);
    draws(*text_, label("Hola", 40));
    EXPECT_EQ(text_->lineRuns(), 1u);
}

TEST_F(LineRunTest, AFullLineAtlasReusesItsOldestPageAndTextStillDrawsRight) {
    // Pages of 64 pixels hold six or so short labels at size 14, and the bound allows two.
    const std::size_t bound = 2 * 64 * 64;
    TextRenderer tiny(kDejaVuFolder, kAtlasPageSize, 64, bound);
    const auto set = [](const std::vector<std::string>& labels) -> Drawing {
        return [labels](TextRenderer& text, QuadBatch& batch) {
            TextStyle s;
            s.size = 14;
            for (std::size_t i = 0; i < labels.size(); ++i)
                text.draw(batch,
                          Rect{10.0f + 130.0f * static_cast<float>(i % 6),
                               10.0f + 20.0f * static_cast<float>(i / 6), 120, 20},
                          labels[i], s);
        };
    };
    const Drawing first =
        set({"uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve", "diez",
             "once", "doce", "trece", "catorce", "quince", "dieciséis", "diecisiete", "dieciocho"});
    const Drawing second = set({"rojo", "verde", "azul", "negro", "blanco", "gris", "rosa",
                                "marrón", "violeta", "naranja", "celeste", "dorado"});
    // Wider than any page the bound allows: it keeps its glyphs.
    const Drawing wide = set({"Apunta la cámara a la ficha impresa"});
    const Picture firstWant = glyphByGlyph(first);
    const Picture secondWant = glyphByGlyph(second);
    const Picture wideWant = glyphByGlyph(wide);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(largestDifference(draws(tiny, first), firstWant), 0) << "frame " << i;
    const std::size_t full = tiny.lineRuns();
    EXPECT_GT(full, 4u);
    EXPECT_LT(full, 18u) << "the pages drawn from in a frame are full; the rest keep glyphs";
    EXPECT_EQ(tiny.linePages(), 2u);
    EXPECT_LE(tiny.lineAtlasBytes(), bound);
    // Other text takes the pages over once they are not drawn from...
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(largestDifference(draws(tiny, second), secondWant), 0) << "frame " << i;
    EXPECT_GT(tiny.lineRuns(), 4u);
    // ...so the first text's runs are gone, and it draws right on the way to new ones.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(largestDifference(draws(tiny, first), firstWant), 0) << "again, frame " << i;
    EXPECT_LE(tiny.lineAtlasBytes(), bound);
    const std::size_t runs = tiny.lineRuns();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(largestDifference(draws(tiny, wide), wideWant), 0) << "wide, frame " << i;
    EXPECT_EQ(tiny.lineRuns(), runs) << "the wide line has no run";
}

} // namespace
} // namespace aula::test
