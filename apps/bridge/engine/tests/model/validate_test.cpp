// Validation: which problem is named when a graph has one, and that the order of the checks
// decides which is named when it has several.
#include <gtest/gtest.h>

#include "model/validate.hpp"

namespace plivon {
namespace {

// Sets only the id, kind and target; every other field keeps the default of Output, so a case that
// fails does so for what it sets itself.
Output out(std::uint32_t id, OutputKind kind, Target target) {
    Output o;
    o.id = id;
    o.kind = kind;
    o.target = target;
    return o;
}
// Each of these two builders uses the one-to-all target its kind accepts. A case made with them
// gets past the target check, and the message it expects must come from something else.
Output artnet(std::uint32_t id) { return out(id, OutputKind::art_net, Target::broadcast()); }
Output sacn(std::uint32_t id) { return out(id, OutputKind::sacn, Target::multicast()); }
// Takes the output by value and returns the changed copy, so it can wrap any of the builders
// above. The kind is not looked at, which lets a case put a sync universe on an Art-Net output and
// expect the refusal.
Output synced(Output o, std::uint16_t sync) {
    o.sync_universe = sync;
    return o;
}

// Each tap is written as wire universe first, then local slot, so {32767, 0} tests the wire limit
// and {0, 31} the slot limit.
Source src(std::uint32_t id, SourceKind kind, std::vector<UniverseTap> taps = {}) {
    Source s;
    s.id = id;
    s.kind = std::move(kind);
    s.universe_map = std::move(taps);
    return s;
}

// The output and universe arguments form the route's primary target. Mirrors are further targets
// of the same route and go through the same lookup, range and duplicate checks.
Route route(std::uint32_t id, std::uint32_t output, std::uint16_t universe, std::vector<RouteInput> inputs = {},
            std::vector<RouteTarget> mirrors = {}) {
    Route r;
    r.id = id;
    r.output = output;
    r.out_universe = universe;
    r.inputs = std::move(inputs);
    r.mirrors = std::move(mirrors);
    return r;
}

// Only the source id and slot vary between cases; the remaining values are fixed, so they cannot
// explain a difference between two results.
RouteInput input(std::uint32_t source, std::uint8_t slot) { return RouteInput{source, slot, 255, false, true, false}; }

// The lists are passed as sources, outputs, routes, but validation looks at outputs before
// sources, as one of the cases below shows.
RoutingGraph graph(std::vector<Source> s, std::vector<Output> o, std::vector<Route> r) {
    RoutingGraph g;
    g.sources = std::move(s);
    g.outputs = std::move(o);
    g.routes = std::move(r);
    return g;
}

// The message is compared as a whole, so the ids and limits inside the text are tested along with
// the kind of problem. Rewording an error in validate means changing it here too.
struct Case {
    const char* name;
    RoutingGraph graph;
    const char* message;  // nullptr: valid
};

// A plain host address for unicast targets, which both output kinds accept.
const Ipv4 kNode{{10, 0, 0, 9}};

// Cases with two faults pin the order of the checks. Outputs come before sources, and a tap's slot
// before its wire universe: the sACN tap {0, 40} breaks both rules and is reported for slot 40.
// Routes are finished one at a time, id first, then targets, then inputs, so the bad input of
// route 1 is named before the missing output of route 2.
TEST(Validate, Table) {
    // Limits are tested on both sides: slots 31 and 32, Art-Net universes 32767 and 32768, sACN
    // universes 0, 1, 63999 and 64000. Targets must be unique as (output, universe) pairs across
    // primaries and mirrors, armed or not: route 2 with primary (1, 1) and mirror (1, 0) collides
    // with route 1, whose primary is (1, 0).
    const std::vector<Case> cases = {
        {"empty graph", RoutingGraph{}, nullptr},
        {"sACN broadcast", graph({}, {out(4, OutputKind::sacn, Target::broadcast())}, {}),
         "output 4 (sACN) cannot use broadcast"},
        {"Art-Net multicast", graph({}, {out(1, OutputKind::art_net, Target::multicast())}, {}),
         "output 1 (Art-Net) cannot use multicast"},
        {"unicast suits both", graph({}, {out(1, OutputKind::sacn, Target::unicast(kNode)),
                                          out(2, OutputKind::art_net, Target::unicast(kNode))}, {}),
         nullptr},
        {"duplicate output id", graph({}, {artnet(3), sacn(3)}, {}), "duplicate output id 3"},
        {"the second of two equal ids fails on its target first",
         graph({}, {artnet(3), out(3, OutputKind::sacn, Target::broadcast())}, {}),
         "output 3 (sACN) cannot use broadcast"},

        {"sACN sync universes 1 and 63999", graph({}, {synced(sacn(1), 1), synced(sacn(2), 63999)}, {}), nullptr},
        {"sACN sync universe on a unicast output", graph({}, {synced(out(1, OutputKind::sacn, Target::unicast(kNode)), 9)}, {}),
         nullptr},
        {"sync universe equal to a data universe", graph({}, {synced(sacn(1), 5)}, {route(1, 1, 5)}), nullptr},
        {"sACN sync universe 0", graph({}, {synced(sacn(2), 0)}, {}), "output 2: sync_universe 0 invalid (1..=63999)"},
        {"sACN sync universe 64214", graph({}, {synced(sacn(2), 64214)}, {}),
         "output 2: sync_universe 64214 invalid (1..=63999)"},
        {"sync universe on Art-Net", graph({}, {synced(artnet(3), 1)}, {}),
         "output 3: sync_universe is for sACN outputs only"},

        {"local slot 31", graph({src(1, ArtNetKind{}, {{0, 31}})}, {}, {}), nullptr},
        {"local slot 32", graph({src(1, ArtNetKind{}, {{0, 32}})}, {}, {}), "source 1: local slot 32 >= NU (32)"},
        {"Art-Net wire 32767", graph({src(1, ArtNetKind{}, {{32767, 0}})}, {}, {}), nullptr},
        {"Art-Net wire 32768", graph({src(2, ArtNetKind{}, {{32768, 0}})}, {}, {}),
         "source 2: Art-Net wire universe 32768 > 0x7FFF"},
        {"sACN wire 1 and 63999", graph({src(1, SacnKind{}, {{1, 0}, {63999, 1}})}, {}, {}), nullptr},
        {"sACN wire 0", graph({src(1, SacnKind{}, {{0, 0}})}, {}, {}), "source 1: sACN wire universe 0 invalid (1..=63999)"},
        {"sACN wire 64000, muted", graph({src(1, SacnKind{}, {{64000, 0, false}})}, {}, {}),
         "source 1: sACN wire universe 64000 invalid (1..=63999)"},
        {"MA-Net3 wire unchecked", graph({src(1, Manet3Kind{}, {{500, 0}})}, {}, {}), nullptr},
        {"slot checked before wire", graph({src(1, SacnKind{}, {{0, 40}})}, {}, {}), "source 1: local slot 40 >= NU (32)"},
        {"outputs checked before sources",
         graph({src(1, SacnKind{}, {{0, 0}})}, {out(1, OutputKind::art_net, Target::multicast())}, {}),
         "output 1 (Art-Net) cannot use multicast"},
        {"duplicate source ids", graph({src(1, ArtNetKind{}), src(1, SacnKind{})}, {artnet(1)}, {route(1, 1, 0, {input(1, 0)})}),
         "duplicate source id 1"},
        {"duplicate source id named before a later source's taps",
         graph({src(4, ArtNetKind{}), src(4, ArtNetKind{}), src(5, SacnKind{}, {{0, 0}})}, {}, {}), "duplicate source id 4"},
        {"equal ids in different lists are fine",
         graph({src(1, ArtNetKind{})}, {artnet(1)}, {route(1, 1, 0, {input(1, 0)})}), nullptr},

        {"missing output", graph({}, {artnet(1)}, {route(5, 2, 0)}), "route 5 references missing output 2"},
        {"Art-Net universe 32768", graph({}, {artnet(1)}, {route(5, 1, 32768)}), "route 5: Art-Net out_universe 32768 > 0x7FFF"},
        {"sACN universe 0", graph({}, {sacn(1)}, {route(5, 1, 0)}), "route 5: sACN out_universe 0 invalid (1..=63999)"},
        {"sACN universe 64000 on a mirror", graph({}, {artnet(1), sacn(2)}, {route(5, 1, 0, {}, {{2, 64000}})}),
         "route 5: sACN out_universe 64000 invalid (1..=63999)"},
        {"mirror to a missing output", graph({}, {artnet(1)}, {route(5, 1, 0, {}, {{7, 1}})}),
         "route 5 references missing output 7"},
        {"two routes on one universe", graph({}, {artnet(1)}, {route(1, 1, 0), route(2, 1, 0)}),
         "duplicate (output 1, out_universe 0)"},
        {"a mirror repeating another route's target", graph({}, {artnet(1)}, {route(1, 1, 0), route(2, 1, 1, {}, {{1, 0}})}),
         "duplicate (output 1, out_universe 0)"},
        {"a disarmed mirror still counts", graph({}, {artnet(1)}, {route(1, 1, 0), route(2, 1, 1, {}, {{1, 0, false}})}),
         "duplicate (output 1, out_universe 0)"},
        {"a mirror repeating its own primary", graph({}, {artnet(1)}, {route(3, 1, 4, {}, {{1, 4}})}),
         "duplicate (output 1, out_universe 4)"},
        {"same universe on two outputs", graph({}, {artnet(1), artnet(2)}, {route(1, 1, 0), route(2, 2, 0)}), nullptr},
        {"missing output before missing source", graph({}, {artnet(1)}, {route(5, 9, 0, {input(7, 0)})}),
         "route 5 references missing output 9"},
        {"missing source", graph({src(1, ArtNetKind{})}, {artnet(1)}, {route(5, 1, 0, {input(1, 0), input(2, 0)})}),
         "route 5 input references missing source 2"},
        {"input slot 40", graph({src(1, ArtNetKind{})}, {artnet(1)}, {route(7, 1, 0, {input(1, 40)})}),
         "route 7 input local_universe 40 >= NU (32)"},
        {"input slot unmapped by its source is fine", graph({src(1, ArtNetKind{})}, {artnet(1)}, {route(7, 1, 0, {input(1, 31)})}),
         nullptr},
        {"duplicate route ids", graph({}, {artnet(1)}, {route(7, 1, 0), route(7, 1, 1)}), "duplicate route id 7"},
        {"duplicate route id named before its targets", graph({}, {artnet(1)}, {route(7, 1, 0), route(7, 9, 0)}),
         "duplicate route id 7"},
        {"earlier route's input before later route's target",
         graph({}, {artnet(1)}, {route(1, 1, 0, {input(3, 0)}), route(2, 9, 0)}),
         "route 1 input references missing source 3"},
    };
    for (const Case& c : cases) {
        // All cases share the same assertion lines, so the name in the trace is what tells them
        // apart in a failure.
        SCOPED_TRACE(c.name);
        Status s = validate(c.graph);
        if (c.message) {
            // A fatal assertion, because the message below exists only for a failed status. It
            // ends the whole test, so the cases after it do not run.
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.error(), c.message);
        } else {
            // GoogleTest evaluates the streamed text only when the expectation fails, so error()
            // is not asked of a status that is ok.
            EXPECT_TRUE(s.ok()) << s.error();
        }
    }
}

// Starts from a valid graph and then gives it odd settings that validation must let through. Both
// routes read slot 0 of source 1, which is allowed; their targets differ, (1, 0) and (1, 1),
// because sharing a target is not.
TEST(Validate, LeavesUncheckedSettingsAlone) {
    RoutingGraph g = graph({src(1, ArtNetKind{})}, {artnet(1)}, {route(1, 1, 0, {input(1, 0)}), route(2, 1, 1, {input(1, 0)})});
    g.routes[0].manual_override = 12;  // beyond its inputs
    g.routes[0].modifiers = Modifiers{true, 0, 600, 2};
    g.routes[1].failover.ttl_ms = 0;
    g.frame_hz = -1;
    g.master.level = 0;
    // Wire universe 5 and slot 3 are within their limits, so only the repetition is on trial.
    // Unlike ids and route targets, taps need not be unique.
    g.sources[0].universe_map = {{5, 3}, {5, 3}};  // repeated taps
    g.sources[0].iface = "no-such-interface";
    // The second call to validate runs only on failure, to supply the message.
    EXPECT_TRUE(validate(g).ok()) << validate(g).error();
}

// Every output protocol's described universes are exactly the ones validation lets a route send,
// and its one-to-all addressing is the one accepted; the tag names the kind both ways.
TEST(Validate, FollowsEachOutputProtocolsDescription) {
    // Walks the protocol table itself, so an entry added there is tested without a change here.
    for (const OutputProtocol& p : kOutputProtocols) {
        SCOPED_TRACE(std::string(p.info.tag));
        EXPECT_EQ(output_kind_from_tag(p.info.tag), p.kind);
        // The range is dereferenced without a check, so every entry in the table has to describe
        // one.
        const UniverseRange& range = *p.info.universes;
        // A protocol has exactly one accepted one-to-all form: multicast if its description says
        // so, otherwise broadcast. The opposite form is kept as the one that must be refused.
        const Target one_to_all = p.multicast ? Target::multicast() : Target::broadcast();
        const Target other = p.multicast ? Target::broadcast() : Target::multicast();
        // Takes the universe as unsigned so that the sums below are done before narrowing to 16
        // bits. The source stays Art-Net for every protocol, since an input's protocol need not
        // match the output's.
        auto sending = [&](unsigned universe, Target target) {
            return graph({src(1, ArtNetKind{})}, {out(1, p.kind, target)},
                         {route(1, 1, static_cast<std::uint16_t>(universe), {input(1, 0)})});
        };
        // The two ends of the range are sent with different addressing, so one-to-all and unicast
        // are both shown to be accepted.
        EXPECT_TRUE(validate(sending(range.first, one_to_all)).ok());
        EXPECT_TRUE(validate(sending(range.last, Target::unicast(Ipv4{{10, 0, 0, 9}}))).ok());
        // One past the end is 32768 for Art-Net and 64000 for sACN, and both still fit in 16 bits.
        // With a range ending at 65535 the cast would wrap to 0.
        EXPECT_FALSE(validate(sending(range.last + 1u, one_to_all)).ok());
        // The guard matters for a range starting at 0: 0 - 1u wraps, and the cast would turn it
        // into 65535, which tests the upper limit again and not the lower one.
        if (range.first > 0) EXPECT_FALSE(validate(sending(range.first - 1u, one_to_all)).ok());
        // The universe is in range here, so the addressing is the only fault, and the message must
        // carry the protocol's display name, not its tag.
        EXPECT_EQ(validate(sending(range.first, other)).error(),
                  "output 1 (" + std::string(p.info.name) + ") cannot use " + (p.multicast ? "broadcast" : "multicast"));
    }
    // An unknown tag gives no kind at all; it does not fall back to one of the known protocols.
    EXPECT_EQ(output_kind_from_tag("dmx"), std::nullopt);
}

}  // namespace
}  // namespace plivon
