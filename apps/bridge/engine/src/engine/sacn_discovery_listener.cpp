/*
 * Keeps a table of sACN senders up to date from their universe discovery packets, on a background
 * thread that callers can query at any moment. start() opens the socket and joins the group on the
 * calling thread, so failures are reported there, and then hands the socket to run(). That thread
 * sleeps in poll() on two descriptors, the socket and an event descriptor that stop() writes to.
 * The mutex guards the table, the ignored CID and the error text, which both sides touch.
 */
#include "engine/sacn_discovery_listener.hpp"

#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <system_error>

#include "proto/sacn_discovery.hpp"

namespace plivon {

namespace {

std::string interface_name(unsigned index) {
    // Index 0 stands for an unknown interface, and one that has gone since the packet arrived has
    // no name either; both give "".
    char name[IF_NAMESIZE] = {};
    if (index == 0 || ::if_indextoname(index, name) == nullptr) return "";
    return name;
}

}  // namespace

std::uint64_t SacnDiscoveryListener::steady_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

SacnDiscoveryListener::SacnDiscoveryListener(std::uint16_t port, Clock clock)
    : port_(port), clock_(std::move(clock)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SacnDiscoveryListener::~SacnDiscoveryListener() {
    stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SacnDiscoveryListener::stop() {
    if (!thread_.joinable()) return;
    // The flag is set before the wake-up write, so a thread roused from poll() by it finds the
    // flag up and leaves its loop.
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
    // The event descriptor stays readable until it is read. Left undrained, it would make each
    // poll() of the next thread return at once; the flag is likewise lowered only after the join,
    // ready for a restart.
    std::uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    stop_.store(false, std::memory_order_release);
}

std::string SacnDiscoveryListener::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool SacnDiscoveryListener::start(const std::vector<std::string>& interfaces) {
    stop();
    const auto fail = [&](std::string message) {
        std::lock_guard lock(mutex_);
        error_ = std::move(message);
        return false;
    };
    if (wake_fd_ < 0) return fail("no event descriptor for the sACN discovery listener");
    auto socket = make_port_socket(port_, false, kSacnDiscoveryGroup);
    if (!socket) return fail("sACN discovery: port " + std::to_string(port_) + " cannot be bound");

    std::vector<std::string> names = interfaces;
    if (names.empty())
        for (const IfaceInfo& i : list_interfaces()) names.push_back(i.name);
    const auto entries = read_address_entries();
    std::string missed;
    bool joined = false;
    for (const std::string& name : names) {
        const auto address = iface_address(entries, name);
        const unsigned index = iface_index(name);
        if (address && index != 0 && socket->join(kSacnDiscoveryGroup, address->addr, index) == 0) {
            joined = true;
        } else {
            // One failing interface does not fail the start. With eth0 joined and wlan0 not,
            // start() returns true and error() names wlan0; only when no join succeeds does it
            // return false.
            missed += (missed.empty() ? "" : ", ") + name;
        }
    }
    if (!joined) return fail("sACN discovery: no interface to listen on" + (missed.empty() ? "" : " (" + missed + ")"));
    {
        std::lock_guard lock(mutex_);
        error_ = missed.empty() ? "" : "sACN discovery: not listening on " + missed;
    }
    try {
        // The thread takes over the socket. The lambda is mutable because moving its captured
        // socket on into run() changes it.
        thread_ = std::thread([this, s = std::move(*socket)]() mutable { run(std::move(s)); });
    } catch (const std::system_error&) {
        return fail("sACN discovery: no thread");
    }
    return true;
}

void SacnDiscoveryListener::ignore(const Cid& cid) {
    std::lock_guard lock(mutex_);
    ignored_ = cid;
}

std::vector<SacnSenderSeen> SacnDiscoveryListener::list(std::uint64_t now_ms) const {
    std::lock_guard lock(mutex_);
    return table_.list(now_ms);
}

void SacnDiscoveryListener::run(PortSocket socket) {
    ReceiveBatch batch(8);
    std::array<pollfd, 2> fds{pollfd{wake_fd_, POLLIN, 0}, pollfd{socket.fd(), POLLIN, 0}};
    while (!stop_.load(std::memory_order_acquire)) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal: look again
        // Reads until nothing is waiting, in batches of up to 8, before polling again.
        while (socket.receive(batch) > 0) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const Arrival& a = batch.arrival(i);
                const auto page = parse_sacn_discovery(batch.bytes(i));
                if (!page) continue;
                const std::string iface = interface_name(a.ifindex);
                // Locked per packet and only after parsing and the name lookup, so list() and
                // ignore() wait for no more than one table update.
                std::lock_guard lock(mutex_);
                if (ignored_ && page->cid == *ignored_) continue;
                table_.take(*page, a.from.addr, iface, clock_());
            }
        }
    }
}

}  // namespace plivon
