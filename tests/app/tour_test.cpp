// The tour (tests/scenarios/tour.scenario) is the one walk through every scene of the build with a
// screenshot of each: a scene that joins the build without a stop there would go unseen in the
// contact sheet. A scene counts as visited when the tour opens it or expects it and takes a
// screenshot before it moves to another scene.
#include "app/scenario.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace aula::test {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The scenes of `build`, in its order, that `tour` never shows in a screenshot.
std::vector<std::string> scenesLeftOut(const std::vector<std::string>& build,
                                       const std::string& tour) {
    std::set<std::string> shown;
    std::string current;
    for (const std::string& line : scenarioLines(tour)) {
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0].starts_with("#"))
            continue;
        if ((w[0] == "open" || w[0] == "expect-scene") && w.size() == 2)
            current = w[1];
        else if (w[0] == "screenshot" && !current.empty())
            shown.insert(current);
    }
    std::vector<std::string> out;
    for (const std::string& scene : build)
        if (!shown.contains(scene))
            out.push_back(scene);
    return out;
}

struct TourCase {
    const char* name;
    const char* tour;
    std::vector<std::string> leftOut;
};

void PrintTo(const TourCase& c, std::ostream* os) {
    *os << c.name;
}

class TourRuleTest : public ::testing::TestWithParam<TourCase> {};

TEST_P(TourRuleTest, ASceneCountsOnlyWithAScreenshotTakenWhileItIsTheScene) {
    EXPECT_EQ(scenesLeftOut({"Portada", "Actividad01a", "Actividad01b"}, GetParam().tour),
              GetParam().leftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Tours, TourRuleTest,
    ::testing::Values(
        TourCase{"EveryOneShown",
                 "open Portada\nscreenshot a\nclick B\nexpect-scene Actividad01a\nscreenshot b\n"
                 "track Objetivo 2\nexpect-scene Actividad01b\nscreenshot c\n",
                 {}},
        TourCase{"ReachedButNotShown",
                 "open Portada\nscreenshot a\nexpect-scene Actividad01a\nexpect-scene "
                 "Actividad01b\nscreenshot c\n",
                 {"Actividad01a"}},
        TourCase{"NamedOnlyInACommentOrAnotherCommand",
                 "open Portada\nscreenshot a\n# open Actividad01a\nload Actividad01b\n"
                 "screenshot b\n",
                 {"Actividad01a", "Actividad01b"}},
        TourCase{"AScreenshotBeforeAnySceneCountsForNone",
                 "screenshot a\n",
                 {"Portada", "Actividad01a", "Actividad01b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tour, VisitsEverySceneOfTheBuildWithAScreenshot) {
    const std::filesystem::path root(AULA_SOURCE_DIR);
    const nlohmann::json build = nlohmann::json::parse(readText(root / "assets/build.json"));
    const std::vector<std::string> scenes = build.at("scenes").get<std::vector<std::string>>();
    ASSERT_FALSE(scenes.empty());
    const std::string tour = readText(root / "tests/scenarios/tour.scenario");
    ASSERT_FALSE(tour.empty()) << "tests/scenarios/tour.scenario cannot be read";
    EXPECT_THAT(scenesLeftOut(scenes, tour), ::testing::IsEmpty())
        << "these scenes of assets/build.json have no stop with a screenshot in "
           "tests/scenarios/tour.scenario";
}

} // namespace
} // namespace aula::test
