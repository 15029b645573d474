#include "backends/codex_rollout_retention.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "backends/codex_exec_runner.hpp"
#include "foundation/json.hpp"
#include "foundation/log.hpp"
#include "model/data_folder.hpp"

namespace tarvik {

namespace {

constexpr double secondsPerDay = 86400;
constexpr size_t firstLineLimit = 65536;

std::string standardized(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.string();
}

// The working folder the rollout's first line records, in standardized form. The file is opened
// without following a link and must be a regular file.
std::optional<std::string> recordedWorkingDirectory(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes(firstLineLimit, '\0');
    struct stat status {};
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (got <= 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    const size_t lineFeed = bytes.find('\n');
    if (lineFeed == std::string::npos) return std::nullopt;
    try {
        const Json line = parseJson(std::string_view(bytes).substr(0, lineFeed));
        if (!line.is_object() || line.value("type", Json()) != "session_meta") return std::nullopt;
        const auto payload = line.find("payload");
        if (payload == line.end() || !payload->is_object()) return std::nullopt;
        const auto cwd = payload->find("cwd");
        if (cwd == payload->end() || !cwd->is_string()) return std::nullopt;
        return standardized(cwd->get<std::string>());
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

bool isHidden(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

}  // namespace

CodexRolloutRetention::CodexRolloutRetention(std::filesystem::path sessionsDirectory,
                                             const std::filesystem::path& dataDirectory)
    : sessionsDirectory_(std::move(sessionsDirectory)), dataDirectoryPath_(standardized(dataDirectory)) {}

std::filesystem::path CodexRolloutRetention::defaultSessionsDirectory(const Environment& environment) {
    if (const auto home = environment.find("CODEX_HOME"); home != environment.end()) {
        return std::filesystem::path(home->second) / "sessions";
    }
    return DataFolder::home(environment) / ".codex" / "sessions";
}

void CodexRolloutRetention::pruneIfDue(Date now) {
    {
        std::lock_guard lock(mutex_);
        if (lastPrunedAt_ && now.secondsSince(*lastPrunedAt_) < secondsPerDay) return;
        // Set first, so a failing pass is not retried within the day.
        lastPrunedAt_ = now;
    }
    if (const size_t removed = prune(now); removed > 0) {
        log(storageSubsystem, "codex", LogLevel::info, "Removed {} Codex rollouts older than 30 days", {removed});
    }
}

size_t CodexRolloutRetention::prune(Date now) {
    std::lock_guard lock(mutex_);
    const Date cutoff = now.addingSeconds(-static_cast<double>(retentionDays) * secondsPerDay);
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(sessionsDirectory_,
                                                          std::filesystem::directory_options::skip_permission_denied,
                                                          error);
    if (error) return 0;
    size_t removed = 0;
    for (const std::filesystem::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        const std::filesystem::path path = entries->path();
        if (isHidden(path)) {
            entries.disable_recursion_pending();
            continue;
        }
        const std::string name = path.filename().string();
        if (!name.starts_with("rollout-") || path.extension() != ".jsonl") continue;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const double modified = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
        if (!(Date{modified} < cutoff)) continue;
        const std::optional<std::string> workingDirectory = recordedWorkingDirectory(path);
        if (!workingDirectory || !isTarvikWorkingDirectory(*workingDirectory)) continue;
        // Removing a name never follows a link, even one swapped in since the check.
        if (::unlink(path.c_str()) == 0) {
            ++removed;
        } else {
            log(storageSubsystem, "codex", LogLevel::error, "Could not remove an old Codex rollout: {}",
                {std::string(strerrorname_np(errno) ? strerrorname_np(errno) : "unknown")});
        }
    }
    return removed;
}

bool CodexRolloutRetention::isTarvikWorkingDirectory(const std::string& path) const {
    if (path == dataDirectoryPath_) return true;
    const std::filesystem::path folder(path);
    return folder.filename() == CodexExecRunner::emptyWorkingFolderName &&
           folder.parent_path().filename().string().starts_with(CodexExecRunner::workFolderPrefix);
}

}  // namespace tarvik
