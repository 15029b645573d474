#include "backup/automatic_backup_coordinator.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "backup/backup_writer.hpp"
#include "backup/before_update_backup.hpp"
#include "foundation/log.hpp"
#include "foundation/retry_waits.hpp"
#include "memory/memory_storing.hpp"

namespace tarvik {

namespace {

Date systemNow() {
    return Date{std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
}

void logBackupFailure(const std::exception& failure, const std::filesystem::path& dataFolder) {
    log(appSubsystem, "Backup", LogLevel::error, "Tarvik automatic backup failed ({}): {}",
        {errorTypeName(failure), loggedFailureSentence(failure, dataFolder)});
}

// The listing's time before which nothing is older than the distant past.
constexpr Date distantPast{-62135769600.0};

}  // namespace

std::optional<Date> folderCreationDate(const std::filesystem::path& folder) {
    struct statx status{};
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0) return std::nullopt;
    if ((status.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return Date{static_cast<double>(status.stx_btime.tv_sec) + status.stx_btime.tv_nsec / 1e9};
}

AutomaticBackupCoordinator::AutomaticBackupCoordinator(std::filesystem::path dataDirectory, Operations operations)
    : dataDirectory_(std::move(dataDirectory)),
      directory_(BackupLocation::directory(dataDirectory_)),
      operations_(std::move(operations)) {
    if (!operations_.listBackups) operations_.listBackups = BackupCatalog::list;
    if (!operations_.clock) operations_.clock = systemNow;
    if (!operations_.logFailure) {
        operations_.logFailure = [folder = dataDirectory_](const std::exception& failure) {
            logBackupFailure(failure, folder);
        };
    }
    if (!operations_.pruneDaily) {
        operations_.pruneDaily = [](const std::filesystem::path& folder) {
            BackupCatalog::prune(folder, BackupManifest::Reason::daily);
        };
    }
    if (!operations_.dataCreatedAt) {
        operations_.dataCreatedAt = [folder = dataDirectory_] { return folderCreationDate(folder); };
    }
    if (!operations_.convertPending) operations_.convertPending = [] {};
    if (!operations_.writeDaily) operations_.writeDaily = [](Date) {};
}

AutomaticBackupCoordinator::AutomaticBackupCoordinator(std::filesystem::path dataDirectory,
                                                       ObservationMemoryStoring& store, std::string appVersion,
                                                       std::string appBuild, std::function<Date()> clock)
    : AutomaticBackupCoordinator(dataDirectory, [&] {
          Operations operations;
          operations.clock = std::move(clock);
          operations.convertPending = [dataDirectory, appVersion, appBuild] {
              BeforeUpdateBackup::convertPending(dataDirectory, appVersion, appBuild);
          };
          operations.writeDaily = [this, dataDirectory, appVersion, appBuild, &store](Date now) {
              BackupWriter::Request request;
              request.stateURL = dataDirectory / "state.json";
              request.appVersion = appVersion;
              request.appBuild = appBuild;
              request.reason = BackupManifest::Reason::daily;
              request.createdAt = now;
              request.stop = stop_.get_token();
              BackupWriter::write(request, store);
          };
          return operations;
      }()) {}

CompanionSubsystemStatus AutomaticBackupCoordinator::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool AutomaticBackupCoordinator::conversionDue(Date now) const {
    if (pendingRetryAt_) return now >= *pendingRetryAt_;
    return !pendingChecked_;
}

bool AutomaticBackupCoordinator::dailyMayBeDue(Date now) const {
    if (dailyRetryAt_ && now < *dailyRetryAt_) return false;
    return !nextDailyDue_ || now > *nextDailyDue_;
}

bool AutomaticBackupCoordinator::shouldSkip(Date now) const {
    return isRunning_ || (!conversionDue(now) && !dailyMayBeDue(now));
}

void AutomaticBackupCoordinator::noteFailure(Date now) {
    std::optional<Date> reference;
    {
        std::lock_guard lock(mutex_);
        reference = nextDailyDue_ ? newestAutomatic_ : std::nullopt;
    }
    if (!reference) reference = operations_.dataCreatedAt();
    std::lock_guard lock(mutex_);
    status_ = reference && now.secondsSince(*reference) > unavailableAfterSeconds ? CompanionSubsystemStatus::unavailable
                                                                                 : CompanionSubsystemStatus::ready;
}

bool AutomaticBackupCoordinator::refreshSchedule(Date now, bool logListingFailure) {
    {
        std::lock_guard lock(mutex_);
        if (nextDailyDue_) return true;
    }
    std::vector<BackupListing> listings;
    try {
        listings = operations_.listBackups(directory_);
    } catch (const std::exception& failure) {
        if (logListingFailure) {
            operations_.logFailure(failure);
            noteFailure(now);
        }
        return false;
    }
    std::optional<Date> newestAutomatic;
    Date nextDaily = distantPast;
    bool foundDaily = false;
    for (const BackupListing& listing : listings) {
        if (!newestAutomatic && listing.reason() != BackupManifest::Reason::manual) newestAutomatic = listing.createdAt();
        if (!foundDaily && listing.reason() == BackupManifest::Reason::daily) {
            nextDaily = listing.createdAt().addingSeconds(dailyInterval);
            foundDaily = true;
        }
    }
    std::lock_guard lock(mutex_);
    newestAutomatic_ = newestAutomatic;
    nextDailyDue_ = nextDaily;
    return true;
}

void AutomaticBackupCoordinator::trigger() {
    if (stop_.stop_requested()) return;
    const Date now = operations_.clock();
    bool convert = false;
    {
        std::lock_guard lock(mutex_);
        if (shouldSkip(now)) return;
        isRunning_ = true;
        convert = conversionDue(now);
    }
    struct Running {
        AutomaticBackupCoordinator& owner;
        ~Running() {
            std::lock_guard lock(owner.mutex_);
            owner.isRunning_ = false;
        }
    } running{*this};

    if (convert) {
        // A clone that cannot be converted is retried now and then, but reported only once and
        // never holds back the daily archive.
        try {
            operations_.convertPending();
            std::lock_guard lock(mutex_);
            // A conversion after a failed one may have added an archive: list again.
            if (pendingRetryAt_) nextDailyDue_.reset();
            pendingChecked_ = true;
            pendingRetryAt_.reset();
        } catch (const std::exception& failure) {
            bool report = false;
            {
                std::lock_guard lock(mutex_);
                pendingRetryAt_ = operations_.clock().addingSeconds(conversionRetrySeconds);
                report = !conversionFailureReported_;
                conversionFailureReported_ = true;
            }
            if (report) operations_.logFailure(failure);
        }
    }

    {
        std::lock_guard lock(mutex_);
        if (!dailyMayBeDue(now)) return;
    }
    if (!refreshSchedule(now, true)) return;

    bool due = false;
    {
        std::lock_guard lock(mutex_);
        due = nextDailyDue_ && now > *nextDailyDue_;
    }
    if (due) {
        try {
            operations_.writeDaily(now);
        } catch (const std::exception& failure) {
            // A write the quit stopped did not fail: nothing to report, nor to wait after. Any
            // other failure counts, even one that comes while the quit stops the write.
            if (const auto* file = dynamic_cast<const BackupFileError*>(&failure);
                file && file->kind() == BackupFileError::Kind::stopped)
                return;
            {
                std::lock_guard lock(mutex_);
                ++dailyFailures_;
                dailyRetryAt_ = now.addingSeconds(retryWaitSeconds(dailyFailures_));
            }
            operations_.logFailure(failure);
            noteFailure(now);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            nextDailyDue_ = now.addingSeconds(dailyInterval);
            newestAutomatic_ = now;
            dailyFailures_ = 0;
            dailyRetryAt_.reset();
        }
        try {
            operations_.pruneDaily(directory_);
        } catch (const std::exception& failure) {
            operations_.logFailure(failure);
        }
    }
    std::lock_guard lock(mutex_);
    status_ = CompanionSubsystemStatus::ready;
}

}  // namespace tarvik
