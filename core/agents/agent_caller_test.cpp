#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "agents/agent_caller.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "support/fake_process_table.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using AgentCaller::App;
using AgentCaller::Identification;
using testing::FakeProcessTable;

std::filesystem::path write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
}

class AgentCallerTest : public ::testing::Test {
protected:
    AgentCallerTest() {
        helperPath = write(temp / "bin" / "tarvik-mcp", "helper");
        table.processes[100] = {.parent = 99, .executable = helperPath.string(), .file = *fileNode(helperPath.string())};
    }
    void process(int32_t pid, int32_t parent, std::string executable, std::vector<std::string> arguments = {},
                 std::optional<std::string> workingDirectory = {}) {
        table.processes[pid] = {.parent = parent,
                                .executable = std::move(executable),
                                .arguments = std::move(arguments),
                                .workingDirectory = std::move(workingDirectory),
                                .file = {9, static_cast<uint64_t>(pid)}};
    }
    Identification identify() { return AgentCaller::identify(peer, helperPath, table); }
    std::string identity() {
        const Identification found = identify();
        EXPECT_EQ(found.kind, Identification::Kind::app);
        return found.app ? found.app->identity : "";
    }

    testing::TempDataFolder temp;
    std::filesystem::path helperPath;
    FakeProcessTable table;
    AgentPeer peer{.pid = 100, .startTicks = 100};
};

TEST_F(AgentCallerTest, OnlyTheLiveHelperIsAccepted) {
    process(99, 1, "/usr/share/code/code");
    EXPECT_EQ(identity(), "code (/usr/share/code)");

    FakeProcessTable::Process& helper = table.processes[100];
    helper.executable = helperPath.string() + " (deleted)";
    EXPECT_EQ(identify(), Identification::notHelper());
    helper.executable = helperPath.string();
    helper.file.inode += 1;
    EXPECT_EQ(identify(), Identification::notHelper());
    helper.file.inode -= 1;
    // Another process given the same id since the connection was made.
    helper.startTicks = 200;
    EXPECT_EQ(identify(), Identification::notHelper());
    helper.startTicks = 100;
    EXPECT_EQ(AgentCaller::identify(peer, temp / "missing", table), Identification::notHelper());

    helper.parent = 1;
    EXPECT_EQ(identify(), Identification::unknownParent());
    helper.parent = 99;
    table.processes.erase(99);
    EXPECT_EQ(identify(), Identification::unknownParent());
}

TEST_F(AgentCallerTest, ParentChangingDuringTheWalkIsUnknown) {
    process(99, 98, "/bin/sh");
    process(98, 1, "/usr/share/code/code");
    table.onStat = [this](int32_t pid) {
        if (pid == 99) table.processes[100].parent = 1;
    };
    EXPECT_EQ(identify(), Identification::unknownParent());
}

TEST_F(AgentCallerTest, LaunchersArePassedOver) {
    const std::filesystem::path npm = temp / "npm";
    write(npm / "package.json", R"({"name":"npm"})");
    const std::filesystem::path npx = write(npm / "bin" / "npx-cli.js", "");
    const std::filesystem::path gemini = temp / "gemini";
    write(gemini / "package.json", R"({"name":"@google/gemini-cli","version":"1"})");
    write(gemini / "dist" / "index.js", "");

    process(99, 98, "/usr/bin/bash", {"bash", "-c", "tarvik-mcp"});
    process(98, 97, "/usr/bin/node", {"node", npx.string(), "tarvik"});
    process(97, 96, "/usr/bin/dash", {"sh", "-c", "gemini"});
    process(96, 1, "/usr/local/bin/node", {"node", "--no-warnings", "dist/index.js"}, gemini.string());
    const Identification found = identify();
    ASSERT_TRUE(found.app);
    EXPECT_EQ(found.app->identity, "node @google/gemini-cli");
    EXPECT_EQ(found.app->script, "@google/gemini-cli");
    EXPECT_FALSE(found.app->team);

    // A launcher with nothing above it leaves the caller unknown.
    table.processes[97].parent = 1;
    table.processes.erase(96);
    EXPECT_EQ(identify(), Identification::unknownParent());
}

