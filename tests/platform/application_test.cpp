// Application services: quitting and opening a web address, as lines and as calls to the host.
#include "platform/core/transcript.h"
#include "platform/services/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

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
    Application app_{transcript_};
};

// The address goes to the browser as it is: not checked, trimmed or encoded.
TEST_F(ApplicationTest, AnAddressIsWrittenAndHandedOnUnchanged) {
    RecordingHost host;
    app_.setHost(&host);
    app_.openUrl("https://example.org/aula?x=1&y=dos tres");
    app_.openUrl("");
    app_.openUrl("no es una dirección");
    EXPECT_THAT(lines(), ElementsAre("app open-url https://example.org/aula?x=1&y=dos tres",
                                     "app open-url", "app open-url no es una dirección"));
    EXPECT_THAT(host.calls, ElementsAre("open https://example.org/aula?x=1&y=dos tres", "open ",
                                        "open no es una dirección"));
    EXPECT_FALSE(app_.quitRequested()) << "opening an address does not end the app";
}

TEST_F(ApplicationTest, QuitIsWrittenRememberedAndPassedToTheHost) {
    EXPECT_FALSE(app_.quitRequested());
    app_.quit(); // no host yet: the request is still remembered
    EXPECT_TRUE(app_.quitRequested());
    RecordingHost host;
    app_.setHost(&host);
    app_.quit();
    EXPECT_THAT(lines(), ElementsAre("app quit", "app quit"));
    EXPECT_THAT(host.calls, ElementsAre("quit"));
}

} // namespace
} // namespace aula::test
