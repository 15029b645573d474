#include "agents/agent_caller.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tarvik {

std::optional<AgentPeer> AgentPeer::of(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials ||
        credentials.pid <= 0) {
        return std::nullopt;
    }
    AgentPeer peer{.pid = credentials.pid, .uid = credentials.uid, .gid = credentials.gid};
    if (const std::optional<ProcessStat> stat = processStat(credentials.pid)) peer.startTicks = stat->startTicks;
    return peer;
}

namespace AgentScript {

namespace {

constexpr size_t maximumPackageFileBytes = 1'048'576;
constexpr size_t maximumPackageNameBytes = 214;
constexpr int packageSearchDepth = 8;

}  // namespace

bool isInterpreter(std::string_view name) {
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '.')) {
        name.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 7> interpreters = {"node", "nodejs", "bun",  "deno",
                                                                     "python", "ruby", "perl"};
    for (std::string_view interpreter : interpreters) {
        if (name == interpreter) return true;
    }
    return false;
}

std::optional<std::string> script(const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& workingDirectory) {
    if (arguments.size() < 2) return std::nullopt;
    for (size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.starts_with("-")) continue;
        std::filesystem::path path = argument;
        if (!path.is_absolute()) {
            if (!workingDirectory) return std::nullopt;
            path = std::filesystem::path(*workingDirectory) / path;
        }
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return std::nullopt;
        return path.lexically_normal().string();
    }
    return std::nullopt;
}

std::optional<std::string> manifestName(std::string_view manifest) {
    const nlohmann::json parsed = nlohmann::json::parse(manifest, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string()) return std::nullopt;
    const std::string& value = name->get_ref<const std::string&>();
    if (value.empty() || value.size() > maximumPackageNameBytes) return std::nullopt;
    return value;
}

