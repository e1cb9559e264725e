/*
 * Carries out vibration requests and answers connectivity questions, leaving a transcript line for
 * both. A vibration is recorded first and then goes to the current host, which is the owned
 * fallback until a borrowed one is swapped in. A connectivity answer comes from the override or
 * from a fresh listing of the system's addresses, judged by a separate rule that makes no system
 * calls.
 */
#include "platform/services/device.h"

#include "platform/core/transcript.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace aula {

bool hasNetwork(const std::vector<InterfaceAddress>& addresses) {
    for (const InterfaceAddress& a : addresses)
        if (a.up && a.running && !a.loopback && a.family != InterfaceAddress::Family::None &&
            !a.linkLocal)
            return true;
    return false;
}

std::vector<InterfaceAddress> systemInterfaceAddresses() {
    std::vector<InterfaceAddress> out;
#if defined(__linux__)
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        InterfaceAddress a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.up = (i->ifa_flags & IFF_UP) != 0;
        a.running = (i->ifa_flags & IFF_RUNNING) != 0;
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        // An entry may have no address; it and those of other families keep Family::None, which
        // hasNetwork passes over.
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
            a.family = InterfaceAddress::Family::IPv4;
            sockaddr_in v4{};
            std::memcpy(&v4, i->ifa_addr, sizeof v4);
            const std::uint32_t host = ntohl(v4.sin_addr.s_addr);
            a.linkLocal = (host >> 16) == 0xA9FEu; // 169.254.0.0/16
        } else if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET6) {
            a.family = InterfaceAddress::Family::IPv6;
            sockaddr_in6 v6{};
            std::memcpy(&v6, i->ifa_addr, sizeof v6);
            const unsigned char* b = v6.sin6_addr.s6_addr;
            // The prefix covers ten bits, so the mask keeps the second byte's top two: febf::
            // matches, fec0:: does not.
            a.linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80; // fe80::/10
        }
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
#endif
    return out;
}

Device::Device(Transcript& transcript, std::unique_ptr<DeviceHost> fallback)
    : transcript_(transcript), fallback_(std::move(fallback)), host_(fallback_.get()) {
    if (!fallback_)
        throw std::invalid_argument("Device: the fallback host is null; give one that does "
                                    "nothing where there is no device to act on");
}

DeviceHost& Device::setHost(DeviceHost& host) {
    return *std::exchange(host_, &host);
}

void Device::vibrate(std::int64_t milliseconds) {
    transcript_.record("device vibrate", std::to_string(milliseconds));
    if (milliseconds > 0)
        host_->vibrate(milliseconds);
}

bool Device::isOnline() {
    // Tests whether an override is set, not its value, so a fixed "no" also skips the system
    // query.
    const bool online = override_ ? *override_ : hasNetwork(systemInterfaceAddresses());
    transcript_.record("device online", online ? "yes" : "no");
    return online;
}

} // namespace aula
