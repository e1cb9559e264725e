// The `key NAME` scenario command: it presses the key for one frame it runs, and refuses what is
// not a key with the names there are.
#include "app/scenario.h"
#include "platform/services/application.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::HasSubstr;

class ScenarioKeysTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Portada", "Actividad01b"});
        assets_.write("scenes/Portada.json", R"({"objects": []})");
        // Neither scene has objects, so what the key does in the test comes from the app and not
        // from a component.
        assets_.write("scenes/Actividad01b.json", R"({"objects": []})");
        start();
    }
    // Each call makes a new runner over the same engine, so what one script leaves in the engine
    // is still there for the next.
    int run(const std::string& script) {
        out_.str("");
        ScenarioRunner runner(*runtime_, out_);
        return runner.runText("teclas", script, assets_.root());
    }
    std::ostringstream out_;
};

TEST_F(ScenarioKeysTest, KeyBackGoesToTheCoverAndQuitsThere) {
    // The first press leaves the scene in place during its own frame; the cover loads in the frame
    // run after it. On the cover the same key asks to quit within its own frame, so no `frames` is
    // needed before the last line.
    ASSERT_EQ(run(R"(open Actividad01b
key back
expect key back
expect-scene Actividad01b
frames 1
expect scene load Portada
expect-scene Portada
key back
expect app quit
)"),
              0)
        << out_.str();
}

TEST_F(ScenarioKeysTest, WhatIsNotAKeyIsRefusedWithTheKeysThereAre) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"key", "teclas:1: key: usage: key NAME"},
        {"key back back", "teclas:1: key: usage: key NAME"},
        {"key escape", "teclas:1: key: no key named \"escape\"; the keys are back"},
        {"key Back", "no key named \"Back\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string(c.line) + "\n"), 1) << c.line;
        EXPECT_THAT(out_.str(), HasSubstr(c.error)) << c.line;
    }
    // Checked once after all the cases, since they share one engine. It matters most for "key back
    // back", which starts with a valid name and must still press nothing.
    EXPECT_FALSE(engine().service<Application>().quitRequested());
}

} // namespace
} // namespace aula::test
