// Any bytes given to the graph loader yield a graph or one short, valid UTF-8 message (it ends up
// in a dialog and a log line, whatever the file held), and every graph it yields survives being
// written (compact and pretty) and read back unchanged.
//
// Build with clang, -DPLIVON_FUZZ=ON -DPLIVON_SANITIZE=address, then seed a corpus outside the
// tree from the fixtures:
//   mkdir -p fuzz-corpus-model && cp apps/bridge/engine/tests/fixtures/graph/* fuzz-corpus-model/
//   build-fuzz/apps/bridge/engine/fuzz_load_graph -max_total_time=300 -max_len=8192 fuzz-corpus-model
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.hpp"
#include "migrate/load_graph.hpp"
#include "model/graph_json.hpp"
#include "model/validate.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_load_graph: %s\n", what);
        std::abort();
    }
}

// Room for the longest fixed text plus one quoted excerpt; a message that grows with the input
// quotes it uncut.
constexpr std::size_t kMaxMessageBytes = 512;

void check_refusal(const std::string& message) {
    require(!message.empty(), "a refusal without a message");
    require(message.size() <= kMaxMessageBytes, "a refusal message that grows with the input");
    require(plivon::json::utf8_lossy(message) == message, "a refusal message that is not valid UTF-8");
}

void round_trip(const plivon::RoutingGraph& g) {
    for (const std::string& text : {plivon::write_graph_compact(g), plivon::write_graph_pretty(g)}) {
        auto back = plivon::read_graph(text);
        require(back.ok(), "a written graph does not read back");
        require(*back == g, "a written graph reads back different");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto loaded = plivon::load_graph(text);
    if (loaded) {
        (void)plivon::validate(*loaded);
        round_trip(*loaded);
    } else {
        check_refusal(loaded.error());
    }

    // The reader on its own, without the loader's shape detection and validation.
    auto read = plivon::read_graph(text);
    if (read) {
        round_trip(*read);
    } else {
        check_refusal(read.error());
    }
    return 0;
}
