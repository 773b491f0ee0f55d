// The engine bridging N sACN universes at 44 Hz on loopback, end to end:
//
//   build/bench/bench_bridge_load [N=512] [seconds=15] [sacn|artnet] [single|show|floor|compare]
//
// "show" is a show network: every universe has a main sender (priority 100) and a backup
// (priority 90) with other levels, and every route also sends its universe back to the engine's
// own input groups, as a router's multicast output loops back to its host. The engine must keep
// the main console's frames and never take its own output in.
//
// A show engine handles three datagrams in and two out per bridged frame against one and one, so
// its CPU per frame beside a "single" run mixes what arbitration costs with what the system
// charges for the extra datagrams. "floor" takes the show's load without the arbitration: the
// same datagrams, the backup's byte for byte but for the universe number, 0, so each is read,
// checked against the engine's own output, parsed and counted like the backup's and dropped
// just where arbitration would begin; its own output loops back as in the show. It is a fair
// floor because nothing the system or the engine does differs until that point. "compare" runs
// single, floor and show side by side in one run, each engine in a process of its own fed by the
// same sender thread, so all three see the same machine at the same moment: show / floor is
// arbitration alone, floor / single the extra datagrams.
//
// A child process sends N universes (sources of 32 universes sharing one port, multicast on
// "lo") and counts what each engine sends back to it on 127.0.0.1 (one output stream per
// universe). Printed for the measured window, after two seconds of warm-up: datagrams sent,
// dropped at the engine's port (/proc/net/udp) and the host's UDP receive errors
// (/proc/net/snmp, every program on the machine), output frames and gaps per stream, input frames
// that reached the output, and the engine's CPU time per bridged frame and per datagram (getrusage
// of the engine's process, user and system apart) and resident memory. Nothing leaves 127.0.0.0/8.
//
// Beside the engines, in the same run and under the same load, a bare forwarder: a process that
// joins the same groups on a port of its own, reads every datagram with recvmmsg and sends it
// straight on with sendmmsg to a second counting socket. It is what the kernel alone costs for a
// bridge, the floor no bridge gets far below; its CPU per forwarded frame is printed beside the
// engine's. The sender gives it a copy of the main console's datagrams (not the backup's).
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/handle.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"
#include "bench_support.hpp"
#include "listen_socket.hpp"

namespace {

using namespace plivon;
using namespace plivon::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPeriod = std::chrono::nanoseconds(22'727'273);
constexpr auto kWarmUp = 2s;
// After the window, the counters read what is still queued and the forwarder forwards it.
constexpr auto kDrain = 1s;
const Ipv4 kLoopback{{127, 0, 0, 1}};

// Udp: InDatagrams, InErrors and RcvbufErrors of the whole host.
struct Snmp {
    long long in = 0, errors = 0, rcvbuf = 0;
};
Snmp read_snmp() {
    std::ifstream f("/proc/net/snmp");
    std::string header, values;
    while (std::getline(f, header) && std::getline(f, values))
        if (header.rfind("Udp:", 0) == 0) break;
    std::istringstream h(header), v(values);
    std::string name, value;
    Snmp s;
    while (h >> name && v >> value) {
        if (name == "InDatagrams") s.in = std::stoll(value);
        if (name == "InErrors") s.errors = std::stoll(value);
        if (name == "RcvbufErrors") s.rcvbuf = std::stoll(value);
    }
    return s;
}

// Datagrams dropped by every socket bound to the port (last column of /proc/net/udp).
long long port_drops(std::uint16_t port) {
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line);
    long long drops = 0;
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string slot, local;
        in >> slot >> local;
        if (local.size() < 5 || local.substr(local.size() - 5) != hex) continue;
        std::string last, field;
        while (in >> field) last = field;
        drops += std::stoll(last);
    }
    return drops;
}

