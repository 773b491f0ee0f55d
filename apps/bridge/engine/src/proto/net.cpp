/*
 * Reads the system's interface addresses and moves UDP datagrams, singly or in batches. Address
 * lookups start from one getifaddrs snapshot, turned into plain entries that the selection and
 * ordering functions work on without further system calls. Each socket object owns one descriptor,
 * with -1 for none; a factory function opens and configures it, and when a later step fails the
 * destructor of the half-built object closes it. The batches hold both the payload bytes and the
 * records that recvmmsg and sendmmsg work on, so their results are read from the batch after the
 * call.
 */
#include "proto/net.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "proto/socket_ops.hpp"

namespace plivon {

// getifaddrs gives one record per address, so an interface with two IPv4 addresses yields two
// entries of the same name. They stay in the system's order, which decides the address that
// iface_address and order_interfaces pick.
std::vector<AddrEntry> read_address_entries() {
    std::vector<AddrEntry> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        AddrEntry e;
        e.name = a->ifa_name;
        const sockaddr* sa = a->ifa_addr;
        if (sa != nullptr && sa->sa_family == AF_INET) {
            e.family = AddrEntry::Family::ipv4;
            e.addr = from_in_addr(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
            if (a->ifa_netmask != nullptr && a->ifa_netmask->sa_family == AF_INET)
                e.netmask = from_in_addr(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr);
            // ifa_broadaddr shares its storage with the point-to-point destination; it is a
            // broadcast address only when the interface says so.
            if ((a->ifa_flags & IFF_BROADCAST) != 0 && a->ifa_broadaddr != nullptr &&
                a->ifa_broadaddr->sa_family == AF_INET)
                e.broadcast = from_in_addr(reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr);
        } else if (sa != nullptr && sa->sa_family == AF_INET6) {
            e.family = AddrEntry::Family::ipv6;
            e.ipv6_loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
        }
        out.push_back(std::move(e));
    }
    ::freeifaddrs(list);
    return out;
}

// Returns nothing for an empty name, an unknown interface or one without an IPv4 entry.
std::optional<IfaceAddress> iface_address(const std::vector<AddrEntry>& entries, std::string_view iface) {
    if (iface.empty()) return std::nullopt;
    for (const AddrEntry& e : entries) {
        if (e.family != AddrEntry::Family::ipv4 || e.name != iface) continue;
        IfaceAddress a{e.addr, e.netmask, {}};
        const std::uint32_t derived = e.addr.to_host_u32() | ~e.netmask.to_host_u32();
        if (e.broadcast && *e.broadcast != e.addr && *e.broadcast != Ipv4{})
            a.broadcast = *e.broadcast;
        else if (derived != e.addr.to_host_u32())
            a.broadcast = Ipv4::from_host_u32(derived);
        else
            a.broadcast = Ipv4{{255, 255, 255, 255}};
        return a;
    }
    return std::nullopt;
}

std::vector<IfaceInfo> order_interfaces(const std::vector<AddrEntry>& entries) {
    std::vector<IfaceInfo> records;
    for (const AddrEntry& e : entries) {
        // Entries without an address family we know (link-layer entries) name no address to show.
        if (e.family == AddrEntry::Family::other) continue;
        auto it = std::find_if(records.begin(), records.end(), [&](const IfaceInfo& r) { return r.name == e.name; });
        if (it == records.end()) {
            IfaceInfo r;
            r.name = e.name;
            // An IPv6 entry may create the record; its loopback flag then holds until the first
            // IPv4 entry overwrites it below.
            r.loopback = e.family == AddrEntry::Family::ipv4 ? e.addr.octets[0] == 127 : e.ipv6_loopback;
            records.push_back(std::move(r));
            // push_back may have moved the records, so the iterator is taken anew.
            it = records.end() - 1;
        }
        if (e.family == AddrEntry::Family::ipv4 && !it->ipv4) {
            // Several IPv4 addresses on one interface: the first one listed is its address.
            it->ipv4 = e.addr.to_string();
            it->loopback = e.addr.octets[0] == 127;
        }
    }
    std::erase_if(records, [](const IfaceInfo& r) { return !r.ipv4.has_value(); });
    // Real interfaces first: pickers then offer the show network before the loopback.
    std::sort(records.begin(), records.end(), [](const IfaceInfo& a, const IfaceInfo& b) { return a.name < b.name; });
    // Must follow the sort by name: being stable, it keeps that order within the real interfaces
    // and within the loopbacks.
    std::stable_sort(records.begin(), records.end(),
                     [](const IfaceInfo& a, const IfaceInfo& b) { return !a.loopback && b.loopback; });
    return records;
}

std::vector<IfaceInfo> list_interfaces() { return order_interfaces(read_address_entries()); }

// Takes a new snapshot on each call, so a changed address shows at the next call.
std::optional<Ipv4> ipv4_addr_of(std::string_view iface) {
    const auto address = iface_address(read_address_entries(), iface);
    if (!address) return std::nullopt;
    return address->addr;
}

// ordered_json keeps the keys in insertion order, so the field order of the text is fixed. A
// missing address becomes null and an empty list gives [].
std::string interfaces_json(const std::vector<IfaceInfo>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const IfaceInfo& r : list) {
        nlohmann::ordered_json o;
        o["name"] = r.name;
        o["ipv4"] = r.ipv4 ? nlohmann::ordered_json(*r.ipv4) : nlohmann::ordered_json(nullptr);
        o["up"] = r.up;
        o["loopback"] = r.loopback;
        arr.push_back(std::move(o));
    }
    // Interface names are bytes chosen by the system; never let an odd one throw.
    return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- port receiver socket ----

PortSocket::PortSocket(PortSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

// The socket held so far is closed before the other's is taken over. Without the self check a
// self-move would close the very socket it is meant to keep.
PortSocket& PortSocket::operator=(PortSocket&& o) noexcept {
    if (this != &o) {
        close_socket(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

PortSocket::~PortSocket() { close_socket(fd_); }

// Datagram i has the bytes from i * bytes_each up to (i + 1) * bytes_each in one flat buffer; the
// default sizes make that 32 * 2048 = 65536 bytes.
ReceiveBatch::ReceiveBatch(std::size_t datagrams, std::size_t bytes_each)
    : bytes_each_(bytes_each),
      buffers_(datagrams * bytes_each),
      arrivals_(datagrams),
      headers_(datagrams),
      iov_(datagrams),
      from_(datagrams),
      control_(datagrams) {}

std::size_t PortSocket::receive(ReceiveBatch& batch) {
    // Reset first, so that an early return does not leave the previous burst visible through
    // size().
    batch.count_ = 0;
    if (fd_ < 0 || batch.capacity() == 0) return 0;
    // The call writes the lengths back into its records, so they are set afresh each time.
    for (std::size_t i = 0; i < batch.capacity(); ++i) {
        // The pointers are set each time too, so a batch that was copied or moved still refers to
        // its own buffers.
        batch.iov_[i] = iovec{batch.buffers_.data() + i * batch.bytes_each_, batch.bytes_each_};
        msghdr& msg = batch.headers_[i].msg_hdr;
        msg = msghdr{};
        msg.msg_name = &batch.from_[i];
        msg.msg_namelen = sizeof(sockaddr_in);
        msg.msg_iov = &batch.iov_[i];
        msg.msg_iovlen = 1;
        msg.msg_control = batch.control_[i].bytes;
        msg.msg_controllen = sizeof batch.control_[i].bytes;
        batch.headers_[i].msg_len = 0;
    }
    int n = -1;
    do {
        // MSG_DONTWAIT turns an empty queue into an immediate error, which ends as 0 below; a call
        // interrupted by a signal is repeated.
        n = ::recvmmsg(fd_, batch.headers_.data(), static_cast<unsigned>(batch.capacity()), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        msghdr& msg = batch.headers_[i].msg_hdr;
        Arrival& a = batch.arrivals_[i];
        // Cleared so that a datagram without packet information does not inherit the destination
        // of the one that used this slot before.
        a = Arrival{};
        a.length = std::min<std::size_t>(batch.headers_[i].msg_len, batch.bytes_each_);
        a.from = UdpEndpoint{from_in_addr(batch.from_[i].sin_addr), ntohs(batch.from_[i].sin_port)};
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            // Copied out because the control data need not be aligned for an in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            a.dst = from_in_addr(info.ipi_addr);
            a.local = from_in_addr(info.ipi_spec_dst);
            a.ifindex = unsigned(info.ipi_ifindex);
        }
    }
    batch.count_ = std::size_t(n);
    return batch.count_;
}

int PortSocket::join(Ipv4 group, Ipv4 iface, unsigned ifindex) { return join_group(fd_, group, iface, ifindex); }
int PortSocket::leave(Ipv4 group, Ipv4 iface, unsigned ifindex) { return leave_group(fd_, group, iface, ifindex); }

void PortSocket::reserve_receive_buffer(int bytes) {
    // The forced form passes net.core.rmem_max but needs CAP_NET_ADMIN; otherwise the plain form
    // gets as much as the system allows.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        set_socket_int(fd_, SOL_SOCKET, SO_RCVBUF, bytes);
}

std::optional<PortSocket> make_port_socket(std::uint16_t port, bool broadcast, Ipv4 bind) {
    PortSocket s;
    s.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd_ < 0) return std::nullopt;
    // Sharing has to be set before the bind, which checks it against the sockets already on the
    // port.
    set_socket_int(s.fd_, SOL_SOCKET, SO_REUSEADDR, 1);
    set_socket_int(s.fd_, SOL_SOCKET, SO_REUSEPORT, 1);
    if (broadcast) set_socket_int(s.fd_, SOL_SOCKET, SO_BROADCAST, 1);
    // Without this a wildcard-bound socket receives every group joined anywhere on the host.
    set_socket_int(s.fd_, IPPROTO_IP, IP_MULTICAST_ALL, 0);
    // Makes the kernel attach the in_pktinfo from which receive fills dst, local and ifindex.
    set_socket_int(s.fd_, IPPROTO_IP, IP_PKTINFO, 1);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = to_in_addr(bind);
    if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
    return s;
}

unsigned iface_index(std::string_view iface) {
    if (iface.empty()) return 0;
    // The copy supplies the terminating zero that a string_view need not have. An unknown name
    // gives 0, which join and leave take as selecting the interface by address.
    return ::if_nametoindex(std::string(iface).c_str());
}

// ---- sending socket ----

SendSocket::SendSocket(SendSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

SendSocket& SendSocket::operator=(SendSocket&& o) noexcept {
    if (this != &o) {
        close_socket(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

SendSocket::~SendSocket() { close_socket(fd_); }

// True means the system took the whole datagram, not that it was delivered.
bool SendSocket::send_to(Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = to_in_addr(dst);
    const ssize_t n =
        ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n >= 0 && std::size_t(n) == bytes.size();
}

// Rebuilds the system records, hands them over in chunks and marks what was taken. The batch is
// not cleared, so accepted() stays readable afterwards, and another send without clear() sends the
// same datagrams again.
std::size_t SendSocket::send(SendBatch& batch) {
    const std::size_t count = batch.size();
    for (auto& d : batch.datagrams_) d.accepted = false;
    if (fd_ < 0 || count == 0) return 0;
    // All resizing comes before the loop, which stores addresses of elements of iov_ and to_;
    // growing them later could leave those pointers dangling.
    batch.headers_.resize(count);
    batch.iov_.resize(count);
    batch.to_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SendBatch::Datagram& d = batch.datagrams_[i];
        sockaddr_in& to = batch.to_[i];
        to = sockaddr_in{};
        to.sin_family = AF_INET;
        to.sin_port = htons(d.port);
        to.sin_addr = to_in_addr(d.dst);
        batch.iov_[i] = iovec{batch.bytes_.data() + d.offset, d.length};
        msghdr& msg = batch.headers_[i].msg_hdr;
        msg = msghdr{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &batch.iov_[i];
        msg.msg_iovlen = 1;
        batch.headers_[i].msg_len = 0;
    }
    // The call stops at the first datagram the system refuses and reports it only when it is the
    // first of the call; so a refused one is skipped and the call made again for the rest. One
    // call takes at most UIO_MAXIOV datagrams.
    constexpr std::size_t kMostPerCall = 1024;
    std::size_t taken = 0;
    std::size_t at = 0;
    // With five datagrams of which index 2 is refused, the first call takes 0 and 1 and returns 2,
    // the second fails at index 2 and moves at to 3, and the third takes 3 and 4. The result is 4,
    // and accepted(2) stays false.
    while (at < count) {
        const auto chunk = static_cast<unsigned>(std::min(count - at, kMostPerCall));
        const int n = ::sendmmsg(fd_, batch.headers_.data() + at, chunk, MSG_NOSIGNAL);
        if (n <= 0) {
            // at stays put, so an interruption is retried and not counted as a refusal.
            if (n < 0 && errno == EINTR) continue;
            ++at;  // refused; stays marked so
            continue;
        }
        for (std::size_t i = at; i < at + std::size_t(n); ++i) {
            if (batch.headers_[i].msg_len != batch.datagrams_[i].length) continue;
            batch.datagrams_[i].accepted = true;
            ++taken;
        }
        at += std::size_t(n);
    }
    return taken;
}

void SendBatch::add(Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    // The offset is the buffer's size before the append, so this line must come first: adding 638
    // and then 100 bytes gives offsets 0 and 638. An offset stays right when the buffer moves,
    // where a pointer would not.
    datagrams_.push_back(Datagram{dst, port, bytes_.size(), bytes.size(), false});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// The system records keep their old contents, which the next send overwrites before use.
void SendBatch::clear() {
    datagrams_.clear();
    bytes_.clear();
}

// Asks the system, because the port is chosen there and not known to make_send_socket.
UdpEndpoint SendSocket::local() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    return UdpEndpoint{from_in_addr(addr.sin_addr), ntohs(addr.sin_port)};
}

std::optional<SendSocket> make_send_socket(std::string_view iface) {
    SendSocket s;
    s.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s.fd_ < 0) return std::nullopt;
    const int on = 1;
    if (::setsockopt(s.fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return std::nullopt;

    const Ipv4 local = ipv4_addr_of(iface).value_or(Ipv4{});
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;  // ephemeral
    addr.sin_addr = to_in_addr(local);
    // Without the bind the system picks the source address; sending still works.
    (void)::bind(s.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);

    const in_addr mif = to_in_addr(local);
    (void)::setsockopt(s.fd_, IPPROTO_IP, IP_MULTICAST_IF, &mif, sizeof mif);
    // The default of 1 would keep multicast from passing any router.
    set_socket_int(s.fd_, IPPROTO_IP, IP_MULTICAST_TTL, 16);
    return s;
}

}  // namespace plivon
