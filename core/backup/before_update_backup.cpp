#include "backup/before_update_backup.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "backup/backup_catalog.hpp"
#include "backup/backup_writer.hpp"
#include "foundation/files.hpp"
#include "foundation/json.hpp"
#include "foundation/log.hpp"
#include "foundation/uuid.hpp"
#include "memory/memory_store.hpp"
#include "model/tarvik_state.hpp"

#ifndef TARVIK_APP_BUILD
#define TARVIK_APP_BUILD ""
#endif

namespace tarvik {

namespace {

constexpr std::string_view stateFile = "state.json";
constexpr std::string_view databaseFile = "memory.sqlite";
constexpr std::string_view walFile = "memory.sqlite-wal";
constexpr std::string_view metadataFile = "metadata.json";

std::filesystem::path pendingClone(const std::filesystem::path& backups) {
    return backups / BeforeUpdateBackup::pendingFolder;
}

void logRetentionFailure(const std::exception& failure) {
    log(appSubsystem, "Backup", LogLevel::error, "Tarvik backup retention failed; error type: {}",
        {errorTypeName(failure)});
}

void setPrivateFile(const std::filesystem::path& path) {
    if (::chmod(path.c_str(), 0600) != 0) {
        const int error = errno;
        throw BackupSystemError(error, "protect " + path.filename().string());
    }
}

// The system's error behind a failure, 0 when it carries none.
int errorNumberOf(const std::exception& failure) {
    if (const auto* file = dynamic_cast<const FileError*>(&failure)) return file->errorNumber();
    if (const auto* system = dynamic_cast<const BackupSystemError*>(&failure)) return system->errorNumber();
    if (const auto* folder = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        const std::error_condition condition = folder->code().default_error_condition();
        return condition.category() == std::generic_category() ? condition.value() : 0;
    }
    return 0;
}

// Runs a step of making a clone: a failure becomes cloneFailed with its text, and keeps the
// system's error so that a full disk is told as one.
template <class Work>
auto asCloneFailure(Work&& work) {
    try {
        return work();
    } catch (const BeforeUpdateBackupError&) {
        throw;
    } catch (const std::exception& failure) {
        throw BeforeUpdateBackupError::cloneFailed(sentenceEndingInPeriod(failure.what()), errorNumberOf(failure));
    }
}

std::optional<BeforeUpdateBackup::Levels> peekPrivateClone(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& backups,
                                                           const BeforeUpdateBackup::Clone& clone) {
    const bool backupsExisted = BackupLocation::itemExists(backups);
    const std::filesystem::path work = backups / (".work-" + Uuid::random().text());
    auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
        if (!backupsExisted) ::rmdir(backups.c_str());
    };
    try {
        asCloneFailure([&] {
            BackupLocation::createPrivateDirectory(backups);
            BackupLocation::createPrivateDirectory(work);
            for (const std::string_view name : {stateFile, databaseFile, walFile}) clone(dataFolder / name, work / name);
        });
    } catch (...) {
        cleanUp();
        throw;
    }
    std::optional<BeforeUpdateBackup::Levels> levels;
    try {
        levels = BeforeUpdateBackup::peek(work);
    } catch (const std::exception&) {
    }
    cleanUp();
    return levels;
}

// The live data's levels, or nothing when they cannot be read.
std::optional<BeforeUpdateBackup::Levels> liveLevels(const std::filesystem::path& dataFolder,
                                                     const std::filesystem::path& backups,
                                                     const BeforeUpdateBackup::Clone& clone,
                                                     const OfflineDatabase::ImmutableOpener& openImmutable) {
    const std::filesystem::path database = dataFolder / databaseFile;
    if (OfflineDatabase::hasWALFrames(database) && !BackupLocation::itemExists(database.string() + "-shm")) {
        return peekPrivateClone(dataFolder, backups, clone);
    }
    try {
        return BeforeUpdateBackup::peek(dataFolder, openImmutable);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The clone's creation time; nothing when its metadata is missing or does not parse, which no
// later launch can mend. Any other failure to read it (a passing EIO or EMFILE) throws, and the
// clone stays for the next try.
std::optional<Date> cloneCreatedAt(const std::filesystem::path& clone) {
    const std::optional<std::string> bytes = readFileIfExists(clone / metadataFile);
    if (!bytes) return std::nullopt;
    const Json metadata = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (metadata.is_discarded() || !metadata.is_object()) return std::nullopt;
    const auto createdAt = metadata.find("createdAt");
    if (createdAt == metadata.end() || !createdAt->is_number()) return std::nullopt;
    return Date::fromSecondsSince2001(createdAt->get<double>());
}

// Whether the archive is this clone's own conversion, left by a conversion that could not
// remove the clone afterwards.
bool isArchiveOfClone(const std::filesystem::path& archive, const std::filesystem::path& clone, Date createdAt,
                      const std::filesystem::path& backups) {
    const std::filesystem::path work = backups / (".work-" + Uuid::random().text());
    struct RemoveWork {
        std::filesystem::path path;
        ~RemoveWork() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeWork{work};
    const BeforeUpdateBackup::Levels levels = BeforeUpdateBackup::peek(clone);
    BackupManifest manifest;
    try {
        manifest = BackupReader::unpack(archive, work);
    } catch (const BackupFileError&) {
        return false;
    }
    const auto stateRecord = manifest.files.find(std::string(BackupManifest::stateEntry));
    return manifest.reason == BackupManifest::Reason::beforeUpdate && manifest.createdAt == createdAt &&
           manifest.stateVersion == levels.stateVersion && manifest.databaseMigrations == levels.databaseMigrations &&
           stateRecord != manifest.files.end() && stateRecord->second == BackupReader::record(clone / stateFile);
}

void pruneLogged(const std::function<void(const std::filesystem::path&)>& prune, const std::filesystem::path& backups) {
    try {
        if (prune) {
            prune(backups);
        } else {
            BackupCatalog::prune(backups, BackupManifest::Reason::beforeUpdate);
        }
    } catch (const std::exception& failure) {
        logRetentionFailure(failure);
    }
}

}  // namespace

namespace BuildRecord {

std::optional<std::string> current() {
    const std::string build = TARVIK_APP_BUILD;
    if (build.empty()) return std::nullopt;
    return build;
}

void write(const std::optional<std::string>& build, const std::filesystem::path& dataFolder) {
    if (!build) return;
    const std::filesystem::path file = dataFolder / fileName;
    writeFileAtomically(file, *build);
    setPrivateFile(file);
}

}  // namespace BuildRecord

namespace BeforeUpdateBackup {

std::string encodeLevels(const Levels& levels) {
    return dumpJson(Json{{"stateVersion", levels.stateVersion}, {"databaseMigrations", levels.databaseMigrations}});
}

Levels decodeLevels(std::string_view bytes) {
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const auto invalid = [] { return BackupSystemError(0, "The restore levels could not be read."); };
    if (document.is_discarded() || !document.is_object()) throw invalid();
    const auto version = document.find("stateVersion");
    const auto migrations = document.find("databaseMigrations");
    if (version == document.end() || !version->is_number_integer() || migrations == document.end() ||
        !migrations->is_array()) {
        throw invalid();
    }
    Levels levels;
    levels.stateVersion = version->get<int64_t>();
    for (const Json& identifier : *migrations) {
        if (!identifier.is_string()) throw invalid();
        levels.databaseMigrations.push_back(identifier.get<std::string>());
    }
    return levels;
}

Levels currentLevels() { return {TarvikState::currentVersion, MemoryStore::migrationIdentifiers()}; }

void cloneFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    const auto fail = [](int error) {
        return BeforeUpdateBackupError::cloneFailed("File clone failed with errno " + std::to_string(error) + ".", error);
    };
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (input < 0) throw fail(errno);
    const int output = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output < 0) {
        const int error = errno;
        ::close(input);
        throw fail(error);
    }
    int error = 0;
    // A reflink shares the blocks until either side changes; without one, the kernel copies.
    if (::ioctl(output, FICLONE, input) != 0) {
        while (true) {
            const ssize_t copied = ::copy_file_range(input, nullptr, output, nullptr, 1 << 30, 0);
            if (copied < 0 && errno == EINTR) continue;
            if (copied < 0) error = errno;
            if (copied <= 0) break;
        }
    }
    if (error == 0 && ::fsync(output) != 0) error = errno;
    ::close(input);
    if (::close(output) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(target.c_str());
        throw fail(error);
    }
}

Levels peek(const std::filesystem::path& folder, const OfflineDatabase::ImmutableOpener& openImmutable) {
    Levels levels;
    levels.stateVersion = BackupReader::stateVersion(readFile(folder / stateFile));
    std::unique_ptr<SqliteConnection> database = OfflineDatabase::openForReading(folder / databaseFile, openImmutable);
    levels.databaseMigrations = BackupReader::migrationListIfRecorded(*database);
    try {
        database->close();
    } catch (const SqliteError&) {
        // Only read; nothing to lose.
    }
    return levels;
}

bool prepare(const std::filesystem::path& dataFolder, const std::optional<std::string>& currentBuild, Date now,
             const Clone& clone, const OfflineDatabase::ImmutableOpener& openImmutable) {
    const std::filesystem::path backups = BackupLocation::directory(dataFolder);
    const std::filesystem::path pending = pendingClone(backups);
    BackupCatalog::removeStaleWorkingFiles(backups);

    if (!BackupLocation::itemExists(dataFolder / stateFile) || !BackupLocation::itemExists(dataFolder / databaseFile)) return false;
    try {
        if (BackupReader::stateVersion(readFile(dataFolder / stateFile)) > TarvikState::currentVersion) return false;
    } catch (const std::exception&) {
        return false;
    }
    const std::optional<Levels> found = liveLevels(dataFolder, backups, clone, openImmutable);
    if (!found) return false;

    const Levels known = currentLevels();
    const std::set<std::string> knownSet(known.databaseMigrations.begin(), known.databaseMigrations.end());
    const std::set<std::string> foundSet(found->databaseMigrations.begin(), found->databaseMigrations.end());

    const std::filesystem::path restoreMarker = dataFolder / restoreMigrationFile;
    if (BackupLocation::itemExists(restoreMarker)) {
        const Levels restored = decodeLevels(readFile(restoreMarker));
        const std::set<std::string> restoredSet(restored.databaseMigrations.begin(), restored.databaseMigrations.end());
        if (restored.stateVersion == TarvikState::currentVersion && restoredSet == knownSet) return false;
        std::filesystem::remove(restoreMarker);
    }
    if (!std::includes(knownSet.begin(), knownSet.end(), foundSet.begin(), foundSet.end())) return false;
    if (BackupLocation::itemExists(pending)) return false;

    bool buildChanged = false;
    if (currentBuild) {
        try {
            buildChanged = readFile(dataFolder / BuildRecord::fileName) != *currentBuild;
        } catch (const std::exception&) {
            buildChanged = true;
        }
    }
    if (found->stateVersion == TarvikState::currentVersion && foundSet == knownSet && !buildChanged) return false;
    // Only data an earlier build used is worth a copy: one that recorded its build or made the
    // database's schema. A first start killed early leaves neither, and a copy of that could
    // never be converted.
    if (found->databaseMigrations.empty() && !BackupLocation::itemExists(dataFolder / BuildRecord::fileName)) {
        return false;
    }

    // A failed copy takes away all it made, the backup folder too when it made it: on a full disk
    // the person is told the room free with the data folder's surroundings as they were.
    const bool backupsExisted = BackupLocation::itemExists(backups);
    const std::filesystem::path partial = backups / (".before-update-partial-" + Uuid::random().text());
    try {
        asCloneFailure([&] {
            BackupLocation::createPrivateDirectory(backups);
            BackupLocation::createPrivateDirectory(partial);
            for (const std::string_view name : {stateFile, databaseFile, walFile}) {
                if (name == walFile && !BackupLocation::itemExists(dataFolder / name)) continue;
                clone(dataFolder / name, partial / name);
                setPrivateFile(partial / name);
            }
            writePrivateFile(partial / metadataFile, dumpJson(Json{{"createdAt", now.secondsSince2001()}}));
            setPrivateFile(partial / metadataFile);
            if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE) != 0) {
                const int error = errno;
                throw BeforeUpdateBackupError::cloneFailed("Publishing the clone failed with errno " +
                                                               std::to_string(error) + ".",
                                                           error);
            }
        });
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(partial, ignored);
        if (!backupsExisted) ::rmdir(backups.c_str());
        throw;
    }
    return true;
}

