// Device utilities: vibration handed to the backend and always recorded, and the connectivity
// check with its rule over the system's interfaces and the answer a scenario can fix.
#include "platform/core/transcript.h"
#include "platform/services/device.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using Family = InterfaceAddress::Family;

// Keeps the durations it is given in order instead of moving any hardware, so a test can tell
// which of two hosts a vibration reached and which ones were held back.
struct RecordingHost : DeviceHost {
    void vibrate(std::int64_t ms) override { calls.push_back(ms); }
    std::vector<std::int64_t> calls;
};

// Drops whatever else a transcript line carries and keeps its text, so that expectations need not
// state it.
std::vector<std::string> bodies(const Transcript& t) {
    std::vector<std::string> out;
    for (const auto& l : t.lines())
        out.push_back(l.body);
    return out;
}

TEST(DeviceTest, VibrationIsRecordedAlwaysAndHandedOnWhenItLastsAtAll) {
    Transcript transcript;
    transcript.setRecording(true);
    auto fallbackOwned = std::make_unique<RecordingHost>();
    // The reference has to be taken before the move on the next line, because `fallbackOwned` is
    // null afterwards. The object itself stays where it is, so the test can still read its calls
    // once the device owns it.
    RecordingHost& fallback = *fallbackOwned;
    Device device(transcript, std::move(fallbackOwned));
    device.vibrate(1000); // the fallback has it until a backend's host is set
    RecordingHost host;
    device.setHost(host);
    device.vibrate(1000);
    device.vibrate(0);
    device.vibrate(-5);
    // Of the four calls, the first goes to the fallback and the second to `host`. The ones with 0
    // and -5 reach neither, since handing on needs a duration above zero, yet all four appear in
    // the transcript below.
    EXPECT_THAT(fallback.calls, ElementsAre(1000));
    EXPECT_THAT(host.calls, ElementsAre(1000));
    EXPECT_THAT(bodies(transcript), ElementsAre("device vibrate 1000", "device vibrate 1000",
                                                "device vibrate 0", "device vibrate -5"));
}

// A backend's host takes over from the one before and puts it back when it goes, as the desktop
// host does.
TEST(DeviceTest, SettingAHostReturnsTheOneItTookOverFrom) {
    Transcript transcript;
    auto fallbackOwned = std::make_unique<RecordingHost>();
    RecordingHost& fallback = *fallbackOwned;
    Device device(transcript, std::move(fallbackOwned));
    EXPECT_EQ(&device.host(), &fallback);
    RecordingHost host;
    // Addresses are compared because the two hosts are of the same type. The returned reference is
    // what a caller keeps in order to restore the earlier host, as the second `setHost` does here:
    // 20 then lands in `host` and 30 in `fallback`.
    EXPECT_EQ(&device.setHost(host), &fallback);
    device.vibrate(20);
    EXPECT_EQ(&device.setHost(fallback), &host);
    device.vibrate(30);
    EXPECT_THAT(host.calls, ElementsAre(20));
    EXPECT_THAT(fallback.calls, ElementsAre(30));
}

TEST(DeviceTest, ANullFallbackIsRefused) {
    Transcript transcript;
    // The constructor itself throws, so no device can come into being without a host to hand
    // vibrations to.
    EXPECT_THROW(Device(transcript, nullptr), std::invalid_argument);
}

TEST(DeviceTest, TheOnlineAnswerCanBeFixedAndEveryAnswerIsRecorded) {
    Transcript transcript;
    transcript.setRecording(true);
    Device device(transcript, std::make_unique<RecordingHost>());
    device.setOnlineOverride(false);
    EXPECT_FALSE(device.isOnline());
    device.setOnlineOverride(true);
    EXPECT_TRUE(device.isOnline());
    EXPECT_THAT(bodies(transcript), ElementsAre("device online no", "device online yes"));
    // An empty override gives the question back to the real interfaces. The expected value is
    // worked out from the same listing, so the test holds on machines with and without a network.
    device.setOnlineOverride(std::nullopt);
    EXPECT_EQ(device.isOnline(), hasNetwork(systemInterfaceAddresses()));
}

TEST(DeviceTest, ConnectedMeansAnInterfaceBesidesLoopbackUpAndRunningWithARoutableAddress) {
    // The two entries differ in name and in the loopback flag, the third one. `eth` passes the
    // rule as it stands, so a case that changes one field of it and turns false shows that this
    // field alone decides.
    const InterfaceAddress lo{"lo", true, true, true, Family::IPv4, false};
    const InterfaceAddress eth{"eth0", true, true, false, Family::IPv4, false};
    // Takes the entry by value, so the change is made to a copy and the shared `eth` stays intact
    // for the following cases.
    auto with = [](InterfaceAddress a, auto change) {
        change(a);
        return a;
    };
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> list;
        bool online;
    };
    // The last case puts the good entry at the end: `lo` fails as loopback, the changed `eth0` as
    // link-local, and `wlan0` passes, so one good entry is enough and earlier bad ones must not
    // end the search.
    const Case cases[] = {
        {"nothing listed", {}, false},
        {"loopback only", {lo}, false},
        {"an Ethernet address", {lo, eth}, true},
        {"an IPv6 address", {with(eth, [](auto& a) { a.family = Family::IPv6; })}, true},
        {"switched off", {with(eth, [](auto& a) { a.up = false; })}, false},
        {"no link", {with(eth, [](auto& a) { a.running = false; })}, false},
        {"no address (a link-layer entry)",
         {with(eth, [](auto& a) { a.family = Family::None; })},
         false},
        {"a link-local address only", {with(eth, [](auto& a) { a.linkLocal = true; })}, false},
        {"a second loopback", {with(eth, [](auto& a) { a.loopback = true; })}, false},
        {"one good among bad",
         {lo, with(eth, [](auto& a) { a.linkLocal = true; }),
          with(eth, [](auto& a) { a.name = "wlan0"; })},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasNetwork(c.list), c.online) << c.what;
}

TEST(DeviceTest, TheSystemListingKnowsTheLoopbackInterface) {
    const std::vector<InterfaceAddress> list = systemInterfaceAddresses();
    // Looks at the flags and the family rather than the name "lo", and reads the real interfaces
    // of the machine the test runs on.
    const bool loopbackSeen = std::any_of(list.begin(), list.end(), [](const InterfaceAddress& a) {
        return a.loopback && a.up && a.family == Family::IPv4;
    });
    EXPECT_TRUE(loopbackSeen) << "every Linux machine has 127.0.0.1 on a loopback interface";
}

} // namespace
} // namespace aula::test