TEST_F(AgentCallerTest, ClimbsThroughOneInstallationToTheCatalogue) {
    // An editor's helper processes share its folder; the climb reaches the editor the
    // catalogue knows, at most 15 steps up.
    const auto chain = [this](int levels) {
        table.processes.erase(table.processes.begin(), table.processes.find(100));
        int32_t pid = 99;
        for (int level = 0; level < levels; ++level, --pid) process(pid, pid - 1, "/opt/cursor/cursor-helper");
        process(pid, 1, "/opt/cursor/cursor");
    };
    chain(15);
    EXPECT_EQ(identity(), "cursor (/opt/cursor)");
    chain(16);
    EXPECT_EQ(identity(), "cursor-helper (/opt/cursor)");
    // Another installation ends the climb.
    chain(1);
    table.processes[98].executable = "/usr/share/cursor/cursor";
    EXPECT_EQ(identity(), "cursor-helper (/opt/cursor)");
}

// Ends as a test stages them: a process ends when its id is put in `ended`.
class FakeProcessEnds final : public AgentCaller::ProcessEnds {
public:
    std::set<int32_t> ended;

    std::optional<int> watch(int32_t pid) override {
        watched_[next_] = pid;
        return next_++;
    }
    bool someEnded(std::span<const int> handles) override {
        return std::any_of(handles.begin(), handles.end(), [&](int handle) { return ended.contains(watched_.at(handle)); });
    }
    void release(int handle) override { watched_.erase(handle); }
    size_t held() const { return watched_.size(); }

private:
    std::map<int, int32_t> watched_;
    int next_ = 3;
};

// A kept identification is given again only while what it rests on holds: a packaged script
// starts the helper through a shell, is identified and kept, then one thing changes before the next call.
TEST(KnownCallers, AKeptIdentificationHoldsOnlyWhileItsProcessesDo) {
    struct Rig {
        testing::TempDataFolder temp;
        std::filesystem::path helperPath = write(temp / "bin" / "tarvik-mcp", "helper");
        FakeProcessTable table;
        FakeProcessEnds ends;
        AgentPeer peer{.pid = 100, .startTicks = 100};
        int stats = 0;

        Rig() {
            table.processes[100] = {.parent = 99, .executable = helperPath.string(), .file = *fileNode(helperPath.string())};
            table.processes[99] = {.parent = 98,
                                   .executable = "/usr/bin/dash",
                                   .arguments = {"sh", "-c", "tarvik-mcp"},
                                   .workingDirectory = "/home/user"};
            write(temp / "agent" / "package.json", R"({"name":"@example/agent"})");
            write(temp / "agent" / "cli.js", "");
            write(temp / "second" / "package.json", R"({"name":"@example/second"})");
            write(temp / "second" / "cli.js", "");
            table.processes[98] = {.parent = 1,
                                   .executable = "/usr/bin/node",
                                   .arguments = {"node", "cli.js"},
                                   .workingDirectory = (temp / "agent").string()};
            table.processes[97] = {.parent = 1, .executable = "/opt/other/other"};
            table.onStat = [this](int32_t) { ++stats; };
        }
    };
    struct Case {
        const char* change;
        std::function<void(Rig&)> make;
        Identification::Kind kind;
        std::string identity;
        // Whether the answer came from the kept identification, with no process read afresh.
        bool kept;
    };
    const std::string agent = "node @example/agent";
    const Case cases[] = {
        {"nothing", [](Rig&) {}, Identification::Kind::app, agent, true},
        {"the shell exec()s another program",
         [](Rig& rig) {
             rig.table.processes[99].executable = "/opt/tool/tool";
             rig.table.processes[99].arguments = {"tool"};
         },
         Identification::Kind::app, "tool (/opt/tool)", false},
        // An interpreter's answer rests on its arguments and working folder too.
        {"the application's arguments",
         [](Rig& rig) { rig.table.processes[98].arguments = {"node", "../second/cli.js"}; },
         Identification::Kind::app, "node @example/second", false},
        {"the application's working folder",
         [](Rig& rig) { rig.table.processes[98].workingDirectory = (rig.temp / "second").string(); },
         Identification::Kind::app, "node @example/second", false},
        {"an end only the watcher sees", [](Rig& rig) { rig.ends.ended.insert(99); }, Identification::Kind::app, agent,
         false},
        // A later shell given the ended one's id, running the same command under another application.
        {"the shell's id given to a later process",
         [](Rig& rig) {
             rig.ends.ended.insert(99);
             rig.table.processes[99].parent = 97;
             rig.table.processes[99].startTicks = 300;
         },
         Identification::Kind::app, "other (/opt/other)", false},
        {"a later helper with the helper's id",
         [](Rig& rig) {
             rig.table.processes[100].startTicks = 200;
             rig.peer.startTicks = 200;
         },
         Identification::Kind::app, agent, false},
        {"the helper's file replaced",
         [](Rig& rig) {
             const std::filesystem::path replacement = write(rig.temp / "new-tarvik-mcp", "helper");
             std::filesystem::rename(replacement, rig.helperPath);
         },
         Identification::Kind::notHelper, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Rig rig;
        {
            AgentCaller::KnownCallers known(rig.helperPath, rig.table, rig.ends);
            ASSERT_EQ(known.identify(rig.peer).kind, Identification::Kind::app);
            c.make(rig);
            rig.stats = 0;
            const Identification found = known.identify(rig.peer);
            EXPECT_EQ(found.kind, c.kind);
            EXPECT_EQ(found.app ? found.app->identity : "", c.identity);
            if (c.kind == Identification::Kind::app) {
                EXPECT_EQ(rig.stats == 0, c.kept);
            }
        }
        EXPECT_EQ(rig.ends.held(), 0u) << "a watch left open";
    }
}

TEST(AgentScript, Scripts) {
    testing::TempDataFolder temp;
    const std::string folder = temp.path().string();
    write(temp / "tool" / "lib" / "cli.js", "");
    std::filesystem::create_directories(temp / "tool" / "dir");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> workingDirectory;
        std::optional<std::string> script;
    };
    const Case cases[] = {
        {"absolute", {"node", folder + "/tool/lib/cli.js"}, std::nullopt, folder + "/tool/lib/cli.js"},
        {"relative", {"node", "-e", "lib/../lib/cli.js"}, folder + "/tool", folder + "/tool/lib/cli.js"},
        {"relative without a folder", {"node", "lib/cli.js"}, std::nullopt, std::nullopt},
        {"a folder first", {"node", folder + "/tool/dir", folder + "/tool/lib/cli.js"}, std::nullopt, std::nullopt},
        {"missing", {"node", folder + "/nothing.js"}, std::nullopt, std::nullopt},
        {"no argument", {"node"}, folder, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentScript::script(c.arguments, c.workingDirectory), c.script) << c.name;
    }
    EXPECT_TRUE(AgentScript::isInterpreter("python3.11"));
    EXPECT_TRUE(AgentScript::isInterpreter("node"));
    EXPECT_FALSE(AgentScript::isInterpreter("code"));
}