// CPU time of this process, split into its own code (user) and the kernel's work for it (system).
struct Cpu {
    double user = 0, system = 0;
    double total() const { return user + system; }
    Cpu operator-(const Cpu& o) const { return {user - o.user, system - o.system}; }
};
Cpu cpu_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(u.ru_utime), seconds(u.ru_stime)};
}
double cpu_seconds() { return cpu_now().total(); }

// The host's 1, 5 and 15 minute load averages: other programs' share of the machine.
std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// VmRSS of this process, in KiB.
long rss_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// What one output's counter saw in the window.
struct Counted {
    long long frames = 0, gaps = 0, fresh = 0, late_streams = 0, backup = 0;
    long long min_frames = 0, max_frames = 0;
    double worst_interval_ms = 0;
};

// Counts the universe streams arriving on `out_fd` between the window's ends. Each datagram is
// placed by the time the system stamped it on arrival, not by when this thread got round to it:
// on a busy machine the counter may lag behind and catches up after the window.
Counted count_output(int n, int out_fd, bool sacn_out, Clock::time_point window_begin, Clock::time_point window_end,
                     const std::function<void()>& on_begin) {
    Counted r;
    const auto streams = static_cast<std::size_t>(n);
    std::vector<long long> frames(streams, 0);
    std::vector<int> last_seq(streams, -1), last_id(streams, -1);
    std::vector<Clock::time_point> last_at(streams);
    std::vector<double> worst(streams, 0);
    bool begun = false;
    std::uint8_t buf[2048];
    timeval tv{0, 50'000};
    setsockopt(out_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int on = 1;
    setsockopt(out_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // The stamps are of the real-time clock; the window is on the steady one.
    const auto steady_minus_real = Clock::now().time_since_epoch() -
                                   std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::system_clock::now().time_since_epoch());
    while (Clock::now() < window_end + kDrain) {
        iovec iov{buf, sizeof buf};
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(timespec))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t len = recvmsg(out_fd, &msg, 0);
        if (!begun && Clock::now() >= window_begin) {
            begun = true;
            if (on_begin) on_begin();
        }
        if (len <= 0) continue;
        Clock::time_point now = Clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            now = Clock::time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec) +
                                    steady_minus_real);
        }
        if (now < window_begin || now >= window_end) continue;
        // Universe, sequence and the first two slots of an sACN or ArtDmx packet.
        int universe, seq, id;
        if (sacn_out) {
            if (len < 128) continue;
            universe = buf[113] << 8 | buf[114];
            seq = buf[111];
            id = buf[126] << 8 | buf[127];
        } else {
            if (len < 20) continue;
            universe = buf[14] | buf[15] << 8;
            seq = buf[12];
            id = buf[18] << 8 | buf[19];
        }
        const std::size_t i = std::size_t(universe - 1);
        if (i >= std::size_t(n)) continue;
        ++frames[i];
        const int next = sacn_out ? (last_seq[i] + 1) % 256 : (last_seq[i] % 255) + 1;
        if (last_seq[i] >= 0 && seq != next) ++r.gaps;
        if (id == 0xFFFF) ++r.backup;
        if (last_id[i] != id) ++r.fresh;
        if (frames[i] > 1)
            worst[i] = std::max(worst[i], std::chrono::duration<double, std::milli>(now - last_at[i]).count());
        last_seq[i] = seq;
        last_id[i] = id;
        last_at[i] = now;
    }
    r.min_frames = *std::min_element(frames.begin(), frames.end());
    r.max_frames = *std::max_element(frames.begin(), frames.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        r.frames += frames[i];
        r.worst_interval_ms = std::max(r.worst_interval_ms, worst[i]);
        if (worst[i] > 2 * 22.73) ++r.late_streams;
    }
    return r;
}

