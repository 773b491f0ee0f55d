/*
 * Thin wrappers over the socket calls that convert between the engine's host-order addresses and
 * the network-order in_addr; joining and leaving a group share one helper and differ only in the
 * option passed.
 */
#include "proto/socket_ops.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace plivon {
namespace {

int membership(int fd, int option, Ipv4 group, Ipv4 iface, unsigned ifindex) {
    ip_mreqn m{};
    m.imr_multiaddr = to_in_addr(group);
    m.imr_address = to_in_addr(iface);
    m.imr_ifindex = static_cast<int>(ifindex);
    // errno is read only after a failure, as a successful call does not reset it.
    return ::setsockopt(fd, IPPROTO_IP, option, &m, sizeof m) == 0 ? 0 : errno;
}

}  // namespace

Ipv4 from_in_addr(const in_addr& a) { return Ipv4::from_host_u32(ntohl(a.s_addr)); }

in_addr to_in_addr(Ipv4 a) {
    in_addr out{};
    out.s_addr = htonl(a.to_host_u32());
    return out;
}

void set_socket_int(int fd, int level, int name, int value) {
    (void)::setsockopt(fd, level, name, &value, sizeof value);
}

void close_socket(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marking it closed makes a second call harmless; otherwise it could close an unrelated
    // descriptor that reused the number.
    fd = -1;
}

int join_group(int fd, Ipv4 group, Ipv4 iface, unsigned ifindex) {
    return membership(fd, IP_ADD_MEMBERSHIP, group, iface, ifindex);
}

int leave_group(int fd, Ipv4 group, Ipv4 iface, unsigned ifindex) {
    return membership(fd, IP_DROP_MEMBERSHIP, group, iface, ifindex);
}

}  // namespace plivon
