#pragma once

// The copy of the data made before a new build touches it, and the record of the last build
// that started. At the first launch of a new build (or on data behind this build) the state
// file and the database are cloned into a hidden folder of the backup folder; later, off the
// start-up path, the automatic backups turn that clone into an ordinary archive.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_manifest.hpp"
#include "backup/backup_reader.hpp"

namespace tarvik {

class BeforeUpdateBackupError : public Error {
public:
    // `errorNumber` is the system's error behind the failure, 0 when there is none; it tells a
    // full disk from other failures.
    static BeforeUpdateBackupError cloneFailed(const std::string& message, int errorNumber = 0) {
        return BeforeUpdateBackupError("Tarvik could not preserve its data before updating: " + message, errorNumber);
    }

    int errorNumber() const { return errorNumber_; }

private:
    BeforeUpdateBackupError(const std::string& sentence, int errorNumber) : Error(sentence), errorNumber_(errorNumber) {}

    int errorNumber_;
};

namespace BuildRecord {

inline constexpr std::string_view fileName = "last-successful-build";

// The build of the running program as compiled in; nothing when it is empty.
std::optional<std::string> current();

// Writes the build atomically (0600) into the data folder; nothing for no build. Throws.
void write(const std::optional<std::string>& build, const std::filesystem::path& dataFolder);

}  // namespace BuildRecord

namespace BeforeUpdateBackup {

// The state version and applied database migrations of a set of data.
struct Levels {
    int64_t stateVersion = 0;
    std::vector<std::string> databaseMigrations;
    bool operator==(const Levels&) const = default;
};

std::string encodeLevels(const Levels& levels);
// Throws BackupSystemError for anything but an object with both keys of the right types.
Levels decodeLevels(std::string_view bytes);

// The levels this build writes: state version 41 and every migration it knows.
Levels currentLevels();

inline constexpr std::string_view restoreMigrationFile = ".restore-migration";
inline constexpr std::string_view pendingFolder = ".before-update";

using Clone = std::function<void(const std::filesystem::path& source, const std::filesystem::path& target)>;

// Copies one file: a reflink where the file system has one, else copy_file_range. Throws
// BeforeUpdateBackupError.
void cloneFile(const std::filesystem::path& source, const std::filesystem::path& target);

// The levels of the "state.json" and "memory.sqlite" in a folder. Throws.
Levels peek(const std::filesystem::path& folder, const OfflineDatabase::ImmutableOpener& openImmutable = {});

// Makes the clone when the data is due for one. Returns whether a new clone was published.
// Throws when stale working files or the restore marker cannot be dealt with, and
// BeforeUpdateBackupError when the clone fails (no partial folder is left).
bool prepare(const std::filesystem::path& dataFolder, const std::optional<std::string>& currentBuild, Date now,
             const Clone& clone = cloneFile, const OfflineDatabase::ImmutableOpener& openImmutable = {});

// Records a successful start: removes the restore marker, then writes the build record.
void startSucceeded(const std::filesystem::path& dataFolder, const std::optional<std::string>& currentBuild);

// Turns a pending clone into a before-update archive and removes the clone. Returns the write
// result, or nothing when there was no clone or its archive already existed. Throws when no
// archive was completed (the clone then stays).
std::optional<BackupWriteResult> convertPending(const std::filesystem::path& dataFolder, const std::string& appVersion,
                                                const std::string& appBuild,
                                                const std::function<void(const std::filesystem::path&)>& prune = {},
                                                std::string_view timeZone = {});

// Removes a pending clone: it holds raw screen text, so a reset and a clearing of the history
// take it too. Throws the removal's failure.
void discardPending(const std::filesystem::path& dataFolder);

}  // namespace BeforeUpdateBackup

}  // namespace tarvik