TEST(AgentScript, PackageNames) {
    testing::TempDataFolder temp;
    const std::string script = write(temp / "a" / "b" / "c" / "cli.js", "").string();
    EXPECT_FALSE(AgentScript::packageName(script));
    write(temp / "a" / "package.json", R"({"name":"outer"})");
    EXPECT_EQ(AgentScript::packageName(script), "outer");
    // The nearest package.json decides, even without a name.
    write(temp / "a" / "b" / "package.json", R"({"version":"1"})");
    EXPECT_FALSE(AgentScript::packageName(script));
    write(temp / "a" / "b" / "package.json", R"({"name":""})");
    EXPECT_FALSE(AgentScript::packageName(script));
    write(temp / "a" / "b" / "package.json", R"({"name":")" + std::string(215, 'n') + R"("})");
    EXPECT_FALSE(AgentScript::packageName(script));
    write(temp / "a" / "b" / "package.json", R"({"name":"x","pad":")" + std::string(1'048'576, ' ') + R"("})");
    EXPECT_FALSE(AgentScript::packageName(script));
    // Eight folders at most: the script's own and seven above.
    const std::filesystem::path seven = temp / "a" / "1" / "2" / "3" / "4" / "5" / "6" / "7";
    EXPECT_FALSE(AgentScript::packageName(write(seven / "8" / "cli.js", "").string()));
    const std::string shallower = write(seven / "cli.js", "").string();
    EXPECT_EQ(AgentScript::packageName(shallower), "outer");
}

