// The scenario runner's tracker command: `track OBJECT STATUS` queues a status that the next frame
// delivers, and refuses what it cannot report.
#include "app/scenario.h"
#include "platform/services/tracking.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ScenarioTrackingTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }
    // Rebuilds the one-scene project and starts a runner on it. The scene holds one object with an
    // ImageTarget and one, P, without, so a status can be refused for lack of a target as well as
    // for an unknown name.
    void fresh() {
        assets_.build({"Escaneo"});
        assets_.write("scenes/Escaneo.json", R"({"objects": [
            {"id": "objetivo", "name": "Objetivo", "components": [
                {"type": "ImageTarget", "fields": {"targetName": "ficha"}}]},
            {"id": "p", "name": "P", "components": [{"type": "Probe"}]}
        ]})");
        startRunner();
    }
    std::vector<std::string> tracks() {
        std::vector<std::string> out;
        // Searching with rfind from position 0 tests only the start of the body, and the space in
        // the prefix keeps out longer words that begin with track. Lines stay in transcript order,
        // which the ElementsAre check relies on.
        for (const auto& l : runtime_->engine->transcript().lines())
            if (l.body.rfind("track ", 0) == 0)
                out.push_back(l.body);
        return out;
    }
};

TEST_F(ScenarioTrackingTest, TrackQueuesAStatusThatTheNextFrameDeliversAndRecords) {
    ASSERT_EQ(run("open Escaneo\ntrack Objetivo 3\ntrack Objetivo 0\n"), 0) << out_.str();
    EXPECT_THAT(tracks(), IsEmpty()) << "no frame ran yet";
    EXPECT_EQ(runtime_->engine->time().frameCount, 0u);
    // This script has no open: it goes on with the scene and the two statuses the first run left
    // queued. One frame delivers both in order. A record gives the previous status, then the new
    // one, so 3 followed by 0 reads "0 3" and "3 0", and the later 4 reads "0 4".
    ASSERT_EQ(run("frames 1\nexpect track Objetivo 0 3\nexpect track Objetivo 3 0\n"
                  "track Objetivo 4\nframes 1\nexpect track Objetivo 0 4\n"),
              0)
        << out_.str();
    EXPECT_THAT(tracks(),
                ElementsAre("track Objetivo 0 3", "track Objetivo 3 0", "track Objetivo 0 4"));
}

TEST_F(ScenarioTrackingTest, ALineThatCannotReportStopsTheRunSayingWhy) {
    const std::string statuses =
        "expected a tracking status from 0 to 4 (0 no pose, 1 limited, 2 detected, 3 tracked, 4 "
        "extended tracking), found ";
    const std::pair<std::string, std::string> cases[] = {
        {"track Objetivo", "track: usage: track OBJECT STATUS"},
        {"track Objetivo 3 4", "track: usage: track OBJECT STATUS"},
        {"track Nadie 3", "track: no active object named \"Nadie\" in scene \"Escaneo\""},
        {"track P 3", "track: object \"P\" has no ImageTarget"},
        {"track Objetivo 5", "track: " + statuses + "\"5\""},
        {"track Objetivo -1", "track: " + statuses + "\"-1\""},
        {"track Objetivo tracked", "track: " + statuses + "\"tracked\""},
        {"track Objetivo 2.5", "track: " + statuses + "\"2.5\""},
    };
    for (const auto& [line, message] : cases) {
        fresh();
        EXPECT_EQ(run("open Escaneo\n" + line + "\nframes 1\n"), 1) << line;
        EXPECT_THAT(out_.str(), HasSubstr("prueba:2: " + message)) << line;
        EXPECT_EQ(runtime_->engine->time().frameCount, 0u) << line << ": the run went on";
        // No frame ran that could have emptied the queue, so zero pending means the refused line
        // queued nothing.
        EXPECT_EQ(runtime_->engine->service<Tracking>().pending(), 0u) << line;
    }
}

} // namespace
} // namespace aula::test
