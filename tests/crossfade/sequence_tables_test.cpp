// The seven declared tables against the rule they are built by, and against each other: rebuilt
// from the rule row by row, the short members as the first rows of the long short table, every
// table as the first rows of the longest one but for its "also" entries, and the counts, ranges
// and start-up exceptions each member has.
#include "crossfade/cambiar_imagen.h"
#include "crossfade_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aula::test {
namespace {

using crossfade::Forced;
using crossfade::Rule;
using crossfade::Window;

// Which "also" entries the rule gives a member.
enum class AlsoRule {
    None,
    // CambiarImagen03b: window 33, the fade-out of picture 17, also clears picture 18.
    Window33ClearsPicture18,
    // CambiarImagen03c: window 1 and the fade-out of every picture K from 2 to N - 1 clear K + 1.
    EveryFadeOutClearsTheNext,
};

// The construction rule, written out independently of the declared data. Window 1 fades picture 1
// out over [0, 1); then each picture K from 2 to N has its fade-in (number 2K - 2) and, but for the
// last picture, its fade-out (number 2K - 1) one unit later. Fade-ins begin at 1.5K - 2.5 for
// K <= 6 and at 1.5K - 3.5 from K = 7 on. Each window is one unit wide and its constant is its
// lower bound.
std::vector<Window> fromRule(std::size_t n, AlsoRule also) {
    std::vector<Window> rows;
    auto add = [&rows](float lo, std::size_t picture, Rule rule) {
        Window w;
        w.number = static_cast<int>(rows.size()) + 1;
        w.lo = lo;
        w.hi = lo + 1.0f;
        w.picture = static_cast<int>(picture);
        w.alpha = {rule, lo};
        rows.push_back(w);
        return &rows.back();
    };
    auto clear = [](Window* w, std::size_t picture) {
        w->forced[w->forcedCount++] = Forced{static_cast<int>(picture), 0.0f};
    };
    Window* first = add(0.0f, 1, Rule::FadeOut);
    if (also == AlsoRule::EveryFadeOutClearsTheNext)
        clear(first, 2);
    for (std::size_t k = 2; k <= n; ++k) {
        const float K = static_cast<float>(k);
        const float lo = k <= 6 ? 1.5f * K - 2.5f : 1.5f * K - 3.5f;
        add(lo, k, Rule::FadeIn);
        if (k == n)
            break;
        Window* out = add(lo + 1.0f, k, Rule::FadeOut);
        if (also == AlsoRule::EveryFadeOutClearsTheNext)
            clear(out, k + 1);
        if (also == AlsoRule::Window33ClearsPicture18 && out->number == 33)
            clear(out, 18);
    }
    return rows;
}

std::string describe(const Window& w) {
    std::string s = "#" + std::to_string(w.number) + " [" + formatFloat(w.lo) + ", " +
                    formatFloat(w.hi) + ") imag" + std::to_string(w.picture) + " ";
    switch (w.alpha.rule) {
    case Rule::FadeIn:
        s += "v - " + formatFloat(w.alpha.a);
        break;
    case Rule::FadeOut:
        s += "1 - (v - " + formatFloat(w.alpha.a) + ")";
        break;
    case Rule::Constant:
        s += formatFloat(w.alpha.a);
        break;
    }
    for (const Forced& f : w.also())
        s += ", imag" + std::to_string(f.picture) + " <- " + formatFloat(f.alpha);
    return s;
}

std::vector<std::string> describeAll(std::span<const Window> rows) {
    std::vector<std::string> out;
    for (const Window& w : rows)
        out.push_back(describe(w));
    return out;
}

struct MemberRule {
    const char* member;
    std::size_t pictures;
    std::size_t windows;
    float coveredTo;
    AlsoRule also;
    std::vector<int> keepsSceneAlpha;
};

const MemberRule kRules[] = {
    {"CambiarImagen01b", 8, 14, 9.5f, AlsoRule::None, {}},
    {"CambiarImagen01c", 6, 10, 7.5f, AlsoRule::None, {}},
    {"CambiarImagen01d", 5, 8, 6.0f, AlsoRule::None, {}},
    {"CambiarImagen04", 4, 6, 4.5f, AlsoRule::None, {}},
    {"CambiarImagen03", 19, 36, 26.0f, AlsoRule::None, {12}},
    {"CambiarImagen03b", 18, 34, 24.5f, AlsoRule::Window33ClearsPicture18, {12}},
    {"CambiarImagen03c", 30, 58, 42.5f, AlsoRule::EveryFadeOutClearsTheNext, {12, 22}},
};

TEST(SequenceTables, EveryDeclaredTableIsTheRuleRowByRow) {
    for (const MemberRule& r : kRules) {
        const MemberInfo& m = member(r.member);
        const std::vector<Window> rule = fromRule(r.pictures, r.also);
        const std::vector<std::string> want = describeAll(rule);
        const std::vector<std::string> have = describeAll(m.sequence.windows);
        ASSERT_EQ(have.size(), want.size()) << r.member;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(have[i], want[i]) << r.member << ", row " << i + 1;
        // The text compares the floats in their shortest form; these compare every bit.
        for (std::size_t i = 0; i < rule.size(); ++i) {
            const Window& d = m.sequence.windows[i];
            EXPECT_TRUE(d.lo == rule[i].lo && d.hi == rule[i].hi && d.alpha == rule[i].alpha)
                << r.member << ", row " << i + 1;
        }
    }
}

TEST(SequenceTables, EachMemberHasItsCountsRangeAndStartUpExceptions) {
    for (const MemberRule& r : kRules) {
        const crossfade::Sequence& s = member(r.member).sequence;
        EXPECT_EQ(s.member, r.member);
        EXPECT_EQ(s.pictures, r.pictures) << r.member;
        EXPECT_EQ(s.windows.size(), r.windows) << r.member;
        EXPECT_EQ(s.coveredTo(), r.coveredTo) << r.member;
        EXPECT_EQ(std::vector<int>(s.keepSceneAlpha.begin(), s.keepSceneAlpha.end()),
                  r.keepsSceneAlpha)
            << r.member;
        EXPECT_TRUE(crossfade::wellFormed(s, r.pictures)) << r.member;
        // Picture 1 only fades out and the last picture only fades in.
        EXPECT_EQ(s.windows.front().alpha.rule, Rule::FadeOut) << r.member;
        EXPECT_EQ(s.windows.back().alpha.rule, Rule::FadeIn) << r.member;
        EXPECT_EQ(static_cast<std::size_t>(s.windows.back().picture), r.pictures) << r.member;
    }
}

// Each table is declared on its own, so these comparisons can fail: a row mistyped in one member
// shows up against the others.
TEST(SequenceTables, TheShortMembersAreTheFirstRowsOfTheLongShortTable) {
    const std::vector<std::string> longest = describeAll(CambiarImagen01b::kSequence.windows);
    for (const char* name : {"CambiarImagen01c", "CambiarImagen01d", "CambiarImagen04"}) {
        const std::vector<std::string> rows = describeAll(member(name).sequence.windows);
        ASSERT_LT(rows.size(), longest.size()) << name;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], longest[i]) << name << ", row " << i + 1;
    }
}