TEST(AgentAppIdentity, Callers) {
    const AgentAccess::Caller program =
        AgentAppIdentity::caller({.identity = "code (/usr/share/code)", .team = "/usr/share/code"});
    EXPECT_EQ(program, (AgentAccess::Caller{.identity = "code (/usr/share/code)", .displayName = "code",
                                            .appPath = "/usr/share/code"}));
    const AgentAccess::Caller script =
        AgentAppIdentity::caller({.identity = "node /opt/x/cli.js", .host = "Terminal", .script = "cli.js"});
    EXPECT_EQ(script, (AgentAccess::Caller{.identity = "node /opt/x/cli.js", .displayName = "cli.js", .host = "Terminal"}));
    EXPECT_EQ(AgentAppIdentity::signedIdentifier("tool (x) (/opt/a (b))"), "tool (x)");
    EXPECT_EQ(AgentAppIdentity::signedIdentifier("codex (2DC432GLL2)"), "codex");
    EXPECT_FALSE(AgentAppIdentity::signedIdentifier("/usr/bin/tool"));
    EXPECT_FALSE(AgentAppIdentity::signedIdentifier(" (x)"));
}

// Real processes: an agent application starting the helper through sh, and an interpreter
// running a packaged script starting it through env.
class RealProcessTreeTest : public ::testing::Test {
protected:
    std::filesystem::path copyStandIn(const std::filesystem::path& to) {
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(TARVIK_AGENT_PROCESS_STAND_IN, to);
        ::chmod(to.c_str(), 0700);
        return to;
    }

    // Starts the tree and waits for the helper's process id.
    int32_t start(const std::filesystem::path& executable, std::vector<std::string> arguments) {
        tree = ChildProcess::start({.executable = executable,
                                    .arguments = std::move(arguments),
                                    .input = ChildStream::pipe(),
                                    .output = ChildStream::pipe()});
        std::string output;
        tree->wait(SystemMonotonicClock().seconds() + 20, {}, [&](std::string_view chunk) {
            output += chunk;
            return output.find('\n') != std::string::npos || chunk.empty();
        });
        return std::stoi(output);
    }

    void TearDown() override {
        if (!tree) return;
        tree->closeInput();
        tree->wait(SystemMonotonicClock().seconds() + 20);
    }

    testing::TempDataFolder temp;
    std::shared_ptr<ChildProcess> tree;
    ProcfsProcessTable table;
};

TEST_F(RealProcessTreeTest, ApplicationThroughShell) {
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    const std::filesystem::path application = copyStandIn(root / "app" / "agentapp");
    const std::filesystem::path helper = copyStandIn(root / "bin" / "tarvik-mcp");
    const int32_t pid = start(application, {"--", "/bin/sh", "-c", "'" + helper.string() + "'; true"});
    const std::optional<AgentPeer> peer = AgentPeer{.pid = pid, .uid = ::getuid(), .startTicks = processStat(pid)->startTicks};

    const Identification found = AgentCaller::identify(*peer, helper, table);
    ASSERT_EQ(found.kind, Identification::Kind::app);
    EXPECT_EQ(found.app->identity, "agentapp (" + (root / "app").string() + ")");
    EXPECT_EQ(AgentAppIdentity::caller(*found.app).displayName, "agentapp");
    EXPECT_EQ(AgentAppIdentity::caller(*found.app).appPath, (root / "app").string());

    // The application itself is not the helper; nor is a helper whose file was replaced.
    EXPECT_EQ(AgentCaller::identify({.pid = tree->pid()}, helper, table), Identification::notHelper());
    std::filesystem::remove(helper);
    copyStandIn(helper);
    EXPECT_EQ(AgentCaller::identify(*peer, helper, table), Identification::notHelper());
}

