#pragma once
// The socket calls every UDP socket here shares, on a bare descriptor and in the engine's own
// address type: options, closing, and group membership.
#include <netinet/in.h>

#include "model/ipv4.hpp"

namespace plivon {

Ipv4 from_in_addr(const in_addr& a);
in_addr to_in_addr(Ipv4 a);

// Option failures are deliberately ignored: a socket without one of them still works.
void set_socket_int(int fd, int level, int name, int value);

// Closes the descriptor when it is open and marks it closed.
void close_socket(int& fd);

// IP_ADD_MEMBERSHIP / IP_DROP_MEMBERSHIP; returns errno, 0 on success. With an interface index
// the membership is that interface's whatever its address, and leaving it still finds it once
// the interface is gone; with index 0 the interface is the one of that address.
int join_group(int fd, Ipv4 group, Ipv4 iface, unsigned ifindex = 0);
int leave_group(int fd, Ipv4 group, Ipv4 iface, unsigned ifindex = 0);

}  // namespace plivon
