#include "backup/backup_writer.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "backup/backup_archive.hpp"
#include "backup/backup_reader.hpp"
#include "foundation/files.hpp"
#include "foundation/uuid.hpp"
#include "memory/activity_structure_rows.hpp"
#include "memory/memory_schema.hpp"
#include "memory/memory_storing.hpp"
#include "memory/sqlite.hpp"

namespace tarvik::BackupWriter {

namespace {

using Clock = std::chrono::steady_clock;

class PhaseClock {
public:
    explicit PhaseClock(std::map<std::string, double>& phases) : phases_(phases) {}
    void restart() { start_ = Clock::now(); }
    void record(const std::string& phase) {
        const Clock::time_point now = Clock::now();
        phases_[phase] = std::chrono::duration<double>(now - start_).count();
        start_ = now;
    }

private:
    std::map<std::string, double>& phases_;
    Clock::time_point start_ = Clock::now();
};

[[noreturn]] void failSystem(const std::string& context) {
    const int error = errno;
    throw BackupSystemError(error, context + ": " + std::strerror(error));
}

// Creates or truncates a file (0600) and writes the bytes; not atomic, the file is private
// to the write's working folder.
void writeWorkingFile(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) failSystem("create " + path.filename().string());
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            failSystem("write " + path.filename().string());
        }
        written += static_cast<size_t>(result);
    }
    if (::close(fd) != 0) failSystem("close " + path.filename().string());
}

int64_t fileSize(const std::filesystem::path& path) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) failSystem("inspect " + path.filename().string());
    return static_cast<int64_t>(status.st_size);
}

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// A file system that cannot rename without replacing answers EINVAL (or EOPNOTSUPP).
bool cannotRenameExclusively(int error) { return error == EINVAL || error == EOPNOTSUPP; }

BackupFileError classifyRenameFailure(int error) {
    if (error == EEXIST) return BackupFileError::nameTaken();
    if (error == ENOSPC) return BackupFileError::destinationFull();
    return BackupFileError::operationFailed("Publishing the backup failed with errno " + std::to_string(error) + ".");
}

void publishOnce(const std::filesystem::path& archive, const std::filesystem::path& final, bool external,
                 const Steps& steps) {
    if (steps.publishArchive) {
        steps.publishArchive(archive, final);
        return;
    }
    const int error = steps.renameExclusively ? steps.renameExclusively(archive, final)
                                              : renameWithoutReplacing(archive, final);
    if (error == 0) return;
    if (!cannotRenameExclusively(error) || !external) throw classifyRenameFailure(error);

    // A folder the person chose may lie on a file system without exclusive renames: check
    // the name, then rename the ordinary way.
    struct stat status{};
    if (::lstat(final.c_str(), &status) == 0) throw BackupFileError::nameTaken();
    if (errno != ENOENT) {
        throw BackupFileError::operationFailed("Checking the backup destination failed with errno " +
                                               std::to_string(errno) + ".");
    }
    if (::rename(archive.c_str(), final.c_str()) != 0) throw classifyRenameFailure(errno);
}

std::filesystem::path publish(const std::filesystem::path& archive, const std::filesystem::path& destination,
                              const Request& request, const Steps& steps) {
    const bool external = request.reason == BackupManifest::Reason::manual && request.destinationDirectory.has_value();
    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path final =
            destination / backupFileName(request.createdAt, request.reason, attempt, request.timeZone);
        try {
            publishOnce(archive, final, external, steps);
            return final;
        } catch (const BackupFileError& error) {
            if (error.kind() != BackupFileError::Kind::nameTaken) throw;
        }
    }
}

void removeTableRows(SqliteConnection& connection, const std::set<std::string>& tables, const char* table) {
    if (tables.contains(table)) connection.execute(std::string("DELETE FROM ") + table);
}

