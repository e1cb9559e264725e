// The engine core on its own: services by type, the systems' steps in the order they were added,
// the screen holder that pauses the app, and the order things go when the engine does.
#include "platform/core/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace aula {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Journal = std::vector<std::string>;

// A system that writes each step it is called for, under its name.
class Recorder : public System {
public:
    Recorder(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    ~Recorder() override { journal_.push_back(name_ + " gone"); }
    bool switchScene(Engine&) override { return note("switch"), false; }
    void input(Engine&) override { note("input"); }
    void fixedStep(Engine&) override { note("fixed"); }
    void frameStep(Engine&) override { note("update"); }
    void guiPasses(Engine&) override { note("gui"); }
    void endOfTick(Engine&) override { note("end"); }
    void heldTick(Engine&) override { note("held"); }
    void engineEnding(Engine&) override { note("ending"); }

private:
    void note(const char* step) { journal_.push_back(name_ + " " + step); }
    std::string name_;
    Journal& journal_;
};

struct First : Recorder {
    using Recorder::Recorder;
};
struct Second : Recorder {
    using Recorder::Recorder;
};
// A service that takes no part in the tick.
struct Plain {
    int value = 0;
};
struct NeverAdded {};

// Holds the screen from the real time it is asked to until `until`.
class Holder : public System {
public:
    void realTimeMoved(double realTime) override { now = realTime; }
    bool holdsScreen() const override { return now < until; }
    double holdEndsAt() const override { return until; }
    double now = 0.0;
    double until = -1.0;
};

class EngineCoreTest : public ::testing::Test {
protected:
    TypeRegistry types;
    Journal journal;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(types, EngineOptions{false});
};

TEST_F(EngineCoreTest, AServiceIsFoundByItsTypeAndAMissingOneIsNamed) {
    engine->addService(std::make_unique<Plain>()).value = 7;
    EXPECT_EQ(engine->service<Plain>().value, 7);
    EXPECT_EQ(engine->findService<NeverAdded>(), nullptr);
    try {
        engine->service<NeverAdded>();
        FAIL() << "a service never added was found";
    } catch (const MissingService& e) {
        EXPECT_THAT(e.what(), HasSubstr("Engine.service: no "));
        EXPECT_THAT(e.what(), HasSubstr("NeverAdded was added to the engine"));
    }
}

TEST_F(EngineCoreTest, EachStepCallsTheSystemsInTheOrderTheyWereAdded) {
    engine->addService(std::make_unique<First>("first", journal));
    engine->addService(std::make_unique<Plain>());
    engine->addService(std::make_unique<Second>("second", journal));
    engine->tick(0.02);
    EXPECT_THAT(journal, ElementsAre("first switch", "second switch", "first input", "second input",
                                     "first fixed", "second fixed", "first update", "second update",
                                     "first gui", "second gui", "first end", "second end"));
}

TEST_F(EngineCoreTest, AReplacedServiceGoesAndItsReplacementTakesItsPlaceInTheTick) {
    engine->addService(std::make_unique<First>("first", journal));
    engine->addService(std::make_unique<Second>("second", journal));
    engine->addService(std::make_unique<First>("replacement", journal));
    EXPECT_THAT(journal, ElementsAre("first gone"));
    journal.clear();
    engine->tick(0.0);
    EXPECT_THAT(journal,
                ElementsAre("replacement switch", "second switch", "replacement input",
                            "second input", "replacement update", "second update",
                            "replacement gui", "second gui", "replacement end", "second end"));
}

TEST_F(EngineCoreTest, WhenTheEngineGoesEverySystemLetsGoFirstThenServicesGoNewestFirst) {
    engine->addService(std::make_unique<First>("first", journal));
    engine->addService(std::make_unique<Second>("second", journal));
    engine.reset();
    EXPECT_THAT(journal, ElementsAre("first ending", "second ending", "second gone", "first gone"));
}

TEST_F(EngineCoreTest, AHeldScreenSkipsTheStepsAndStopsTheGameClockUntilItEnds) {
    Holder& holder = engine->addService(std::make_unique<Holder>());
    engine->addService(std::make_unique<First>("app", journal));
    engine->tick(0.5);
    holder.until = 1.25; // held from 0.5 of real time to 1.25
    journal.clear();
    engine->tick(0.5); // real time 1.0: held throughout
    EXPECT_THAT(journal, ElementsAre("app held", "app end"));
    EXPECT_DOUBLE_EQ(engine->time().time, 0.5);
    journal.clear();
    engine->tick(0.5); // real time 1.5: the hold ends a quarter of a second in
    EXPECT_DOUBLE_EQ(engine->time().realTime, 1.5);
    EXPECT_DOUBLE_EQ(engine->time().time, 0.75);
    EXPECT_EQ(journal.front(), "app switch");
}

} // namespace
} // namespace aula
