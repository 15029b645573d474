#pragma once

// Makes one backup file of the data folder: copies the state file, snapshots the memory
// database, removes the raw screen text from the snapshot, checks and compacts it, writes the
// manifest, archives the three files, proves the archive readable by unpacking it, and only
// then publishes it under a name no other file has. The live data is only read.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "backup/backup_manifest.hpp"

namespace tarvik {

class ObservationMemoryStoring;

namespace BackupWriter {

struct Request {
    std::filesystem::path stateURL;
    std::string appVersion;
    std::string appBuild;
    BackupManifest::Reason reason = BackupManifest::Reason::manual;
    Date createdAt;
    // Where the backup is published; the backup folder when absent.
    std::optional<std::filesystem::path> destinationDirectory;
    // Holds the working folder; the data folder's " Backups" sibling when absent.
    std::optional<std::filesystem::path> backupDirectory;
    // The zone of the file name's time; the device's when empty.
    std::string timeZone;
    // Once requested, the database copy and its clean-up end soon with BackupFileError::stopped;
    // a failure of another cause is reported as itself.
    std::stop_token stop;
};

// The replaceable steps of a write.
struct Steps {
    // Writes the database snapshot to the given new file. Required.
    std::function<void(const std::filesystem::path& target)> snapshot;
    // Archives the contents folder into the archive file; BackupArchive::encode when empty.
    std::function<void(const std::filesystem::path& contents, const std::filesystem::path& archive)> encodeArchive;
    // Publishes the verified archive under its final name; the exclusive rename when empty. A
    // BackupFileError::nameTaken moves on to the next name.
    std::function<void(const std::filesystem::path& archive, const std::filesystem::path& final)> publishArchive;
    // Copies a manual backup's archive next to its destination, failing when the target
    // exists; a plain copy when empty.
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& target)> copyArchive;
    // Renames without replacing; returns 0 or the errno. renameat2 with RENAME_NOREPLACE when
    // empty (test seam for file systems that cannot).
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> renameExclusively;
};

// The core. Throws BackupFileError only; whatever happens, no working folder or temporary
// archive remains.
BackupWriteResult write(const Request& request, const Steps& steps);

// A backup of the live data: the snapshot comes from the memory store.
BackupWriteResult write(const Request& request, ObservationMemoryStoring& store);

// A backup of a database file that no connection holds open (the before-update clone).
BackupWriteResult write(const Request& request, const std::filesystem::path& databaseURL);

}  // namespace BackupWriter

}  // namespace tarvik
