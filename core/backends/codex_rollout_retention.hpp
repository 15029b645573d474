#pragma once

// Removes the Codex session files ("rollouts") of the application's own runs once they are
// older than 30 days. A rollout counts as the application's only when the working folder it
// records is one the application runs Codex in; the person's own Codex work is never touched.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/date.hpp"
#include "foundation/environment.hpp"

namespace tarvik {

class CodexRolloutRetention {
public:
    static constexpr int retentionDays = 30;

    // `dataDirectory` is kept in standardized form ("." and ".." resolved, no trailing separator).
    CodexRolloutRetention(std::filesystem::path sessionsDirectory, const std::filesystem::path& dataDirectory);

    // "sessions" in $CODEX_HOME when set, else in ~/.codex.
    static std::filesystem::path defaultSessionsDirectory(const Environment& environment);

    // Prunes at most once a day: the first call of a run always prunes. Logs how many it removed.
    void pruneIfDue(Date now);
    // Removes the application's rollouts last modified before now minus 30 days; returns how
    // many. Hidden files and folders are skipped and no link is followed, to a folder or a file.
    size_t prune(Date now);

    const std::filesystem::path& sessionsDirectory() const { return sessionsDirectory_; }
    const std::string& dataDirectoryPath() const { return dataDirectoryPath_; }

private:
    bool isTarvikWorkingDirectory(const std::string& path) const;

    std::filesystem::path sessionsDirectory_;
    std::string dataDirectoryPath_;
    std::mutex mutex_;
    std::optional<Date> lastPrunedAt_;
};

}  // namespace tarvik
