#pragma once
// Answering ArtPoll on an Art-Net source's port: every poll gets one ArtPollReply per group of
// four universes the port's sources tap, so consoles that send only to announced nodes send them
// here. Runs on the port's receiving thread, beside the tick.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "engine/port_receiver.hpp"
#include "proto/net.hpp"

namespace plivon {

class DiscoveryService;

class PollAnswers {
public:
    // A poller is answered at most once a second (controllers poll every 2.5 to 3 s), and all
    // pollers together at most 50 times a second: a flood of polls costs a bounded share of the
    // port's thread and of the network, whatever addresses it comes from.
    static constexpr std::uint64_t kPerPollerEveryMs = 1000;
    static constexpr unsigned kAnswersPerSecond = 50;
    static constexpr std::size_t kPollersKept = 64;

    explicit PollAnswers(std::shared_ptr<DiscoveryService> discovery);

    // True when the datagram was an ArtPoll or ArtPollReply, taken here: polls are answered
    // through `fd` (the port's socket, so replies leave from the Art-Net port), replies go to
    // discovery. Anything else is left to the data path.
    bool take(std::span<const std::uint8_t> bytes, const Arrival& arrival, const Subscribers& subs,
              const OwnOutput& own, int fd, std::uint64_t now_ms);

private:
    bool may_answer(Ipv4 poller, std::uint64_t now_ms);
    void answer(std::span<const std::uint8_t> bytes, const Arrival& arrival, const Subscribers& subs, int fd);

    std::shared_ptr<DiscoveryService> discovery_;
    std::string long_name_;
    std::map<Ipv4, std::uint64_t> answered_;  // poller -> when it was last answered
    std::uint64_t second_start_ = 0;
    unsigned answers_this_second_ = 0;
    std::uint16_t count_ = 0;
};

}  // namespace plivon