void startSucceeded(const std::filesystem::path& dataFolder, const std::optional<std::string>& currentBuild) {
    const std::filesystem::path restoreMarker = dataFolder / restoreMigrationFile;
    if (BackupLocation::itemExists(restoreMarker)) std::filesystem::remove(restoreMarker);
    BuildRecord::write(currentBuild, dataFolder);
}

std::optional<BackupWriteResult> convertPending(const std::filesystem::path& dataFolder, const std::string& appVersion,
                                                const std::string& appBuild,
                                                const std::function<void(const std::filesystem::path&)>& prune,
                                                std::string_view timeZone) {
    const std::filesystem::path backups = BackupLocation::directory(dataFolder);
    const std::filesystem::path pending = pendingClone(backups);
    if (!BackupLocation::itemExists(pending)) return std::nullopt;

    const std::optional<Date> createdAt = cloneCreatedAt(pending);
    if (!createdAt) {
        // A clone whose metadata is missing or damaged can never be converted; kept, it would block
        // every later clone and fail every automatic backup. It holds raw screen text, so it
        // goes rather than lying around.
        log(appSubsystem, "Backup", LogLevel::error, "Discarded a before-update copy whose metadata is unreadable");
        std::filesystem::remove_all(pending);
        return std::nullopt;
    }

    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path candidate =
            backups / backupFileName(*createdAt, BackupManifest::Reason::beforeUpdate, attempt, timeZone);
        if (!BackupLocation::itemExists(candidate)) {
            BackupWriter::Request request;
            request.stateURL = pending / stateFile;
            request.appVersion = appVersion;
            request.appBuild = appBuild;
            request.reason = BackupManifest::Reason::beforeUpdate;
            request.createdAt = *createdAt;
            request.destinationDirectory = backups;
            request.backupDirectory = backups;
            request.timeZone = std::string(timeZone);
            BackupWriteResult result = BackupWriter::write(request, pending / databaseFile);
            pruneLogged(prune, backups);
            std::filesystem::remove_all(pending);
            return result;
        }
        std::optional<BackupManifest> manifest;
        try {
            manifest = BackupReader::readManifest(candidate);
        } catch (const BackupFileError&) {
        }
        if (manifest && manifest->createdAt == *createdAt && isArchiveOfClone(candidate, pending, *createdAt, backups)) {
            pruneLogged(prune, backups);
            std::filesystem::remove_all(pending);
            return std::nullopt;
        }
    }
}

void discardPending(const std::filesystem::path& dataFolder) {
    const std::filesystem::path backups = BackupLocation::directory(dataFolder);
    std::filesystem::remove_all(pendingClone(backups));
}

}  // namespace BeforeUpdateBackup

}  // namespace tarvik