// Empties the capture index. A contentless index takes 'delete-all'; an index of an older
// database that still keeps its own copy of the text is emptied and rebuilt from that empty
// copy, since a plain delete only adds tombstones to the index and leaves its size.
void emptyCaptureIndex(SqliteConnection& connection) {
    try {
        connection.execute("INSERT INTO observations_fts(observations_fts) VALUES ('delete-all')");
    } catch (const SqliteError&) {
        connection.execute("DELETE FROM observations_fts");
        connection.execute("INSERT INTO observations_fts(observations_fts) VALUES ('rebuild')");
    }
}

std::vector<std::string> sanitize(const std::filesystem::path& snapshot, const std::stop_token& stop,
                                  std::map<std::string, double>& phases) {
    PhaseClock clock(phases);
    SqliteConnection connection(snapshot);
    const SqliteStopGuard stopGuard(connection, stop);
    clock.record("openSnapshot");

    std::vector<std::string> migrations;
    {
        SqliteTransaction transaction(connection);
        std::set<std::string> tables;
        SqliteStatement names = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (names.step()) tables.insert(names.text(0));
        removeTableRows(connection, tables, "observations");
        removeTableRows(connection, tables, "activity_events");
        if (tables.contains("observations_fts")) emptyCaptureIndex(connection);
        pruneUnevidencedActivity(connection);
        removeTableRows(connection, tables, "task_links");
        removeTableRows(connection, tables, "work_arcs");
        removeUnsupportedBeliefEvidence(connection);
        migrations = BackupReader::migrationList(connection);
        transaction.commit();
    }
    clock.record("removeRawText");

    connection.execute("VACUUM");
    clock.record("vacuum");

    std::vector<std::string> rows;
    {
        SqliteStatement check = connection.prepare("PRAGMA quick_check");
        while (check.step()) rows.push_back(check.text(0));
    }
    if (rows.size() != 1 || rows.front() != "ok") {
        std::string joined;
        for (const std::string& row : rows) joined += (joined.empty() ? "" : "; ") + row;
        throw BackupFileError::databaseCheckFailed(joined);
    }
    clock.record("quickCheck");
    connection.close();
    return migrations;
}

BackupWriteResult writeInWorkingFolder(const Request& request, const Steps& steps,
                                       const std::filesystem::path& destination,
                                       const std::filesystem::path& workingFolder,
                                       const std::filesystem::path& temporaryArchive) {
    std::error_code error;
    const auto destinationStatus = std::filesystem::status(destination, error);
    if (error) {
        throw BackupSystemError(error.value(), "inspect the backup destination: " + error.message());
    }
    if (!std::filesystem::is_directory(destinationStatus)) {
        throw BackupFileError::operationFailed("The backup destination is not a folder.");
    }
    const std::filesystem::path contents = workingFolder / "contents";
    BackupLocation::createPrivateDirectory(workingFolder);
    BackupLocation::createPrivateDirectory(contents);

    BackupWriteResult result;
    PhaseClock clock(result.phaseSeconds);

    const std::string stateBytes = readFile(request.stateURL);
    const int64_t stateVersion = BackupReader::stateVersion(stateBytes);
    writeWorkingFile(contents / BackupManifest::stateEntry, stateBytes);
    clock.record("stateRead");

    const std::filesystem::path snapshot = contents / BackupManifest::databaseEntry;
    steps.snapshot(snapshot);
    result.snapshotByteSize = fileSize(snapshot);
    clock.record("snapshot");

    const std::vector<std::string> migrations = sanitize(snapshot, request.stop, result.phaseSeconds);

    clock.restart();
    BackupManifest manifest;
    manifest.appVersion = request.appVersion;
    manifest.appBuild = request.appBuild;
    manifest.stateVersion = stateVersion;
    manifest.databaseMigrations = migrations;
    manifest.createdAt = request.createdAt;
    manifest.reason = request.reason;
    manifest.files[std::string(BackupManifest::stateEntry)] = BackupReader::record(contents / BackupManifest::stateEntry);
    manifest.files[std::string(BackupManifest::databaseEntry)] = BackupReader::record(snapshot);
    writeWorkingFile(contents / BackupManifest::manifestEntry, encodeManifest(manifest));
    clock.record("manifest");

    const auto encode = steps.encodeArchive ? steps.encodeArchive : BackupArchive::encode;
    if (request.reason == BackupManifest::Reason::manual) {
        const std::filesystem::path localArchive = workingFolder / "archive.tmp";
        encode(contents, localArchive);
        if (steps.copyArchive) {
            steps.copyArchive(localArchive, temporaryArchive);
        } else {
            std::filesystem::copy_file(localArchive, temporaryArchive);
        }
    } else {
        encode(contents, temporaryArchive);
    }
    clock.record("archive");

    result.manifest = BackupReader::unpack(temporaryArchive, workingFolder / "verified");
    if (result.manifest != manifest) throw BackupFileError::invalidManifest();
    clock.record("verify");

    result.fileURL = publish(temporaryArchive, destination, request, steps);
    return result;
}

