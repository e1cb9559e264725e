// A scenario runner over a runtime of its own on a temporary asset folder, for the tests of the
// scenario commands: the test writes its build list and scenes into `assets_`, then starts the
// runner (again per case, for tables), runs script text and reads what happened.
#pragma once

#include "app/runtime.h"
#include "app/scenario.h"
#include "support/probe.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace aula::test {

class ScenarioFixture : public ::testing::Test {
protected:
    // A new runtime and runner over the asset folder as it is now, with an empty journal and
    // output.
    void startRunner(void (*registerTypes)(TypeRegistry&) = &registerTestTypes) {
        runner_.reset();
        runtime_.reset();
        out_.str("");
        journal().clear();
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, registerTypes);
        ASSERT_TRUE(runtime_->loadBuild().ok());
        runner_ = std::make_unique<ScenarioRunner>(*runtime_, out_);
    }

    int run(const std::string& text) { return runner_->runText("prueba", text, assets_.root()); }
    Engine& engine() { return *runtime_->engine; }

    // The transcript lines that contain `text`.
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            if (l.body.find(text) != std::string::npos)
                out.push_back(l.body);
        return out;
    }

    // What the probes were asked to do, without their own wake-up and start.
    std::vector<std::string> acts() {
        std::vector<std::string> out;
        for (const std::string& j : journal())
            if (j.rfind("awake ", 0) != 0 && j.rfind("start ", 0) != 0)
                out.push_back(j);
        return out;
    }

    TempAssets assets_;
    std::unique_ptr<Runtime> runtime_;
    std::ostringstream out_;
    std::unique_ptr<ScenarioRunner> runner_;
};

} // namespace aula::test
