#pragma once
// Listens for sACN universe discovery and keeps the table of senders seen. It needs no running
// engine: the source inspector's picker and the command line ask for the list at any time.
//
// Its socket shares the sACN port with the engine's receivers. It is bound to the discovery group,
// not to 0.0.0.0: the system spreads a shared port's unicast over the sockets bound to the
// datagram's address, and a wildcard-bound listener would take (and drop) a share of the sACN
// data unicast to this host. Like the receivers' sockets it gets only the groups it joined, and
// they never join the discovery group.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/discovery_types.hpp"
#include "engine/sacn_sender_table.hpp"
#include "proto/net.hpp"

namespace plivon {

class SacnDiscoveryListener {
public:
    // Milliseconds on one steady clock: the times of list() and of the table's entries.
    using Clock = std::function<std::uint64_t()>;
    static std::uint64_t steady_ms();

    explicit SacnDiscoveryListener(std::uint16_t port = 5568, Clock clock = steady_ms);
    ~SacnDiscoveryListener();  // stops and joins
    SacnDiscoveryListener(const SacnDiscoveryListener&) = delete;
    SacnDiscoveryListener& operator=(const SacnDiscoveryListener&) = delete;

    // Joins the discovery group on each named interface, or on every interface with an IPv4
    // address when none is named, and reads in a thread of its own. Called again (after the
    // interfaces changed, say), it starts over on a new socket and keeps the table. False when
    // the port cannot be bound or no group could be joined; the reason is in `error()`.
    bool start(const std::vector<std::string>& interfaces = {});
    void stop();
    std::string error() const;

    // Packets carrying this CID are the engine's own announcements and are not listed.
    void ignore(const Cid& cid);
    std::vector<SacnSenderSeen> list(std::uint64_t now_ms) const;
    std::vector<SacnSenderSeen> list() const { return list(clock_()); }

private:
    void run(PortSocket socket);

    const std::uint16_t port_;
    const Clock clock_;
    int wake_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;  // the table, the ignored CID and the error
    SacnSenderTable table_;
    std::optional<Cid> ignored_;
    std::string error_;
};

}  // namespace plivon