TEST(SequenceTables, EveryTableIsTheFirstRowsOfTheLongestButForItsAlsoEntries) {
    auto plain = [](std::span<const Window> rows) {
        std::vector<std::string> out;
        for (Window w : rows) {
            w.forcedCount = 0;
            out.push_back(describe(w));
        }
        return out;
    };
    const std::vector<std::string> longest = plain(CambiarImagen03c::kSequence.windows);
    for (const MemberInfo& m : members()) {
        const std::vector<std::string> rows = plain(m.sequence.windows);
        ASSERT_LE(rows.size(), longest.size()) << m.name;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], longest[i]) << m.name << ", row " << i + 1;
    }
    // The also entries that set the members apart.
    auto entries = [](const crossfade::Sequence& s) {
        std::vector<std::string> out;
        for (const Window& w : s.windows)
            if (!w.also().empty())
                out.push_back(describe(w));
        return out;
    };
    EXPECT_TRUE(entries(CambiarImagen03::kSequence).empty());
    EXPECT_EQ(entries(CambiarImagen03b::kSequence),
              std::vector<std::string>{"#33 [23, 24) imag17 1 - (v - 23), imag18 <- 0"});
    EXPECT_EQ(entries(CambiarImagen03c::kSequence).size(), 29u);
    for (const char* name :
         {"CambiarImagen01b", "CambiarImagen01c", "CambiarImagen01d", "CambiarImagen04"})
        EXPECT_TRUE(entries(member(name).sequence).empty()) << name;
}

// The places where the tables leave the plain rhythm, spelled out as the rows read.
TEST(SequenceTables, PictureSevenBreaksTheStepAndWindowTwelveComesAfterEleven) {
    const auto& w = CambiarImagen03c::kSequence.windows;
    EXPECT_EQ(describe(w[9]), "#10 [6.5, 7.5) imag6 v - 6.5");
    EXPECT_EQ(describe(w[10]), "#11 [7.5, 8.5) imag6 1 - (v - 7.5), imag7 <- 0");
    EXPECT_EQ(describe(w[11]), "#12 [7, 8) imag7 v - 7");
    EXPECT_EQ(describe(w[13]), "#14 [8.5, 9.5) imag8 v - 8.5");
    EXPECT_EQ(describe(w[33]), "#34 [23.5, 24.5) imag18 v - 23.5");
    EXPECT_EQ(describe(w[35]), "#36 [25, 26) imag19 v - 25");
    EXPECT_EQ(describe(w[57]), "#58 [41.5, 42.5) imag30 v - 41.5");
}

TEST(SequenceTables, AWellFormedTableNamesOnlyItsOwnPicturesInOrder) {
    static constexpr Window good[] = {
        crossfade::window(1, 0.0f, 1.0f, 1, crossfade::fadeOut(0.0f), {crossfade::force(2, 0)}),
        crossfade::window(2, 0.5f, 1.5f, 2, crossfade::fadeIn(0.5f)),
    };
    static constexpr Window misnumbered[] = {
        crossfade::window(1, 0.0f, 1.0f, 1, crossfade::fadeOut(0.0f)),
        crossfade::window(3, 0.5f, 1.5f, 2, crossfade::fadeIn(0.5f)),
    };
    static constexpr Window empty[] = {
        crossfade::window(1, 1.0f, 1.0f, 1, crossfade::fadeOut(1.0f)),
    };
    static constexpr int keepThree[] = {3};
    EXPECT_TRUE(crossfade::wellFormed({"a", 2, good, {}}, 2));
    EXPECT_FALSE(crossfade::wellFormed({"a", 2, good, {}}, 3)) << "the count differs";
    EXPECT_FALSE(crossfade::wellFormed({"a", 1, good, {}}, 1)) << "forces a picture it lacks";
    EXPECT_FALSE(crossfade::wellFormed({"a", 2, misnumbered, {}}, 2));
    EXPECT_FALSE(crossfade::wellFormed({"a", 2, empty, {}}, 2)) << "lo must be below hi";
    EXPECT_FALSE(crossfade::wellFormed({"a", 2, good, keepThree}, 2));
}

} // namespace
} // namespace aula::test