std::optional<std::string> packageName(const std::string& scriptPath) {
    std::filesystem::path folder = std::filesystem::path(scriptPath).parent_path();
    for (int depth = 0; depth < packageSearchDepth; ++depth) {
        const std::filesystem::path manifest = folder / "package.json";
        std::error_code error;
        if (std::filesystem::exists(manifest, error)) {
            const auto size = std::filesystem::file_size(manifest, error);
            if (error || size > maximumPackageFileBytes) return std::nullopt;
            std::ifstream file(manifest, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            return manifestName(text);
        }
        if (!folder.has_relative_path()) break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace AgentScript

namespace AgentCaller {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

bool runsHelper(int32_t pid, const FileNode& helper, const ProcessTable& table) {
    const std::optional<std::string> path = table.executablePath(pid);
    if (!path || path->ends_with(deletedSuffix)) return false;
    return table.executableFile(pid) == helper;
}

// The parent of a process, when it can be read and is a process of its own (not the kernel's).
std::optional<int32_t> parentOf(int32_t pid, const ProcessTable& table) {
    const std::optional<ProcessStat> stat = table.stat(pid);
    if (!stat || stat->parent < 2) return std::nullopt;
    return stat->parent;
}

struct Described {
    int32_t pid = 0;
    App app;
};

// From the helper's parent up past every launcher to the first process that is none.
std::optional<Described> firstNonLauncher(int32_t pid, const ProcessTable& table) {
    for (int step = 0; step <= maximumClimb; ++step) {
        std::optional<App> described = app(pid, table);
        if (!described) return std::nullopt;
        if (!isTransparentLauncher(*described)) return Described{pid, std::move(*described)};
        const std::optional<int32_t> parent = parentOf(pid, table);
        if (!parent) return std::nullopt;
        pid = *parent;
    }
    return std::nullopt;
}

// Climbs through parents installed in the same folder to one the catalogue knows; answers it with
// the steps taken.
std::optional<std::pair<Described, int>> climbToCatalogue(const Described& start, const ProcessTable& table) {
    Described current = start;
    for (int steps = 1; steps <= maximumClimb && current.app.team; ++steps) {
        const std::optional<int32_t> parent = parentOf(current.pid, table);
        if (!parent) break;
        std::optional<App> described = app(*parent, table);
        if (!described || described->team != current.app.team) break;
        current = Described{*parent, std::move(*described)};
        if (AgentAppCatalog::entryMatching(current.app.identity)) return std::pair{current, steps};
    }
    return std::nullopt;
}

std::optional<std::string> hostOf(int32_t pid, const AgentAppCatalog::Entry& entry, int budget,
                                  const ProcessTable& table) {
    for (int looked = 0; looked < budget; ++looked) {
        const std::optional<int32_t> parent = parentOf(pid, table);
        if (!parent) break;
        pid = *parent;
        const std::optional<App> described = app(pid, table);
        if (!described) continue;
        for (const AgentAppCatalog::Host& host : entry.hosts) {
            if (host.signature.matches(described->identity)) return host.name;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<App> app(int32_t pid, const ProcessTable& table) {
    std::optional<std::string> path = table.executablePath(pid);
    if (!path || path->empty()) return std::nullopt;
    // An application updated while it runs keeps its identity.
    if (path->ends_with(deletedSuffix)) path->resize(path->size() - deletedSuffix.size());
    const std::filesystem::path executable = *path;
    const std::string name = executable.filename().string();
    if (AgentScript::isInterpreter(name)) {
        if (const auto arguments = table.arguments(pid)) {
            if (const auto script = AgentScript::script(*arguments, table.workingDirectory(pid))) {
                const std::optional<std::string> package = AgentScript::packageName(*script);
                return App{.identity = name + " " + package.value_or(*script),
                           .executablePath = *path,
                           .script = package ? *package : std::filesystem::path(*script).filename().string()};
            }
        }
    }
    const std::string folder = executable.parent_path().string();
    return App{.identity = name + " (" + folder + ")", .executablePath = *path, .team = folder};
}

bool isTransparentLauncher(const App& app) {
    static constexpr std::array<std::string_view, 10> programs = {"sh",  "bash", "dash", "zsh",  "ksh",
                                                                  "fish", "env", "npx",  "pnpx", "bunx"};
    static constexpr std::array<std::string_view, 8> packageRunners = {"npm",  "npx",      "pnpm",       "pnpx",
                                                                       "yarn", "corepack", "npx-cli.js", "npm-cli.js"};
    if (app.script) {
        for (std::string_view runner : packageRunners) {
            if (*app.script == runner) return true;
        }
        return false;
    }
    const std::string name = std::filesystem::path(app.executablePath.value_or("")).filename().string();
    for (std::string_view program : programs) {
        if (name == program) return true;
    }
    return false;
}

Identification identify(const AgentPeer& peer, const std::filesystem::path& helperPath, const ProcessTable& table) {
    const std::optional<FileNode> helper = fileNode(helperPath.string());
    if (!helper || !runsHelper(peer.pid, *helper, table)) return Identification::notHelper();
    const std::optional<ProcessStat> helperStat = table.stat(peer.pid);
    if (!helperStat || (peer.startTicks && helperStat->startTicks != *peer.startTicks)) {
        return Identification::notHelper();
    }
    if (helperStat->parent < 2) return Identification::unknownParent();

    std::optional<App> candidate;
    if (std::optional<Described> first = firstNonLauncher(helperStat->parent, table)) {
        std::optional<Described> matched;
        int steps = 0;
        if (AgentAppCatalog::entryMatching(first->app.identity)) {
            matched = first;
        } else if (auto climbed = climbToCatalogue(*first, table)) {
            std::tie(matched, steps) = *climbed;
        }
        if (matched) {
            const AgentAppCatalog::Entry& entry = *AgentAppCatalog::entryMatching(matched->app.identity);
            if (!entry.hosts.empty() && steps < maximumClimb) {
                matched->app.host = hostOf(matched->pid, entry, maximumClimb - steps, table);
            }
            candidate = matched->app;
        } else {
            candidate = first->app;
        }
    }

    // The helper may have ended, or been given another parent, while the walk ran.
    const std::optional<ProcessStat> again = table.stat(peer.pid);
    if (!candidate || !runsHelper(peer.pid, *helper, table) || !again || again != helperStat) {
        return Identification::unknownParent();
    }
    return {Identification::Kind::app, std::move(candidate)};
}

namespace {

// What one walk read of one process: its start when first touched, and the first answer of each
// kind; a later answer that differs marks the process as changing under the walk.
struct Seen {
    int32_t pid = 0;
    std::optional<uint64_t> startTicks{};
    std::optional<std::optional<std::string>> executable{};
    std::optional<std::optional<std::vector<std::string>>> arguments{};
    std::optional<std::optional<std::string>> folder{};
    bool steady = true;
};

template <typename T>
void note(std::optional<T>& first, const T& answer, bool& steady) {
    if (!first) {
        first = answer;
    } else if (*first != answer) {
        steady = false;
    }
}

// The table as one walk reads it, recording every process the walk touched.
class RecordingTable final : public ProcessTable {
public:
    explicit RecordingTable(const ProcessTable& table) : table_(table) {}

    std::optional<ProcessStat> stat(int32_t pid) const override {
        seen(pid);
        return table_.stat(pid);
    }
    std::optional<std::string> executablePath(int32_t pid) const override {
        Seen& process = seen(pid);
        std::optional<std::string> answer = table_.executablePath(pid);
        note(process.executable, answer, process.steady);
        return answer;
    }
    std::optional<FileNode> executableFile(int32_t pid) const override {
        seen(pid);
        return table_.executableFile(pid);
    }
    std::optional<std::vector<std::string>> arguments(int32_t pid) const override {
        Seen& process = seen(pid);
        std::optional<std::vector<std::string>> answer = table_.arguments(pid);
        note(process.arguments, answer, process.steady);
        return answer;
    }
    std::optional<std::string> workingDirectory(int32_t pid) const override {
        Seen& process = seen(pid);
        std::optional<std::string> answer = table_.workingDirectory(pid);
        note(process.folder, answer, process.steady);
        return answer;
    }

    std::vector<Seen>& processes() const { return seen_; }

private:
    Seen& seen(int32_t pid) const {
        const auto found = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& process) { return process.pid == pid; });
        if (found != seen_.end()) return *found;
        // Read before the walk's own reads, so the start is that of the process the walk saw.
        const std::optional<ProcessStat> stat = table_.stat(pid);
        return seen_.emplace_back(Seen{.pid = pid, .startTicks = stat ? std::optional(stat->startTicks) : std::nullopt});
    }

    const ProcessTable& table_;
    mutable std::vector<Seen> seen_;
};

// Whether the process still runs what the walk saw it run.
bool runsAsSeen(const Seen& process, const ProcessTable& table) {
    return (!process.executable || table.executablePath(process.pid) == *process.executable) &&
           (!process.arguments || table.arguments(process.pid) == *process.arguments) &&
           (!process.folder || table.workingDirectory(process.pid) == *process.folder);
}

}  // namespace

std::optional<int> PidfdProcessEnds::watch(int32_t pid) {
    const int end = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (end < 0) return std::nullopt;
    return end;
}

bool PidfdProcessEnds::someEnded(std::span<const int> handles) {
    std::array<pollfd, KnownCallers::maximumWatched> ends{};
    if (handles.size() > ends.size()) return true;
    for (size_t index = 0; index < handles.size(); ++index) ends[index] = {.fd = handles[index], .events = POLLIN, .revents = 0};
    // Readable once the process has ended.
    return ::poll(ends.data(), handles.size(), 0) != 0;
}

void PidfdProcessEnds::release(int handle) { ::close(handle); }

struct KnownCallers::Known {
    explicit Known(ProcessEnds& watcher) : watcher(watcher) {}
    Known(const Known&) = delete;
    Known& operator=(const Known&) = delete;
    ~Known() {
        for (const int end : ends) watcher.release(end);
    }
    bool someEnded() const { return watcher.someEnded(ends); }

    ProcessEnds& watcher;
    AgentPeer peer;
    FileNode helper;
    Identification identification;
    std::vector<Seen> processes;
    // One for each of `processes`.
    std::vector<int> ends;
};

KnownCallers::KnownCallers(std::filesystem::path helperPath)
    : helperPath_(std::move(helperPath)), table_(procfs_), ends_(pidfds_) {}

KnownCallers::KnownCallers(std::filesystem::path helperPath, const ProcessTable& table, ProcessEnds& ends)
    : helperPath_(std::move(helperPath)), table_(table), ends_(ends) {}

KnownCallers::~KnownCallers() = default;

bool KnownCallers::stillHolds(const Known& known, const AgentPeer& peer, const FileNode& helper) const {
    return known.helper == helper && table_.executableFile(peer.pid) == helper &&
           std::all_of(known.processes.begin(), known.processes.end(),
                       [&](const Seen& process) { return runsAsSeen(process, table_); });
}

Identification KnownCallers::identify(const AgentPeer& peer) {
    // Those whose processes ended go first, so a later process with a kept one's id is never it.
    std::erase_if(known_, [](const std::unique_ptr<Known>& known) { return known->someEnded(); });
    const std::optional<FileNode> helper = fileNode(helperPath_.string());
    if (!helper) return Identification::notHelper();
    const auto found = std::find_if(known_.begin(), known_.end(), [&](const std::unique_ptr<Known>& known) {
        return peer.startTicks && known->peer == peer;
    });
    if (found != known_.end()) {
        if (stillHolds(**found, peer, *helper)) return (*found)->identification;
        known_.erase(found);
    }

    const RecordingTable recording(table_);
    Identification identified = AgentCaller::identify(peer, helperPath_, recording);
    if (identified.kind != Identification::Kind::app || !peer.startTicks) return identified;
    auto known = std::make_unique<Known>(ends_);
    known->peer = peer;
    known->helper = *helper;
    known->identification = identified;
    for (Seen& process : recording.processes()) {
        if (!process.steady || !process.startTicks) return identified;
        const std::optional<int> end = ends_.watch(process.pid);
        if (!end) return identified;
        known->ends.push_back(*end);
        known->processes.push_back(std::move(process));
    }
    // Watched from here on: each must still be the process the walk read, running what it ran.
    for (const Seen& process : known->processes) {
        const std::optional<ProcessStat> stat = table_.stat(process.pid);
        if (!stat || stat->startTicks != *process.startTicks) return identified;
    }
    if (known->someEnded() || !stillHolds(*known, peer, *helper)) return identified;
    if (known->ends.size() > maximumWatched) return identified;
    // The oldest make room, in callers and in descriptors.
    const auto watched = [&] {
        size_t count = known->ends.size();
        for (const std::unique_ptr<Known>& each : known_) count += each->ends.size();
        return count;
    };
    while (!known_.empty() && (known_.size() >= maximumKept || watched() > maximumWatched)) known_.erase(known_.begin());
    known_.push_back(std::move(known));
    return identified;
}

}  // namespace AgentCaller

namespace AgentAppIdentity {

std::optional<std::string> signedIdentifier(std::string_view identity) {
    if (identity.starts_with("/")) return std::nullopt;
    size_t open = identity.find(" (/");
    if (open == std::string_view::npos) open = identity.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view name = identity.substr(0, open);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

AgentAccess::Caller caller(const AgentCaller::App& app) {
    std::string displayName;
    if (app.script) {
        displayName = *app.script;
    } else if (std::optional<std::string> name = signedIdentifier(app.identity)) {
        displayName = *name;
    } else {
        displayName = std::filesystem::path(app.identity).filename().string();
    }
    return {.identity = app.identity, .displayName = displayName, .appPath = app.team, .host = app.host};
}

}  // namespace AgentAppIdentity

}  // namespace tarvik