// The bare forwarder's process: joins the universes' groups on `in_port` (twenty to a socket, the
// system's limit per socket), and until the window ends reads every ready socket with recvmmsg
// and sends what it read on to 127.0.0.1:`out_port` with one sendmmsg. Writes its CPU seconds in
// the window to `fd`.
void forward(int n, std::uint16_t in_port, std::uint16_t out_port, Clock::time_point window_begin,
             Clock::time_point window_end, int fd) {
    constexpr int kGroupsPerSocket = 20;
    constexpr unsigned kBatch = 64;
    std::vector<pollfd> fds;
    for (int u = 1; u <= n; ++u) {
        if ((u - 1) % kGroupsPerSocket == 0) {
            const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            const int on = 1, off = 0, big = 8 << 20;
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            setsockopt(s, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
            if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
                setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(in_port);
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fds.push_back(pollfd{s, POLLIN, 0});
        }
        ip_mreqn m{};
        m.imr_multiaddr.s_addr = htonl(sacn_group(std::uint16_t(u)).to_host_u32());
        m.imr_address.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(fds.back().fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(out_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::vector<std::uint8_t> buffers(kBatch * 2048);
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> in(kBatch), sent(kBatch);
    double cpu_begin = -1, cpu_end = -1;
    while (Clock::now() < window_end + kDrain) {
        if (cpu_begin < 0 && Clock::now() >= window_begin) cpu_begin = cpu_seconds();
        if (cpu_end < 0 && Clock::now() >= window_end) cpu_end = cpu_seconds();
        if (poll(fds.data(), fds.size(), 10) <= 0) continue;
        for (const pollfd& p : fds) {
            if ((p.revents & POLLIN) == 0) continue;
            for (unsigned got = kBatch; got == kBatch;) {
                for (unsigned i = 0; i < kBatch; ++i) {
                    iov[i] = iovec{buffers.data() + i * 2048, 2048};
                    in[i] = mmsghdr{};
                    in[i].msg_hdr.msg_iov = &iov[i];
                    in[i].msg_hdr.msg_iovlen = 1;
                }
                const int r = recvmmsg(p.fd, in.data(), kBatch, MSG_DONTWAIT, nullptr);
                got = r > 0 ? unsigned(r) : 0;
                for (unsigned i = 0; i < got; ++i) {
                    iov[i].iov_len = in[i].msg_len;
                    sent[i] = mmsghdr{};
                    sent[i].msg_hdr.msg_name = &to;
                    sent[i].msg_hdr.msg_namelen = sizeof to;
                    sent[i].msg_hdr.msg_iov = &iov[i];
                    sent[i].msg_hdr.msg_iovlen = 1;
                }
                for (unsigned at = 0; at < got;) {
                    const int w = sendmmsg(out, sent.data() + at, got - at, 0);
                    at += w > 0 ? unsigned(w) : 1;
                }
            }
        }
    }
    const double cpu = cpu_begin < 0 || cpu_end < 0 ? 0 : cpu_end - cpu_begin;
    (void)!write(fd, &cpu, sizeof cpu);
}


// What an engine takes in and sends per bridged frame, by the run's kind.
enum class Mode {
    single,  // one sender per universe
    floor,   // the show's datagrams, the backup's carrying universe 0: read, checked, counted, never arbitrated
    show,    // a main and a backup sender per universe
};

const char* mode_name(Mode m) {
    switch (m) {
        case Mode::single: return "single";
        case Mode::floor: return "floor";
        case Mode::show: return "show";
    }
    return "";
}

// The show and its floor also loop the engine's own output back into its input groups.
bool loops(Mode m) { return m != Mode::single; }
int senders(Mode m) { return m == Mode::single ? 1 : 2; }

// One engine of the run: its input port, where its output is counted, and the pipe its process
// reports on.
struct Arm {
    Mode mode = Mode::single;
    std::uint16_t in_port = 0;
    int out_fd = -1;
    std::uint16_t out_port = 0;
    pid_t pid = -1;
    int report_fd = -1;
};

// What the load process saw of every arm (at most three) and of the forwarder.
struct Report {
    long long sent = 0;
    std::array<Counted, 3> engine{};
    std::array<long long, 3> port_drops{};
    Counted forwarder;
    long long forwarder_drops = 0;
    Snmp snmp;
};

// The child: sends the input (to every engine and a copy of the main console's to the
// forwarder) and counts every output, then writes a Report to `fd`.
void load_and_count(int n, const std::vector<Arm>& arms, std::uint16_t fwd_port, int fwd_out_fd, bool sacn_out,
                    Clock::time_point start, Clock::time_point window_begin, Clock::time_point window_end, int fd) {
    std::thread sender([&] {
        auto out = make_send_socket("lo");
        const Cid cid = make_cid(0x5EED);
        const Cid backup = make_cid(0xBAC);
        std::vector<std::uint8_t> seq(static_cast<std::size_t>(n), 0);
        std::vector<std::uint8_t> backup_seq(static_cast<std::size_t>(n), 0);
        std::uint32_t round = 0;
        for (auto at = start; at < window_end + 200ms; at += kPeriod, ++round) {
            std::this_thread::sleep_until(at);
            for (int u = 0; u < n; ++u) {
                Frame f{};
                f[0] = std::uint8_t(round >> 8);
                f[1] = std::uint8_t(round);
                const auto universe = std::uint16_t(u + 1);
                const auto d = build_e131(universe, f, seq[std::size_t(u)]++, cid, 100);
                out->send_to(sacn_group(universe), fwd_port, d);
                // The backup's frames carry a number the main never sends: seen at the output,
                // arbitration failed.
                Frame b{};
                b[0] = 0xFF;
                b[1] = 0xFF;
                const std::uint8_t bseq = backup_seq[std::size_t(u)]++;
                const auto bd = build_e131(universe, b, bseq, backup, 90);
                // The floor's second datagram: the backup's, byte for byte but for universe 0, to
                // the same group. It costs the system and the engine's reading, checks and input
                // counting all that the backup's does, and is dropped where arbitration would begin.
                const auto decoy = build_e131(0, b, bseq, backup, 90);
                for (const Arm& arm : arms) {
                    out->send_to(sacn_group(universe), arm.in_port, d);
                    if (arm.mode == Mode::show) out->send_to(sacn_group(universe), arm.in_port, bd);
                    if (arm.mode == Mode::floor) out->send_to(sacn_group(universe), arm.in_port, decoy);
                }
            }
        }
    });

    Report r;
    std::array<long long, 3> drops_begin{};
    long long fwd_drops_begin = 0;
    Snmp snmp_begin;
    std::vector<std::thread> counters;
    counters.emplace_back([&] { r.forwarder = count_output(n, fwd_out_fd, true, window_begin, window_end, nullptr); });
    for (std::size_t i = 1; i < arms.size(); ++i)
        counters.emplace_back([&, i] {
            r.engine[i] = count_output(n, arms[i].out_fd, sacn_out, window_begin, window_end, nullptr);
        });
    r.engine[0] = count_output(n, arms[0].out_fd, sacn_out, window_begin, window_end, [&] {
        for (std::size_t i = 0; i < arms.size(); ++i) drops_begin[i] = port_drops(arms[i].in_port);
        fwd_drops_begin = port_drops(fwd_port);
        snmp_begin = read_snmp();
    });
    for (auto& c : counters) c.join();
    for (std::size_t i = 0; i < arms.size(); ++i) r.port_drops[i] = port_drops(arms[i].in_port) - drops_begin[i];
    r.forwarder_drops = port_drops(fwd_port) - fwd_drops_begin;
    const Snmp end = read_snmp();
    r.snmp = {end.in - snmp_begin.in, end.errors - snmp_begin.errors, end.rcvbuf - snmp_begin.rcvbuf};
    sender.join();
    const double window_s = std::chrono::duration<double>(window_end - window_begin).count();
    r.sent = (long long)(window_s * 1e9 / double(kPeriod.count()) * n);
    (void)!write(fd, &r, sizeof r);
}

// The graph of one arm: sources of 32 universes on its port, every universe routed to the
// counting socket and, in a show or its floor, also multicast back to the engine's own input groups.
RoutingGraph make_graph(int n, const Arm& arm, bool sacn_out) {
    RoutingGraph graph;
    for (int s = 0; s * 32 < n; ++s) {
        Source src;
        src.id = std::uint32_t(s + 1);
        src.iface = "lo";
        SacnKind kind{arm.in_port, {}};
        for (int k = 0; k < 32 && s * 32 + k < n; ++k) {
            const auto u = std::uint16_t(s * 32 + k + 1);
            kind.universes.push_back(u);
            src.universe_map.push_back({u, std::uint8_t(k), true});
        }
        src.kind = kind;
        graph.sources.push_back(src);
    }
    Output out;
    out.id = 10000;
    out.kind = sacn_out ? OutputKind::sacn : OutputKind::art_net;
    out.target = Target::unicast(kLoopback);
    out.port = arm.out_port;
    out.iface = "lo";
    graph.outputs = {out};
    if (loops(arm.mode)) {
        // The engine's own universes, multicast to the groups and port its sources listen on.
        Output loop;
        loop.id = 10001;
        loop.kind = OutputKind::sacn;
        loop.target = Target::multicast();
        loop.port = arm.in_port;
        loop.iface = "lo";
        graph.outputs.push_back(loop);
    }
    for (int i = 0; i < n; ++i) {
        Route r;
        r.id = std::uint32_t(i + 1);
        r.output = out.id;
        r.out_universe = std::uint16_t(i + 1);
        RouteInput in;
        in.source = std::uint32_t(i / 32 + 1);
        in.local_universe = std::uint8_t(i % 32);
        r.inputs = {in};
        if (loops(arm.mode)) r.mirrors = {{10001, r.out_universe, true}};
        graph.routes.push_back(r);
    }
    return graph;
}

// What an engine's process measured of itself in the window.
struct EngineCost {
    Cpu cpu;
    long rss_kib = 0;
};

// An engine's process: runs the arm's graph from start to the end of the drain and reports its
// CPU in the window (the engine's threads and the event reader, as a program would run it).
void run_engine(int n, const Arm& arm, bool sacn_out, Clock::time_point window_begin, Clock::time_point window_end,
                int fd) {
    auto [engine, events] = EngineHandle::spawn(make_graph(n, arm, sacn_out));
    std::thread drain([rx = std::move(events)]() mutable {
        while (rx.recv()) {
        }
    });
    engine->send(command::Start{});
    std::this_thread::sleep_until(window_begin);
    const Cpu begin = cpu_now();
    std::this_thread::sleep_until(window_end);
    EngineCost cost{cpu_now() - begin, rss_kib()};
    // Frames stamped inside the window may still be on their way to the counters.
    std::this_thread::sleep_until(window_end + kDrain);
    engine->shutdown();
    drain.join();
    (void)!write(fd, &cost, sizeof cost);
}

double per(double cpu_s, long long count) { return count > 0 ? cpu_s * 1e6 / double(count) : 0.0; }

// Datagrams an engine handled in the window: every sender's input, its own output looped back
// (as many as it sent to the counter), and what it sent.
long long datagrams_in(Mode m, long long sent, long long frames) {
    return sent * senders(m) + (loops(m) ? frames : 0);
}
long long datagrams_out(Mode m, long long frames) { return frames * (loops(m) ? 2 : 1); }

void print_one(int n, int seconds, bool sacn_out, Mode mode, const Report& r, const EngineCost& e, double fwd_cpu) {
    const Counted& c = r.engine[0];
    const double cpu = e.cpu.total();
    const double engine_us = per(cpu, c.frames);
    const double fwd_us = per(fwd_cpu, r.forwarder.frames);
    const bool show = mode == Mode::show;
    std::printf("universes %d, %d s, output %s, %s\n", n, seconds, sacn_out ? "sACN" : "Art-Net",
                show ? "show (main and backup per universe, own output looped back)"
                     : mode == Mode::floor ? "floor (the show's datagrams, the backup's to universe 0)"
                                           : "one sender per universe");
    std::printf("input datagrams sent (per side)  %lld\n", r.sent);
    std::printf("host UDP in / errors / rcvbuf    %lld / %lld / %lld\n", r.snmp.in, r.snmp.errors, r.snmp.rcvbuf);
    std::printf("%-33s %16s %16s\n", "", "engine", "bare forwarder");
    std::printf("%-33s %16lld %16lld\n", "dropped at its port", r.port_drops[0], r.forwarder_drops);
    std::printf("%-33s %16lld %16lld\n", "output frames", c.frames, r.forwarder.frames);
    std::printf("%-33s %7lld..%-8lld %7lld..%-8lld\n", "  per stream", c.min_frames, c.max_frames,
                r.forwarder.min_frames, r.forwarder.max_frames);
    std::printf("%-33s %16lld %16lld\n", "output sequence gaps", c.gaps, r.forwarder.gaps);
    std::printf("%-33s %16lld %16lld\n", "streams with an interval > 2 ticks", c.late_streams,
                r.forwarder.late_streams);
    std::printf("%-33s %16.1f %16.1f\n", "  worst interval (ms)", c.worst_interval_ms, r.forwarder.worst_interval_ms);
    std::printf("%-33s %16lld %16lld\n", "input frames seen at the output", c.fresh, r.forwarder.fresh);
    if (show) std::printf("%-33s %16lld\n", "backup frames at the output", c.backup);
    std::printf("%-33s %16.2f %16.2f\n", "CPU (s)", cpu, fwd_cpu);
    std::printf("%-33s %7.2f/%-8.2f\n", "  user / system (s)", e.cpu.user, e.cpu.system);
    std::printf("%-33s %16.1f %16.1f\n", "  % of a core", 100.0 * cpu / seconds, 100.0 * fwd_cpu / seconds);
    std::printf("%-33s %16.2f %16.2f\n", "CPU us per bridged frame", engine_us, fwd_us);
    const long long handled = datagrams_in(mode, r.sent, c.frames) + datagrams_out(mode, c.frames);
    std::printf("%-33s %16.2f %16.2f\n", "CPU us per datagram in or out", per(cpu, handled),
                per(fwd_cpu, r.forwarder.frames * 2));
    std::printf("engine / forwarder               %.2fx\n", fwd_us > 0 ? engine_us / fwd_us : 0.0);
    std::printf("engine RSS                       %ld KiB\n", e.rss_kib);
    std::printf("load average                     %s\n", load_average().c_str());
}

// The three engines side by side, then what each difference costs.
void print_compare(int n, int seconds, bool sacn_out, const std::vector<Arm>& arms, const Report& r,
                   const std::vector<EngineCost>& costs, double fwd_cpu) {
    std::printf("universes %d, %d s, output %s, single / floor / show side by side, load average %s\n", n, seconds,
                sacn_out ? "sACN" : "Art-Net", load_average().c_str());
    std::printf("  single: one sender per universe\n");
    std::printf("  floor:  as show, but the backup's datagrams carry universe 0 (read, checked, counted, not arbitrated)\n");
    std::printf("  show:   a main (priority 100) and a backup (priority 90) per universe, own output looped back\n");
    std::printf("input datagrams sent (per sender) %lld\n", r.sent);
    std::printf("host UDP in / errors / rcvbuf    %lld / %lld / %lld\n", r.snmp.in, r.snmp.errors, r.snmp.rcvbuf);
    std::printf("%-33s", "");
    for (const Arm& a : arms) std::printf(" %10s", mode_name(a.mode));
    std::printf(" %10s\n", "forwarder");
    const auto row = [&](const char* name, const char* fmt, auto engine, auto forwarder) {
        std::printf("%-33s", name);
        for (std::size_t i = 0; i < arms.size(); ++i) std::printf(fmt, engine(i));
        if constexpr (!std::is_same_v<decltype(forwarder), std::nullptr_t>) std::printf(fmt, forwarder());
        std::printf("\n");
    };
    const auto frames = [&](std::size_t i) { return r.engine[i].frames; };
    const auto handled = [&](std::size_t i) {
        return datagrams_in(arms[i].mode, r.sent, frames(i)) + datagrams_out(arms[i].mode, frames(i));
    };
    row("dropped at its port", " %10lld", [&](std::size_t i) { return r.port_drops[i]; },
        [&] { return r.forwarder_drops; });
    row("output frames", " %10lld", frames, [&] { return r.forwarder.frames; });
    row("output sequence gaps", " %10lld", [&](std::size_t i) { return r.engine[i].gaps; },
        [&] { return r.forwarder.gaps; });
    row("streams with an interval > 2 ticks", " %10lld", [&](std::size_t i) { return r.engine[i].late_streams; },
        [&] { return r.forwarder.late_streams; });
    row("input frames seen at the output", " %10lld", [&](std::size_t i) { return r.engine[i].fresh; },
        [&] { return r.forwarder.fresh; });
    row("backup frames at the output", " %10lld", [&](std::size_t i) { return r.engine[i].backup; }, nullptr);
    row("datagrams in per bridged frame", " %10.2f",
        [&](std::size_t i) { return double(datagrams_in(arms[i].mode, r.sent, frames(i))) / double(frames(i) ? frames(i) : 1); },
        [] { return 1.0; });
    row("datagrams out per bridged frame", " %10.2f",
        [&](std::size_t i) { return double(datagrams_out(arms[i].mode, frames(i))) / double(frames(i) ? frames(i) : 1); },
        [] { return 1.0; });
    row("CPU (s)", " %10.3f", [&](std::size_t i) { return costs[i].cpu.total(); }, [&] { return fwd_cpu; });
    row("  user (s)", " %10.3f", [&](std::size_t i) { return costs[i].cpu.user; }, nullptr);
    row("  system (s)", " %10.3f", [&](std::size_t i) { return costs[i].cpu.system; }, nullptr);
    row("CPU us per bridged frame", " %10.2f", [&](std::size_t i) { return per(costs[i].cpu.total(), frames(i)); },
        [&] { return per(fwd_cpu, r.forwarder.frames); });
    row("  user us per bridged frame", " %10.2f", [&](std::size_t i) { return per(costs[i].cpu.user, frames(i)); },
        nullptr);
    row("  system us per bridged frame", " %10.2f",
        [&](std::size_t i) { return per(costs[i].cpu.system, frames(i)); }, nullptr);
    row("CPU us per datagram in or out", " %10.2f", [&](std::size_t i) { return per(costs[i].cpu.total(), handled(i)); },
        [&] { return per(fwd_cpu, r.forwarder.frames * 2); });
    row("engine RSS (KiB)", " %10ld", [&](std::size_t i) { return costs[i].rss_kib; }, nullptr);

    const auto us = [&](std::size_t i) { return per(costs[i].cpu.total(), frames(i)); };
    const auto user_us = [&](std::size_t i) { return per(costs[i].cpu.user, frames(i)); };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("show / single                    %.2fx  (per bridged frame, all costs)\n", ratio(us(2), us(0)));
    std::printf("floor / single                   %.2fx  (two more datagrams in and one out per frame)\n",
                ratio(us(1), us(0)));
    std::printf("show / floor                     %.2fx  (arbitration alone)\n", ratio(us(2), us(1)));
    std::printf("show - floor, user us per frame  %+.2f  (arbitration's own code; floor user %.2f)\n",
                user_us(2) - user_us(1), user_us(1));
    // The system splits a process's time between user and system by sampling at its timer tick;
    // only the sum is measured exactly, so under a second of CPU the split swings from run to run.
    std::printf("(user and system are the system's sampled split of the exact total: compare totals, or repeat)\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 2048) : 512;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const bool sacn_out = !(argc > 3 && std::string(argv[3]) == "artnet");
    const std::string kind = argc > 4 ? argv[4] : "single";
    std::vector<Mode> modes;
    if (kind == "single") modes = {Mode::single};
    else if (kind == "show") modes = {Mode::show};
    else if (kind == "floor") modes = {Mode::floor};
    else if (kind == "compare") modes = {Mode::single, Mode::floor, Mode::show};
    else {
        std::fprintf(stderr, "usage: bench_bridge_load [N] [seconds] [sacn|artnet] [single|show|floor|compare]\n");
        return 2;
    }

    // Each engine's input port and its output's counting socket, all on loopback. The probes are
    // held until every port is known, so no two ports are the same.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int big = 16 << 20;
    const auto counting_socket = [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        return fd;
    };
    std::vector<std::optional<ListenSocket>> probes;
    std::vector<Arm> arms;
    for (Mode m : modes) {
        probes.push_back(make_listen_socket("lo", 0, {}, false));
        Arm a;
        a.mode = m;
        a.in_port = bound_port(probes.back()->fd());
        a.out_fd = counting_socket();
        a.out_port = bound_port(a.out_fd);
        arms.push_back(a);
    }
    // The forwarder's input port and its counting socket.
    probes.push_back(make_listen_socket("lo", 0, {}, false));
    const std::uint16_t fwd_port = bound_port(probes.back()->fd());
    probes.clear();
    const int fwd_out_fd = counting_socket();
    const std::uint16_t fwd_out_port = bound_port(fwd_out_fd);

    const auto start = Clock::now() + 1s;
    const auto window_begin = start + kWarmUp;
    const auto window_end = window_begin + std::chrono::seconds(seconds);
    int pipe_fd[2], fwd_pipe[2];
    if (pipe(pipe_fd) != 0 || pipe(fwd_pipe) != 0) return 1;
    // Every process is made before any thread, so each starts from a plain single-threaded copy.
    const pid_t forwarder = fork();
    if (forwarder == 0) {
        close(fwd_pipe[0]);
        forward(n, fwd_port, fwd_out_port, window_begin, window_end, fwd_pipe[1]);
        _exit(0);
    }
    close(fwd_pipe[1]);
    for (Arm& a : arms) {
        int p[2];
        if (pipe(p) != 0) return 1;
        a.pid = fork();
        if (a.pid == 0) {
            close(p[0]);
            run_engine(n, a, sacn_out, window_begin, window_end, p[1]);
            _exit(0);
        }
        close(p[1]);
        a.report_fd = p[0];
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fd[0]);
        load_and_count(n, arms, fwd_port, fwd_out_fd, sacn_out, start, window_begin, window_end, pipe_fd[1]);
        _exit(0);
    }
    close(pipe_fd[1]);
    for (const Arm& a : arms) close(a.out_fd);
    close(fwd_out_fd);

    Report r;
    bool got = read(pipe_fd[0], &r, sizeof r) == ssize_t(sizeof r);
    double fwd_cpu = 0;
    got = read(fwd_pipe[0], &fwd_cpu, sizeof fwd_cpu) == ssize_t(sizeof fwd_cpu) && got;
    std::vector<EngineCost> costs(arms.size());
    for (std::size_t i = 0; i < arms.size(); ++i) {
        got = read(arms[i].report_fd, &costs[i], sizeof costs[i]) == ssize_t(sizeof costs[i]) && got;
        waitpid(arms[i].pid, nullptr, 0);
    }
    waitpid(child, nullptr, 0);
    waitpid(forwarder, nullptr, 0);
    if (!got) {
        std::fprintf(stderr, "an engine, the load or the forwarder process reported nothing\n");
        return 1;
    }
    if (arms.size() == 1) print_one(n, seconds, sacn_out, arms[0].mode, r, costs[0], fwd_cpu);
    else print_compare(n, seconds, sacn_out, arms, r, costs, fwd_cpu);
    return 0;
}
