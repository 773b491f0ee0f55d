#pragma once
// IPv4 interfaces and the two kinds of UDP sockets: a port receiver's socket and an output's
// sending socket. Thin wrappers over the operating system; the ordering rule is a pure function.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ipv4.hpp"

namespace plivon {

struct IfaceInfo {
    std::string name;
    std::optional<std::string> ipv4;
    bool up = true;
    bool loopback = false;
    bool operator==(const IfaceInfo&) const = default;
};

// One entry of the operating system's address list.
struct AddrEntry {
    enum class Family { ipv4, ipv6, other };
    std::string name;
    Family family = Family::other;
    Ipv4 addr;                     // ipv4 only
    Ipv4 netmask;                  // ipv4 only
    std::optional<Ipv4> broadcast; // ipv4, when the system reports one
    bool ipv6_loopback = false;    // ipv6 address is ::1
};

std::vector<AddrEntry> read_address_entries();  // empty when the list cannot be read

// "The interface's address" wherever the engine binds, joins, broadcasts or lists: the first IPv4
// address the system lists for it (its primary one). The broadcast is the one configured, or the
// subnet's own derived from address and netmask when none is (the C library then reports the
// address itself); a /32 has no subnet to broadcast to and gets the limited broadcast.
struct IfaceAddress {
    Ipv4 addr;
    Ipv4 netmask;
    Ipv4 broadcast;
    bool operator==(const IfaceAddress&) const = default;
};
std::optional<IfaceAddress> iface_address(const std::vector<AddrEntry>& entries, std::string_view iface);
std::vector<IfaceInfo> order_interfaces(const std::vector<AddrEntry>& entries);
std::vector<IfaceInfo> list_interfaces();
std::optional<Ipv4> ipv4_addr_of(std::string_view iface);
// Compact JSON array of {"name","ipv4","up","loopback"}.
std::string interfaces_json(const std::vector<IfaceInfo>& list);

// An IPv4 address and UDP port.
struct UdpEndpoint {
    Ipv4 addr;
    std::uint16_t port = 0;
    bool operator==(const UdpEndpoint&) const = default;
};

// Where a datagram read from a port socket was going, where it came in and who sent it.
struct Arrival {
    std::size_t length = 0;  // cut to the buffer's size
    UdpEndpoint from;        // the sender's address and port
    Ipv4 dst;                // the datagram's destination: one of our addresses, a broadcast or a group
    Ipv4 local;              // the local address it was matched to; equals dst only for unicast
    unsigned ifindex = 0;    // arrival interface
    bool multicast() const { return dst.octets[0] >= 224 && dst.octets[0] <= 239; }
    bool unicast() const { return !multicast() && dst == local; }
};

// Room for the datagrams one call reads from a port socket: a fixed number of buffers of a fixed
// size, made once, so reading a burst allocates nothing.
class ReceiveBatch {
public:
    explicit ReceiveBatch(std::size_t datagrams = 32, std::size_t bytes_each = 2048);
    std::size_t capacity() const { return arrivals_.size(); }
    // Datagrams read by the latest receive.
    std::size_t size() const { return count_; }
    const Arrival& arrival(std::size_t i) const { return arrivals_[i]; }
    std::span<const std::uint8_t> bytes(std::size_t i) const {
        return {buffers_.data() + i * bytes_each_, arrivals_[i].length};
    }

private:
    friend class PortSocket;
    struct alignas(cmsghdr) Control {
        std::uint8_t bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    };
    std::size_t bytes_each_;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> buffers_;
    std::vector<Arrival> arrivals_;
    // The system call's own records, pointing into the buffers above.
    std::vector<mmsghdr> headers_;
    std::vector<iovec> iov_;
    std::vector<sockaddr_in> from_;
    std::vector<Control> control_;
};

// A socket of a port receiver: bound to 0.0.0.0:port with address and port sharing, non-blocking,
// receiving multicast only for the groups it joined itself (IP_MULTICAST_ALL off) and telling the
// destination and arrival interface of each datagram (IP_PKTINFO).
class PortSocket {
public:
    PortSocket() = default;
    PortSocket(PortSocket&&) noexcept;
    PortSocket& operator=(PortSocket&&) noexcept;
    PortSocket(const PortSocket&) = delete;
    PortSocket& operator=(const PortSocket&) = delete;
    ~PortSocket();

    // Reads the datagrams waiting, as many as the batch holds, with one system call; each cut to
    // the batch's buffer size. 0 when none is waiting (or on error).
    std::size_t receive(ReceiveBatch& batch);
    // IP_ADD_MEMBERSHIP / IP_DROP_MEMBERSHIP on the interface of that index, or of that address
    // when the index is 0; 0 or the errno.
    int join(Ipv4 group, Ipv4 iface, unsigned ifindex = 0);
    int leave(Ipv4 group, Ipv4 iface, unsigned ifindex = 0);
    // Asks for a receive buffer of `bytes` (beyond the system's cap where the process may).
    void reserve_receive_buffer(int bytes);
    int fd() const { return fd_; }

private:
    friend std::optional<PortSocket> make_port_socket(std::uint16_t, bool, Ipv4);
    int fd_ = -1;
};

// Bound to `bind` when given: a socket bound to a multicast group takes nothing but that group's
// datagrams, so it never takes a share of the port's unicast from the sockets bound to 0.0.0.0.
std::optional<PortSocket> make_port_socket(std::uint16_t port, bool broadcast, Ipv4 bind = {});

// The interface's index, or 0 when it has none.
unsigned iface_index(std::string_view iface);

// Datagrams gathered to leave through one sending socket together. Their bytes are copied in, so a
// packet built on the stack may be added and then go out of scope; the storage is kept between
// uses, so a batch of the same size as before allocates nothing.
class SendBatch {
public:
    void add(Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes);
    std::size_t size() const { return datagrams_.size(); }
    bool empty() const { return datagrams_.empty(); }
    // After SendSocket::send: whether the system took datagram i (in the order added) whole.
    bool accepted(std::size_t i) const { return datagrams_[i].accepted; }
    // Forgets the datagrams, keeping the storage.
    void clear();

private:
    friend class SendSocket;
    struct Datagram {
        Ipv4 dst;
        std::uint16_t port = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        bool accepted = false;
    };
    std::vector<Datagram> datagrams_;
    std::vector<std::uint8_t> bytes_;
    // The system call's own records, made again from the above at each send (the bytes may have
    // moved as they grew).
    std::vector<mmsghdr> headers_;
    std::vector<iovec> iov_;
    std::vector<sockaddr_in> to_;
};

// An output's sending socket: SO_BROADCAST, bound to the interface address (port 0),
// IP_MULTICAST_IF on that address, multicast TTL 16.
class SendSocket {
public:
    SendSocket() = default;
    SendSocket(SendSocket&&) noexcept;
    SendSocket& operator=(SendSocket&&) noexcept;
    SendSocket(const SendSocket&) = delete;
    SendSocket& operator=(const SendSocket&) = delete;
    ~SendSocket();

    bool send_to(Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes);
    // Sends the batch's datagrams in their order with as few system calls as the system allows; a
    // datagram the system refuses is marked so and the rest still go. Returns how many it took.
    std::size_t send(SendBatch& batch);
    // The address and port its datagrams leave from (0.0.0.0 when not bound to an address).
    UdpEndpoint local() const;
    int fd() const { return fd_; }

private:
    friend std::optional<SendSocket> make_send_socket(std::string_view);
    int fd_ = -1;
};

std::optional<SendSocket> make_send_socket(std::string_view iface);

}  // namespace plivon
