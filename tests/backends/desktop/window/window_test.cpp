// The window's size as the command line gives it.
#include "backends/desktop/window/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula {
namespace {

using ::testing::HasSubstr;

TEST(WindowSizeTest, ReadsWidthByHeightAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        bool ok;
        WindowSize want;
    };
    // Both ends of the accepted range are pinned: 16384 passes and 16385 fails, while 0 fails for
    // either side. The 20-digit width doesn't fit in 64 bits, so it must be refused rather than
    // wrapped to some smaller number. Refused rows leave the wanted size empty because it is not
    // read.
    const Case cases[] = {
        {"800x480", true, {800, 480}},
        {"480x800", true, {480, 800}},
        {"1x1", true, {1, 1}},
        {"16384x16384", true, {16384, 16384}},
        {"16385x480", false, {}},
        {"0x480", false, {}},
        {"800x0", false, {}},
        {"-800x480", false, {}},
        {"+800x480", false, {}},
        {"800X480", false, {}},
        {"800 x 480", false, {}},
        {"800x", false, {}},
        {"x480", false, {}},
        {"800x480x2", false, {}},
        {"8e2x480", false, {}},
        {"", false, {}},
        {"99999999999999999999x480", false, {}},
    };
    for (const Case& c : cases) {
        const Result<WindowSize> got = parseWindowSize(c.text);
        EXPECT_EQ(got.ok(), c.ok) << c.text;
        // The value is read only from a success, so a wrong verdict fails the check above and the
        // remaining rows still run.
        if (c.ok && got) {
            EXPECT_EQ(got.value(), c.want) << c.text;
        } else if (!got) {
            EXPECT_THAT(got.message(), HasSubstr("expected WIDTHxHEIGHT")) << c.text;
            EXPECT_THAT(got.message(), HasSubstr("\"" + std::string(c.text) + "\"")) << c.text;
        }
    }
}

} // namespace
} // namespace aula
