#pragma once

// The backups nobody asks for. Each trigger does what is due and returns quickly otherwise:
// once per launch it converts a pending before-update clone into an archive (a failed
// conversion is retried each minute, reported once, and holds back nothing else), it writes a
// daily archive when the newest one is more than a day old and prunes the daily ones to three,
// and it reports automatic backups unavailable once they have been failing for two days.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "backup/backup_catalog.hpp"
#include "brain/runtime_snapshot.hpp"
#include "foundation/date.hpp"

namespace tarvik {

class ObservationMemoryStoring;

class AutomaticBackupCoordinator {
public:
    // The replaceable work of a trigger; the initializer fills each with the real one.
    struct Operations {
        std::function<std::vector<BackupListing>(const std::filesystem::path&)> listBackups;
        std::function<Date()> clock;
        std::function<void()> convertPending;
        std::function<void(Date)> writeDaily;
        std::function<void(const std::exception&)> logFailure;
        std::function<void(const std::filesystem::path&)> pruneDaily;
        std::function<std::optional<Date>()> dataCreatedAt;
    };

    static constexpr double dailyInterval = 86400;
    static constexpr double conversionRetrySeconds = 60;
    static constexpr double unavailableAfterSeconds = 172800;

    // Touches no file. The store must outlive the coordinator; it is used only by daily writes.
    AutomaticBackupCoordinator(std::filesystem::path dataDirectory, ObservationMemoryStoring& store,
                               std::string appVersion, std::string appBuild, std::function<Date()> clock = {});
    // For tests: every operation given; empty ones keep their real form.
    AutomaticBackupCoordinator(std::filesystem::path dataDirectory, Operations operations);

    // Does whatever is due. A trigger that arrives while another runs returns at once. Blocks
    // on the caller's worker thread; never throws.
    void trigger();
    // For the quit: a daily write in flight stops soon (not logged, no backup kept, due again at
    // the next launch) and later triggers do nothing. A write that fails for another cause while
    // it stops is logged and counted as any failed write is.
    void cancel() { stop_.request_stop(); }

    CompanionSubsystemStatus status() const;
    const std::filesystem::path& directory() const { return directory_; }

private:
    // These three are asked under the mutex.
    bool conversionDue(Date now) const;
    bool dailyMayBeDue(Date now) const;
    bool shouldSkip(Date now) const;
    void noteFailure(Date now);
    // Lists the folder unless the schedule is known; false when the listing failed, which is
    // logged and judged by the failure rule when asked.
    bool refreshSchedule(Date now, bool logListingFailure);

    std::filesystem::path dataDirectory_;
    std::filesystem::path directory_;
    Operations operations_;
    std::stop_source stop_;

    mutable std::mutex mutex_;
    bool isRunning_ = false;
    std::optional<Date> nextDailyDue_;
    bool pendingChecked_ = false;
    std::optional<Date> pendingRetryAt_;
    bool conversionFailureReported_ = false;
    std::optional<Date> newestAutomatic_;
    // A daily write that keeps failing (a full disk) waits longer each time.
    int dailyFailures_ = 0;
    std::optional<Date> dailyRetryAt_;
    CompanionSubsystemStatus status_ = CompanionSubsystemStatus::ready;
};

// The creation time the file system records for a folder, when it records one.
std::optional<Date> folderCreationDate(const std::filesystem::path& folder);

}  // namespace tarvik
