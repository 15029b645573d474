#pragma once

// Who is calling: proof that the peer of an agent connection is this copy's tarvik-mcp, then the
// walk up its parents to the agent application that started it. `identify` reads every process
// afresh; `KnownCallers` keeps a helper's identification while nothing it rests on has changed.
//
// On Linux any program of the same user can start tarvik-mcp and claim to be any application:
// the identity keeps well-behaved agents apart and within their rights, it is no guard against
// a hostile local program.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agent_access.hpp"
#include "agents/agent_peer.hpp"
#include "agents/process_table.hpp"

namespace tarvik {

namespace AgentCaller {

// How many processes above the first candidate are tested, for launchers and for climbing.
inline constexpr int maximumClimb = 15;

struct App {
    // "<executable name> (<installation folder>)" for a program; "<interpreter name> <package or
    // script path>" for a script run by an interpreter.
    std::string identity{};
    std::optional<std::string> executablePath{};
    // The catalogue host the agent runs in, when one was recognised.
    std::optional<std::string> host{};
    // A program's installation folder; the climb passes over parents installed in the same one
    // (an editor's helper processes) on its way to an application the catalogue knows.
    std::optional<std::string> team{};
    // The package name, or the script's file name when it has none.
    std::optional<std::string> script{};
    bool operator==(const App&) const = default;
};

struct Identification {
    enum class Kind {
        app,            // the peer is the helper and `app` started it
        notHelper,      // the peer is not this copy's tarvik-mcp
        unknownParent,  // the peer is the helper, but what started it cannot be told
    };
    Kind kind = Kind::notHelper;
    std::optional<App> app{};

    static Identification notHelper() { return {Kind::notHelper}; }
    static Identification unknownParent() { return {Kind::unknownParent}; }
    bool operator==(const Identification&) const = default;
};

// The whole check. The peer must run the file at `helperPath` (same device and inode, not a
// deleted one) and still be the process that connected; launchers (sh, bash, env, npx and node's
// package runners) between it and the agent application are passed over.
Identification identify(const AgentPeer& peer, const std::filesystem::path& helperPath, const ProcessTable& table);

// One process described; absent when its executable cannot be read.
std::optional<App> app(int32_t pid, const ProcessTable& table);

// Shells, env and package runners: they start the agent's command and are not the agent.
bool isTransparentLauncher(const App& app);

// Watches for processes ending: a handle per process, told apart from a later process given the
// same id. The real one holds a pidfd per process.
class ProcessEnds {
public:
    virtual ~ProcessEnds() = default;
    // Absent when the process cannot be watched (it may already have ended).
    virtual std::optional<int> watch(int32_t pid) = 0;
    // Whether any of the watched processes has ended; a failure to tell counts as an end.
    virtual bool someEnded(std::span<const int> handles) = 0;
    virtual void release(int handle) = 0;
};

class PidfdProcessEnds final : public ProcessEnds {
public:
    std::optional<int> watch(int32_t pid) override;
    bool someEnded(std::span<const int> handles) override;
    void release(int handle) override;
};

// The identifications of the helper processes that called, each kept while the processes its
// walk read all live on (watched through pidfds, so an id given to a later process is never
// taken for the one that had it) and still run the executables, arguments and folders the walk
// saw, and while the helper still runs the file at the helper's path. Anything else is
// identified afresh, and only an identified application is kept. A package.json is read once
// for the life of the process that runs its script. Main thread only; at most `maximumKept`
// callers and `maximumWatched` processes (a descriptor each) are kept, the oldest going first.
class KnownCallers {
public:
    static constexpr size_t maximumKept = 16;
    static constexpr size_t maximumWatched = 64;

    // Reads /proc and watches through pidfds.
    explicit KnownCallers(std::filesystem::path helperPath);
    // Reads `table` and watches through `ends`, both outliving this.
    KnownCallers(std::filesystem::path helperPath, const ProcessTable& table, ProcessEnds& ends);
    ~KnownCallers();
    KnownCallers(const KnownCallers&) = delete;
    KnownCallers& operator=(const KnownCallers&) = delete;

    Identification identify(const AgentPeer& peer);

private:
    struct Known;
    bool stillHolds(const Known& known, const AgentPeer& peer, const FileNode& helper) const;
    std::filesystem::path helperPath_;
    ProcfsProcessTable procfs_;
    PidfdProcessEnds pidfds_;
    const ProcessTable& table_;
    ProcessEnds& ends_;
    std::vector<std::unique_ptr<Known>> known_;
};

}  // namespace AgentCaller

namespace AgentScript {

// Whether an executable's file name is a script interpreter (node, bun, deno, python, ruby, perl).
bool isInterpreter(std::string_view executableName);
// The script an interpreter runs: the first argument after argument 0 that does not begin with
// "-", resolved against the working folder when relative; absent unless it is an existing file.
std::optional<std::string> script(const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& workingDirectory);
// The non-empty "name" of the nearest package.json (the script's folder and at most 7 above it);
// the first package.json found decides. Names longer than npm allows (214 bytes) are none.
std::optional<std::string> packageName(const std::string& scriptPath);
// The same for one package.json's text: none unless it is a JSON object with such a "name".
std::optional<std::string> manifestName(std::string_view manifest);

}  // namespace AgentScript

namespace AgentAppIdentity {

// The caller the rights check uses: the identity and host as found, the installation folder as
// the application's path, and as name the script, else the executable's name.
AgentAccess::Caller caller(const AgentCaller::App& app);
// The executable's name in an identity of the program form; absent for a path or a script form
// without one.
std::optional<std::string> signedIdentifier(std::string_view identity);

}  // namespace AgentAppIdentity

}  // namespace tarvik
