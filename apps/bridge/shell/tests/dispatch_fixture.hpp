/*
 * Lets dispatcher tests send a command as a name and JSON text, then read back the reply, the
 * engine commands as short strings, and the stored file. use_graph swaps in a new application
 * state on the same engine and file path. It does not clear the commands the engine has already
 * recorded.
 */
#pragma once
// A dispatcher over a fake engine and platform, with a small stored graph and its config.json.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatch.hpp"
#include "shell_test_support.hpp"

namespace plivon::testing {

// The case numbers are the positions of the alternatives in Command, so reordering that variant
// means renumbering here. An index above 7 reads as "Shutdown", which would include a newly
// appended command.
inline std::string describe(const Command& c) {
    // Order and duplicates are kept: {3, 1, 3} becomes "[3,1,3]" and an empty list "[]".
    auto ids = [](const std::vector<std::uint32_t>& v) {
        std::string s;
        for (auto id : v) s += (s.empty() ? "" : ",") + std::to_string(id);
        return "[" + s + "]";
    };
    switch (c.index()) {
        case 0: return "SetGraph";
        case 1: return "Start";
        case 2: return "Stop";
        case 3: return std::string("SetBlackout ") + (std::get<3>(c).on ? "on" : "off");
        case 4: {
            const auto& d = std::get<4>(c);
            return std::string("SetDmxSubscribe ") + (d.on ? "on" : "off") +
                   (d.source ? " source " + std::to_string(*d.source) : "");
        }
        case 5: return "SetRouteDmx " + ids(std::get<5>(c).ids);
        case 6: return "SetSourceDmx " + ids(std::get<6>(c).ids);
        case 7: return "SetOutputDmx " + ids(std::get<7>(c).ids);
        default: return "Shutdown";
    }
}

// One MA-Net3 input without interface, one Art-Net output and two plain routes.
inline RoutingGraph base_graph() {
    RoutingGraph g = empty_graph();
    g.sources.push_back(manet_source(1, ""));
    g.outputs.push_back(output(1, OutputKind::art_net));
    g.routes.push_back(route(1, 1, 0, 0));
    g.routes.push_back(route(2, 1, 1, 1));
    return g;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { use_graph(base_graph()); }

    void use_graph(RoutingGraph g) {
        app_ = std::make_shared<AppState>(dir_.path() / "config.json", engine_, std::move(g));
        // Saving at once gives file() a content to compare before and after a call.
        app_->save();
        dispatcher_.set_app(app_);
    }

    Reply call(std::string_view name, std::string_view args = "{}") { return dispatcher_.dispatch(name, args); }

    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const Command& c : engine_->commands()) out.push_back(describe(c));
        return out;
    }

    std::string file() const { return slurp(dir_.path() / "config.json"); }

    TempDir dir_;
    std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
    FakePlatform platform_;
    // Built from platform_, so it has to be declared after it.
    Dispatcher dispatcher_{platform_};
    std::shared_ptr<AppState> app_;
};

}  // namespace plivon::testing