// The stop guard's interruption, and nothing else: a full disk while the quit stops the copy
// is still a full disk.
bool isStop(const std::exception& failure, const std::stop_token& stop) {
    const auto* sqlite = dynamic_cast<const SqliteError*>(&failure);
    return sqlite && sqlite->primaryCode() == SQLITE_INTERRUPT && stop.stop_requested();
}

bool isOutOfSpace(const std::exception& failure) {
    if (const auto* system = dynamic_cast<const BackupSystemError*>(&failure)) return system->errorNumber() == ENOSPC;
    if (const auto* filesystem = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        return filesystem->code() == std::errc::no_space_on_device;
    }
    return false;
}

}  // namespace

BackupWriteResult write(const Request& request, const Steps& steps) {
    const std::filesystem::path dataFolder = request.stateURL.parent_path();
    const std::filesystem::path backupFolder = request.backupDirectory.value_or(BackupLocation::directory(dataFolder));
    const std::filesystem::path destination = request.destinationDirectory.value_or(backupFolder);
    const std::filesystem::path workingFolder = backupFolder / (".work-" + Uuid::random().text());
    const std::filesystem::path temporaryArchive =
        request.reason == BackupManifest::Reason::manual
            ? destination / (".Tarvik-backup-" + Uuid::random().text() + ".tmp")
            : workingFolder / "archive.tmp";

    auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(workingFolder, ignored);
        std::filesystem::remove(temporaryArchive, ignored);
    };
    try {
        BackupLocation::createPrivateDirectory(backupFolder);
        BackupWriteResult result = writeInWorkingFolder(request, steps, destination, workingFolder, temporaryArchive);
        cleanUp();
        return result;
    } catch (const BackupFileError&) {
        cleanUp();
        throw;
    } catch (const std::exception& failure) {
        cleanUp();
        if (isStop(failure, request.stop)) throw BackupFileError::stopped();
        if (isOutOfSpace(failure)) throw BackupFileError::destinationFull();
        throw BackupFileError::operationFailed(sentenceEndingInPeriod(failure.what()));
    }
}

BackupWriteResult write(const Request& request, ObservationMemoryStoring& store) {
    Steps steps;
    steps.snapshot = [&store, stop = request.stop](const std::filesystem::path& target) {
        store.snapshotForBackup(target, stop);
    };
    return write(request, steps);
}

BackupWriteResult write(const Request& request, const std::filesystem::path& databaseURL) {
    Steps steps;
    steps.snapshot = [databaseURL](const std::filesystem::path& target) {
        std::unique_ptr<SqliteConnection> connection = OfflineDatabase::openForReading(databaseURL);
        SqliteStatement vacuum = connection->prepare("VACUUM INTO ?");
        vacuum.bind(1, target.string());
        vacuum.run();
        try {
            connection->close();
        } catch (const SqliteError&) {
            // The copy is complete; the read-only source needs no clean close.
        }
    };
    return write(request, steps);
}

}  // namespace tarvik::BackupWriter
