// plivon check and plivon migrate, run as the real executable: exit status, the one line on
// stdout or stderr, and that migrate prints exactly the bytes the application saves.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "json/value.hpp"
#include "migrate/load_graph.hpp"
#include "model/graph_json.hpp"

namespace {

namespace fs = std::filesystem;

// What one run of the executable left behind. The status stays -1 unless the process exited by
// itself, so a crash can never match the 0, 1 or 2 that the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary so that comparisons are exact. A file that cannot be opened gives an empty
// string, not an error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // string, and dir_ is set only after it has succeeded.
        std::string tmpl = (fs::temp_directory_path() / "plivon-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The error_code form does not throw, so a failed clean-up cannot turn into a test error.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Replaces a file of the same name, which lets loops reuse bad.json and in.json. The stream is
    // a temporary that closes at the end of its statement, so the bytes are written out before a
    // child process opens the file.
    fs::path file(const std::string& name, const std::string& content) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    // Runs plivon with `args` in the temporary directory, stdout and stderr captured to files.
    Outcome plivon(const std::vector<std::string>& args) {
        // Files instead of pipes: the child can write any amount without the parent having to
        // drain it. O_TRUNC below clears what the previous run left.
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        pid_t pid = ::fork();
        if (pid == 0) {
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The child must end here on failure, or it would go on running the tests as a second
            // copy. _exit skips the exit handlers and buffered output inherited from the parent;
            // 127 is a status no test expects. The chdir lets tests pass bare file names.
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(127);
            // argv[0] is the program itself and the list must end with a null pointer. The casts
            // drop const because execv takes char* elements, though it does not change the
            // strings.
            std::vector<char*> argv{const_cast<char*>(PLIVON_EXE)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(PLIVON_EXE, argv.data());
            ::_exit(127);
        }
        Outcome r;
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        // By now the child has been waited for, so both capture files are complete. Death by a
        // signal is reported as -1.
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        r.out = read_all(out);
        r.err = read_all(err);
        return r;
    }

    fs::path dir_;
};

// Both fixtures are read before main starts. A wrong fixture path shows up as empty content in the
// tests that use them, not as an error here.
const std::string kShow = read_all(fs::path(PLIVON_FIXTURES) / "graph/show.plivon");
const std::string kBridgeConfig = read_all(fs::path(PLIVON_FIXTURES) / "graph/bridge_config.json");

TEST_F(CliTest, CheckSummarisesAcceptedFiles) {
    struct Row {
        const char* name;
        std::string content;
        const char* summary;
    };
    // The rows cover both plural and singular forms, with zero taking the plural. The summary
    // repeats the name as it was given on the command line, not the full path.
    for (const Row& row : {
             Row{"show.plivon", kShow, "show.plivon: ok — 2 sources, 2 outputs, 2 routes\n"},
             Row{"config.json", kBridgeConfig, "config.json: ok — 1 source, 2 outputs, 34 routes\n"},
             Row{"one.json", R"({"input_iface": "", "artnet": {"enabled": true, "disabled": [)"
                             R"(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31]}})",
                 "one.json: ok — 1 source, 1 output, 1 route\n"},
             Row{"empty.plivon",
                 R"({"version":2,"sources":[],"outputs":[],"routes":[],"master":{"level":255,"blackout":false,"fade_ms":0},"frame_hz":44})",
                 "empty.plivon: ok — 0 sources, 0 outputs, 0 routes\n"},
         }) {
        SCOPED_TRACE(row.name);
        file(row.name, row.content);
        Outcome r = plivon({"check", row.name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.summary);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliTest, RefusedFilesGiveTheMessageAloneOnStderr) {
    struct Row {
        const char* content;
        const char* message;
    };
    // The first two rows fail while the graph is being loaded. The third loads and is migrated,
    // but the resulting route has universe 0, outside 1 to 63999, and is stopped by validation.
    // Status 1 stands for contents that were read and refused, while 2 in the tests below means an
    // unreadable file or wrong usage.
    for (const Row& row : {
             Row{"[]", "config root is not a JSON object\n"},
             Row{R"({"version": 2})", "invalid RoutingGraph: missing field `sources`\n"},
             // Migrated graphs are validated as the application does before running them.
             Row{R"({"input_iface": "", "sacn": {"enabled": true}})", "route 1: sACN out_universe 0 invalid (1..=63999)\n"},
         }) {
        SCOPED_TRACE(row.content);
        file("bad.json", row.content);
        for (const char* command : {"check", "migrate"}) {
            Outcome r = plivon({command, "bad.json"});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, row.message) << command;
        }
    }
}

TEST_F(CliTest, UnreadableFilesAndWrongUsage) {
    for (const char* command : {"check", "migrate"}) {
        Outcome missing = plivon({command, "show.plivon"});
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.err, "plivon: show.plivon: No such file or directory\n");

        // The second pass meets the folder made by the first; create_directory then returns false
        // without throwing, so the loop can repeat it.
        fs::create_directory(dir_ / "folder");
        Outcome folder = plivon({command, "folder"});
        EXPECT_EQ(folder.status, 2);
        EXPECT_EQ(folder.err, "plivon: folder: Is a directory\n");
    }
    // A valid show, so the refusals below can come only from the arguments: too few, too many, an
    // unknown option, or an option without a file.
    file("a.json", kShow);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check"}, {"check", "a.json", "a.json"}, {"check", "--compact"}, {"migrate"},
             {"migrate", "a.json", "--pretty"}, {"migrate", "--compact"}, {"migrate", "a.json", "a.json"}}) {
        Outcome r = plivon(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("Usage: plivon"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A device would be read until memory runs out and a FIFO would wait forever: both are refused
// before reading, like a file larger than any graph.
TEST_F(CliTest, RefusesWhatIsNotARegularFileOrTooLarge) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    file("huge.json", "{");
    // Grows the file to one byte over the limit without writing that much data; the added part
    // reads as zeros.
    fs::resize_file(dir_ / "huge.json", plivon::kMaxFileBytes + 1);
    struct Row {
        const char* path;
        const char* err;
    };
    for (const char* command : {"check", "migrate"}) {
        for (const Row& row : {
                 Row{"/dev/zero", "plivon: /dev/zero: not a regular file\n"},
                 Row{"pipe", "plivon: pipe: not a regular file\n"},
                 Row{"huge.json", "plivon: huge.json: larger than 64 MiB\n"},
             }) {
            Outcome r = plivon({command, row.path});
            EXPECT_EQ(r.status, 2) << command << " " << row.path;
            EXPECT_EQ(r.err, row.err) << command;
            EXPECT_EQ(r.out, "");
        }
    }
}

// A command name is outside input like a file's contents: quoted cut, however long it is (one
// argument may be 128 KiB), with the usage after it.
TEST_F(CliTest, UnknownCommandIsQuotedCut) {
    // Linux counts the closing null byte in its 128 KiB limit for one argument, so 131071
    // characters is the longest name that can be passed. The third name joins bytes that are not
    // UTF-8 with a length that calls for cutting.
    for (const std::string& name : {std::string("frobnicate"), std::string(128 * 1024 - 1, 'x'),
                                    std::string("bad\xff\xfe") + std::string(200, 'y')}) {
        SCOPED_TRACE(name.size());
        Outcome r = plivon({name});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The expected quote comes from json::excerpt, so this test ties the command to that
        // helper and leaves the helper's exact cut to it.
        const std::string first_line = "plivon: unknown command '" + plivon::json::excerpt(name) + "'\n\nUsage: plivon";
        EXPECT_EQ(r.err.substr(0, first_line.size()), first_line);
        // Bounds the complete message, usage included. Echoing the 131071-character name would go
        // far past it.
        EXPECT_LT(r.err.size(), 2048u);
    }
}

TEST_F(CliTest, MigratePrintsTheBytesTheApplicationSaves) {
    for (const std::string& content : {kShow, kBridgeConfig}) {
        file("in.json", content);
        // The expected bytes are made inside the test process with the load and save functions,
        // then compared with what the separate executable prints.
        auto graph = plivon::load_graph(content);
        ASSERT_TRUE(graph.ok()) << graph.error();
        ASSERT_TRUE(plivon::save_graph_atomic(dir_ / "saved.plivon", *graph).ok());

        Outcome pretty = plivon({"migrate", "in.json"});
        EXPECT_EQ(pretty.status, 0) << pretty.err;
        EXPECT_EQ(pretty.out, read_all(dir_ / "saved.plivon"));

        Outcome compact = plivon({"migrate", "--compact", "in.json"});
        EXPECT_EQ(compact.status, 0) << compact.err;
        EXPECT_EQ(compact.out, plivon::write_graph_compact(*graph));
        // No line break anywhere, not even at the end, so the output is exactly what the compact
        // writer returns.
        EXPECT_EQ(compact.out.find('\n'), std::string::npos);
    }
}

// An sACN output's sync universe passes through check and migrate; on an Art-Net output it is refused.
TEST_F(CliTest, SyncUniversePassesThroughAndIsCheckedOnItsOutput) {
    // Must match the fixture's spacing to the character. The field is then inserted where the
    // writer itself would put it and with the same indentation, which is why migrate's output can
    // be compared with the edited text as it stands.
    const std::string patch = "\"patch\": {\n        \"id\": 9\n      }";
    const std::size_t at = kShow.find(patch);
    ASSERT_NE(at, std::string::npos);
    std::string synced = kShow;
    synced.insert(at + patch.size(), ",\n      \"sync_universe\": 7");
    file("synced.plivon", synced);
    EXPECT_EQ(plivon({"check", "synced.plivon"}).status, 0);
    Outcome migrated = plivon({"migrate", "synced.plivon"});
    EXPECT_EQ(migrated.status, 0) << migrated.err;
    EXPECT_EQ(migrated.out, synced);

    std::string on_art_net = kShow;
    // 13 is the length of the searched text, "patch": null with its quotes, so the new field lands
    // right behind it. The message expected below shows that this belongs to output 1.
    on_art_net.insert(kShow.find("\"patch\": null") + 13, ",\n      \"sync_universe\": 7");
    file("art.plivon", on_art_net);
    for (const char* command : {"check", "migrate"}) {
        Outcome r = plivon({command, "art.plivon"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "output 1: sync_universe is for sACN outputs only\n") << command;
    }
}

}  // namespace
