/*
 * Asks the kernel for an interface's hardware address by name, through a short-lived UDP socket
 * that serves as the handle for one ioctl.
 */
#include "proto/hwaddr.hpp"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace plivon {

std::optional<MacAddress> hardware_address(std::string_view iface) {
    if (iface.empty() || iface.size() >= IFNAMSIZ) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ifreq req{};
    // The size check leaves room in the zeroed ifr_name for its terminating zero.
    std::memcpy(req.ifr_name, iface.data(), iface.size());
    const int rc = ::ioctl(fd, SIOCGIFHWADDR, &req);
    ::close(fd);
    if (rc != 0) return std::nullopt;
    MacAddress mac{};
    std::memcpy(mac.data(), req.ifr_hwaddr.sa_data, mac.size());
    return mac;
}

}  // namespace plivon
