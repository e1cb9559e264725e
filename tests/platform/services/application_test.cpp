// Application services: quitting and opening a web address, as lines and as calls to the host.
#include "platform/core/transcript.h"
#include "platform/services/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingHost : public AppHost {
public:
    void quit() override { calls.push_back("quit"); }
    void openUrl(const std::string& url) override { calls.push_back("open " + url); }
    std::vector<std::string> calls;
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() { transcript_.setRecording(true); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& l : transcript_.lines())
            out.push_back(l.body);
        return out;
    }
    Transcript transcript_;
    // The fallback is watched through a pointer: the service owns it.
    std::unique_ptr<RecordingHost> fallbackOwned_ = std::make_unique<RecordingHost>();
    RecordingHost& fallback_ = *fallbackOwned_;
    Application app_{transcript_, std::move(fallbackOwned_)};
};

// The address goes to the browser as it is: not checked, trimmed or encoded.
TEST_F(ApplicationTest, AnAddressIsWrittenAndHandedOnUnchanged) {
    RecordingHost host;
    app_.setHost(host);
    app_.openUrl("https://example.org/aula?x=1&y=dos tres");
    app_.openUrl("");
    app_.openUrl("no es una dirección");
    EXPECT_THAT(lines(), ElementsAre("app open-url https://example.org/aula?x=1&y=dos tres",
                                     "app open-url", "app open-url no es una dirección"));
    EXPECT_THAT(host.calls, ElementsAre("open https://example.org/aula?x=1&y=dos tres", "open ",
                                        "open no es una dirección"));
    EXPECT_THAT(fallback_.calls, IsEmpty());
    EXPECT_FALSE(app_.quitRequested()) << "opening an address does not end the app";
}

TEST_F(ApplicationTest, QuitIsWrittenRememberedAndPassedToTheHost) {
    EXPECT_FALSE(app_.quitRequested());
    app_.quit(); // the fallback has it: the request is still remembered
    EXPECT_TRUE(app_.quitRequested());
    RecordingHost host;
    app_.setHost(host);
    app_.quit();
    EXPECT_THAT(lines(), ElementsAre("app quit", "app quit"));
    EXPECT_THAT(fallback_.calls, ElementsAre("quit"));
    EXPECT_THAT(host.calls, ElementsAre("quit"));
}

// A backend's host takes over from the one before and puts it back when it goes, as the desktop
// host does; hosts set one over another come off in the reverse order.
TEST_F(ApplicationTest, SettingAHostReturnsTheOneItTookOverFrom) {
    EXPECT_EQ(&app_.host(), &fallback_);
    RecordingHost outer;
    RecordingHost inner;
    EXPECT_EQ(&app_.setHost(outer), &fallback_);
    EXPECT_EQ(&app_.setHost(inner), &outer);
    app_.openUrl("a");
    EXPECT_EQ(&app_.setHost(outer), &inner);
    app_.openUrl("b");
    EXPECT_EQ(&app_.setHost(fallback_), &outer);
    app_.openUrl("c");
    EXPECT_THAT(inner.calls, ElementsAre("open a"));
    EXPECT_THAT(outer.calls, ElementsAre("open b"));
    EXPECT_THAT(fallback_.calls, ElementsAre("open c"));
}

TEST(ApplicationHostTest, ANullFallbackIsRefused) {
    Transcript transcript;
    EXPECT_THROW(Application(transcript, nullptr), std::invalid_argument);
}

} // namespace
} // namespace aula::test