// A kept identification goes as soon as what it rests on changes: another process given the
// helper's id, the helper's file replaced, or the application that started it ended (the
// helper's shell lives on and is given another parent).
TEST_F(RealProcessTreeTest, AKeptIdentificationGoesWhenItsProcessesChange) {
    struct Case {
        const char* change;
        std::function<void(AgentPeer& peer, const std::filesystem::path& helper)> make;
    };
    const std::vector<Case> cases = {
        {"a later process with the helper's id", [](AgentPeer& peer, const auto&) { *peer.startTicks += 1; }},
        {"the helper's file replaced",
         [&](AgentPeer&, const std::filesystem::path& helper) {
             std::filesystem::remove(helper);
             copyStandIn(helper);
         }},
        {"the application ended",
         [&](AgentPeer& peer, const auto&) {
             const auto shell = processStat(peer.pid)->parent;
             ASSERT_EQ(::kill(tree->pid(), SIGKILL), 0);
             for (int wait = 0; wait < 500 && processStat(shell) && processStat(shell)->parent == tree->pid(); ++wait) {
                 ::usleep(10'000);
             }
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.change);
        const std::filesystem::path root = std::filesystem::canonical(temp.path()) / std::to_string(&each - cases.data());
        const std::filesystem::path application = copyStandIn(root / "app" / "agentapp");
        const std::filesystem::path helper = copyStandIn(root / "bin" / "tarvik-mcp");
        const int32_t pid = start(application, {"--", "/bin/sh", "-c", "'" + helper.string() + "'; true"});
        AgentPeer peer{.pid = pid, .uid = ::getuid(), .startTicks = processStat(pid)->startTicks};
        const std::string identity = "agentapp (" + (root / "app").string() + ")";

        AgentCaller::KnownCallers known(helper);
        for (int call = 0; call < 2; ++call) {
            const Identification found = known.identify(peer);
            ASSERT_EQ(found.kind, Identification::Kind::app);
            EXPECT_EQ(found.app->identity, identity);
        }
        each.make(peer, helper);
        const Identification after = known.identify(peer);
        EXPECT_FALSE(after.app && after.app->identity == identity) << "still taken for the application";
    }
}

// The helper's shell exec()s another program while the helper runs on: the kept answer must be
// the one a fresh walk gives.
TEST_F(RealProcessTreeTest, AKeptIdentificationFollowsAnExec) {
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    const std::filesystem::path application = copyStandIn(root / "app" / "agentapp");
    const std::filesystem::path helper = copyStandIn(root / "bin" / "tarvik-mcp");
    const std::filesystem::path go = root / "go";
    // The helper is given the shell's input through another descriptor: a background job's own
    // input would be /dev/null, and the helper ends when its input does.
    const int32_t pid = start(application, {"--", "/bin/sh", "-c",
                                            "exec 3<&0; '" + helper.string() + "' <&3 & while [ ! -e '" +
                                                go.string() + "' ]; do sleep 0.01; done; exec /bin/cat"});
    const AgentPeer peer{.pid = pid, .uid = ::getuid(), .startTicks = processStat(pid)->startTicks};
    const int32_t shell = processStat(pid)->parent;

    AgentCaller::KnownCallers known(helper);
    const Identification before = known.identify(peer);
    ASSERT_EQ(before.kind, Identification::Kind::app);
    EXPECT_EQ(before.app->identity, "agentapp (" + (root / "app").string() + ")");
    const std::optional<std::string> shellProgram = table.executablePath(shell);
    write(go, "");
    for (int wait = 0; wait < 500 && table.executablePath(shell) == shellProgram; ++wait) ::usleep(10'000);
    ASSERT_NE(table.executablePath(shell), shellProgram);

    const Identification after = known.identify(peer);
    EXPECT_EQ(after, AgentCaller::identify(peer, helper, table));
    EXPECT_NE(after, before);
}

TEST_F(RealProcessTreeTest, PackagedScriptThroughEnv) {
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    const std::filesystem::path interpreter = copyStandIn(root / "interpreter" / "node");
    const std::filesystem::path helper = copyStandIn(root / "bin" / "tarvik-mcp");
    write(root / "agent" / "package.json", R"({"name":"@example/agent"})");
    const std::filesystem::path script = write(root / "agent" / "lib" / "cli.js", "");
    const int32_t pid = start(interpreter, {script.string(), "--", "/usr/bin/env", helper.string()});

    const Identification found = AgentCaller::identify({.pid = pid}, helper, table);
    ASSERT_EQ(found.kind, Identification::Kind::app);
    EXPECT_EQ(found.app->identity, "node @example/agent");
    EXPECT_EQ(AgentAppIdentity::caller(*found.app).displayName, "@example/agent");
}

}  // namespace
}  // namespace tarvik
