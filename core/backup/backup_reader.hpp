#pragma once

// Everything that reads a backup file: its manifest alone (for listing) or the whole archive
// unpacked into a new private folder with every file checked against the manifest. Also the
// two small file operations the backup code shares: private folders and opening a database
// file that no connection holds open.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_manifest.hpp"
#include "memory/sqlite.hpp"

namespace tarvik {

namespace BackupReader {

// The manifest from its JSON bytes, checked: all eight keys of the right types, format 1,
// exactly the two file records, a state version of 0 or more, no migration twice. Throws
// BackupFileError::invalidManifest for anything else.
BackupManifest decodeManifest(std::string_view bytes);

// The size and SHA-256 of a file, read in 1 MiB pieces. Throws BackupSystemError.
BackupManifest::FileRecord record(const std::filesystem::path& file);

// The manifest inside a backup file, reading only up to it. Throws BackupFileError only:
// invalidEntry or invalidManifest as the archive gives them, invalidArchive for a missing,
// unreadable or foreign file.
BackupManifest readManifest(const std::filesystem::path& backup);

// Unpacks a backup into `destination`, which must not exist, and checks every file against
// the manifest, the state file's version and the database's migrations. Returns the manifest.
// Throws BackupFileError only; on any failure after the destination was created it is removed.
BackupManifest unpack(const std::filesystem::path& backup, const std::filesystem::path& destination);

// The "version" of a state file's bytes; throws BackupSystemError when it has no whole number.
int64_t stateVersion(std::string_view stateBytes);

// The migrations recorded in a memory database, in the order they were applied. Throws
// SqliteError when the database has no migration log.
std::vector<std::string> migrationList(SqliteConnection& connection);
// The same, or nothing when the database has no migration log.
std::vector<std::string> migrationListIfRecorded(SqliteConnection& connection);

}  // namespace BackupReader

namespace BackupLocation {

// The folder beside the data folder named after it plus " Backups".
std::filesystem::path directory(const std::filesystem::path& dataFolder);

// Whether anything is at the path, a link itself included (links are not followed).
bool itemExists(const std::filesystem::path& path);

// Creates the folder and its missing parents with mode 0700 and sets 0700 on it (an existing
// folder is tightened). Throws FileError or BackupSystemError.
void createPrivateDirectory(const std::filesystem::path& folder);

}  // namespace BackupLocation

namespace OfflineDatabase {

using ImmutableOpener = std::function<std::unique_ptr<SqliteConnection>(const std::filesystem::path&)>;

// Whether the database's write-ahead log holds any bytes.
bool hasWALFrames(const std::filesystem::path& database);

// Opens the file read-only immutable (without locks or recovery) when it has no write-ahead
// log frames and no journal, else (or when that open fails) read-only by its plain path.
// Throws SqliteError.
std::unique_ptr<SqliteConnection> openForReading(const std::filesystem::path& database,
                                                 const ImmutableOpener& openImmutable = {});

// The default immutable opener.
std::unique_ptr<SqliteConnection> openImmutable(const std::filesystem::path& database);

}  // namespace OfflineDatabase

}  // namespace tarvik
