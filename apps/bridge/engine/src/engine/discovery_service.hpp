#pragma once
// Discovery: polls for Art-Net nodes while someone is looking at the list, keeps the nodes that
// answer, and lists them with the sACN senders seen. The engine's Art-Net receiver of port 6454
// hands it the replies that reach that port; while no receiver holds the port the service opens
// its own socket there, so the list works with the engine stopped and from the command line.
// Everything here runs beside the engine's tick, never on it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/artnet_nodes.hpp"
#include "engine/discovery_types.hpp"
#include "engine/sacn_discovery_listener.hpp"
#include "model/graph.hpp"
#include "proto/net.hpp"

namespace plivon {

class DiscoveryService {
public:
    // A controller polls every 2.5 to 3 s; the list is wanted for 10 s after the last ask.
    static constexpr std::uint64_t kPollEveryMs = 2500;
    static constexpr std::uint64_t kWantedForMs = 10000;

    using SenderList = std::function<std::vector<SacnSenderSeen>(std::uint64_t now_ms)>;

    // The one the engine's receivers and the shell share.
    static const std::shared_ptr<DiscoveryService>& process();

    DiscoveryService();
    ~DiscoveryService();  // stops polling and joins its thread
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;

    // Asks for the lists: polls go out at once and every kPollEveryMs on these interfaces until
    // kWantedForMs pass without another ask.
    void want(std::vector<std::string> ifaces);
    // A datagram that came to an Art-Net port; ArtPollReply packets go to the table, anything
    // else is left alone.
    void take_datagram(std::span<const std::uint8_t> bytes, const Arrival& arrival);
    // Whether a poll came from one of this service's own sockets: the engine never answers it,
    // so the service never lists its own process as a node.
    bool own_poll(const UdpEndpoint& from) const;
    // The engine's receiver of the Art-Net port holds it (true) or let it go (false). Two readers
    // of one port split its unicast between them, so the service closes its own socket at once.
    void port_held(bool held);

    std::vector<ArtNetNodeSeen> nodes() const;
    // The sACN senders heard since the list was first wanted (or from `set_sender_list`, for tests).
    std::vector<SacnSenderSeen> senders() const;
    void set_sender_list(SenderList list);
    // The running engine's CID: its own universe discovery is not listed as a sender.
    void set_engine_cid(const Cid& cid);
    // {"nodes": [...], "senders": [...]}, ages in ms.
    std::string json() const;

    // Milliseconds on the service's clock, the time base of every last-seen stamp it gives.
    std::uint64_t now_ms() const;

private:
    void run();
    void poll_round(const std::vector<std::string>& ifaces);
    void read_own_socket();
    void listen_for_senders();  // under the mutex

    static constexpr std::uint16_t kSacnPort = 5568;
    static constexpr std::uint64_t kRejoinSendersMs = 30000;

    const std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    ArtNetNodes nodes_;
    SenderList senders_;
    // Made at the first ask and kept: senders announce every 10 s, so a listener started only
    // when a picker opens would show nothing for that long. Started again now and then so that
    // interfaces that came up meanwhile are joined.
    std::unique_ptr<SacnDiscoveryListener> sacn_;
    std::optional<std::uint64_t> sacn_started_ms_;
    std::optional<Cid> engine_cid_;
    std::vector<std::string> ifaces_;
    std::optional<std::uint64_t> wanted_at_;
    std::vector<UdpEndpoint> own_polls_;   // this round's and the last round's poll sockets
    std::vector<UdpEndpoint> last_round_;
    unsigned held_ = 0;
    std::optional<PortSocket> own_socket_;
    ReceiveBatch own_batch_{16, 1024};  // read_own_socket's room, made once
    bool stop_ = false;
    std::thread thread_;
};

// The interfaces discovery polls for a project: those of its Art-Net sources and outputs.
std::vector<std::string> discovery_interfaces(const RoutingGraph& graph);

// The discovery answer as JSON, ages relative to now_ms.
std::string discovery_json(const std::vector<ArtNetNodeSeen>& nodes, const std::vector<SacnSenderSeen>& senders,
                           std::uint64_t now_ms);

}  // namespace plivon
