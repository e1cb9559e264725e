// Device utilities: timed vibration and the internet-connectivity check.
//
// Vibration is always written to the transcript (`device vibrate MS`) and handed to the backend's
// `DeviceHost`, which makes the device vibrate where it can. The connectivity check asks the
// system (on Linux: is an interface other than loopback up and running with an address beyond its
// own link?) unless a scenario or test has set the answer; every answer is written as
// `device online yes` or `device online no`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aula {

class Transcript;

// What the machine does for the device utilities; every backend says it, even when the answer is
// nothing.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    // Starts vibrating for `milliseconds` (above 0) and returns at once.
    virtual void vibrate(std::int64_t milliseconds) = 0;
};

// One address of one network interface, as the system lists them.
struct InterfaceAddress {
    enum class Family { None, IPv4, IPv6 };
    std::string name;
    bool up = false;      // switched on
    bool running = false; // and with a working link
    bool loopback = false;
    Family family = Family::None;
    bool linkLocal = false; // 169.254.0.0/16 or fe80::/10: reaches only its own link
};

// The connectivity rule: some interface other than loopback is up and running with an IPv4 or
// IPv6 address that is not link-local.
bool hasNetwork(const std::vector<InterfaceAddress>& addresses);
// The system's interfaces and addresses (Linux and Android); empty where they cannot be listed,
// so that the check answers no when the platform cannot tell.
std::vector<InterfaceAddress> systemInterfaceAddresses();

class Device {
public:
    // `fallback` has the calls until a backend sets a host of its own, so that there is always
    // one to hand them to (a run without a device gives one that does nothing). It cannot be
    // null: that throws std::invalid_argument.
    Device(Transcript& transcript, std::unique_ptr<DeviceHost> fallback);

    // Hands the calls to `host` from now on and returns the host that had them, for whoever sets
    // a host to put the previous one back when it goes. `host` must outlive its time as host.
    DeviceHost& setHost(DeviceHost& host);
    DeviceHost& host() const { return *host_; }

    // Vibrates for `milliseconds` and returns at once. The transcript records every call; a
    // duration that is not positive vibrates nothing.
    void vibrate(std::int64_t milliseconds);

    // Whether the device has a network that is connected or connecting; no when it cannot tell.
    bool isOnline();
    // Fixes the answer of `isOnline` (scenarios, tests); nullopt asks the system again.
    void setOnlineOverride(std::optional<bool> online) { override_ = online; }
    std::optional<bool> onlineOverride() const { return override_; }

private:
    Transcript& transcript_;
    std::unique_ptr<DeviceHost> fallback_;
    DeviceHost* host_; // never null: the fallback or a backend's host
    std::optional<bool> override_;
};

} // namespace aula
