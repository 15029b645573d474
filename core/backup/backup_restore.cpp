#include "backup/backup_restore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "backup/backup_manifest.hpp"
#include "backup/backup_reader.hpp"
#include "backup/before_update_backup.hpp"
#include "foundation/files.hpp"
#include "foundation/json.hpp"
#include "foundation/log.hpp"
#include "foundation/uuid.hpp"
#include "memory/memory_schema.hpp"
#include "memory/memory_store.hpp"
#include "model/data_folder.hpp"
#include "model/local_state_store.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

namespace {

struct Marker {
    std::string name;
    uint64_t inode = 0;
    Date createdAt;
};

std::string encodeMarker(const Marker& marker) {
    return dumpJson(Json{{"name", marker.name}, {"inode", marker.inode}, {"createdAt", marker.createdAt.secondsSince2001()}});
}

std::optional<Marker> decodeMarker(std::string_view bytes) {
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto name = document.find("name");
    const auto inode = document.find("inode");
    const auto createdAt = document.find("createdAt");
    if (name == document.end() || !name->is_string() || inode == document.end() || !inode->is_number_unsigned() ||
        createdAt == document.end() || !createdAt->is_number()) {
        return std::nullopt;
    }
    return Marker{name->get<std::string>(), inode->get<uint64_t>(), Date::fromSecondsSince2001(createdAt->get<double>())};
}

// The inode of a folder, not following a final link; anything else is an unusable marker.
uint64_t folderInode(const std::filesystem::path& path) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) throw BackupRestoreError::invalidMarker();
    return static_cast<uint64_t>(status.st_ino);
}

// A restored database comes from a file the person picked: before anything runs on it, its
// schema must be exactly what our own migrations make at the same level, so a hand-made file
// cannot bring triggers, views or other surprises in.
bool schemaMatchesOurs(SqliteConnection& database, const std::vector<std::string>& migrations) {
    using SchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;
    auto schema = [](SqliteConnection& connection) {
        std::set<SchemaEntry> entries;
        SqliteStatement statement = connection.prepare(
            "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        while (statement.step()) {
            entries.insert({statement.text(0), statement.text(1), statement.text(2), statement.text(3)});
        }
        return entries;
    };
    SqliteConnection reference;
    if (migrations.empty()) {
        reference.execute("CREATE TABLE IF NOT EXISTS memory_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    } else {
        MemoryMigrator::shared().migrate(reference, migrations.back());
    }
    return schema(database) == schema(reference);
}

void checkStagedDatabase(const std::filesystem::path& file, const std::vector<std::string>& migrations) {
    SqliteConnection database(file, SqliteOpenMode::readOnly);
    database.distrustSchema();
    auto fail = [&](const BackupFileError& error) {
        try {
            database.close();
        } catch (const SqliteError&) {
            // The check's own failure is the one to report.
        }
        throw error;
    };
    const BackupFileError mismatch = BackupFileError::fileMismatch(std::string(BackupManifest::databaseEntry));
    if (!schemaMatchesOurs(database, migrations)) fail(mismatch);

    std::vector<std::string> rows;
    {
        SqliteStatement check = database.prepare("PRAGMA integrity_check");
        while (check.step()) rows.push_back(check.text(0));
    }
    if (rows.size() != 1 || rows.front() != "ok") {
        std::string joined;
        for (const std::string& row : rows) joined += (joined.empty() ? "" : "; ") + row;
        fail(BackupFileError::databaseCheckFailed(joined));
    }

    std::set<std::string> tables;
    {
        SqliteStatement names = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (names.step()) tables.insert(names.text(0));
    }
    auto count = [&](const std::string& sql) {
        SqliteStatement statement = database.prepare(sql);
        return statement.step() ? statement.int64(0) : int64_t{0};
    };
    for (const char* table : {"observations", "activity_events", "observations_fts"}) {
        if (tables.contains(table) && count(std::string("SELECT COUNT(*) FROM ") + table) != 0) fail(mismatch);
    }
    if (tables.contains("observations_fts")) {
        database.execute("CREATE VIRTUAL TABLE temp.restore_raw_terms USING fts5vocab(main, observations_fts, row)");
        if (count("SELECT COUNT(*) FROM temp.restore_raw_terms") != 0) fail(mismatch);
    }
    database.close();
}

// The staged state with the person's current preferences in place of the backup's.
std::string stagedState(const std::filesystem::path& staged, const std::filesystem::path& current) {
    const std::string stagedBytes = readFile(staged);
    LocalStateStore::decode(stagedBytes);
    Json object = Json::parse(stagedBytes.begin(), stagedBytes.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        throw BackupFileError::fileMismatch(std::string(BackupManifest::stateEntry));
    }
    try {
        const DecodedState currentState = LocalStateStore::decode(readFile(current));
        object["preferences"] = JsonEncoder(DateEncoding::iso8601).encode(currentState.state.preferences);
    } catch (const std::exception&) {
        // Without a readable current state the backup's own preferences stay.
    }
    return dumpJson(object);
}

void logCleanUpFailure(const std::exception& failure) {
    log(appSubsystem, "Backup", LogLevel::error, "Tarvik restore clean-up failed; error type: {}", {errorTypeName(failure)});
}

}  // namespace

BackupRestoreError BackupRestoreError::newerState(int64_t stateVersion) {
    return BackupRestoreError(Kind::newerState,
                              "This backup needs a newer Tarvik (state version " + std::to_string(stateVersion) + ").");
}

BackupRestoreError BackupRestoreError::unknownMigrations(std::vector<std::string> identifiers) {
    std::sort(identifiers.begin(), identifiers.end());
    std::string joined;
    for (const std::string& identifier : identifiers) joined += (joined.empty() ? "" : ", ") + identifier;
    return BackupRestoreError(Kind::unknownMigrations,
                              "This backup uses database migrations this Tarvik does not know: " + joined + ".");
}

BackupRestoreError BackupRestoreError::exchangeFailed(int errorNumber) {
    return BackupRestoreError(Kind::exchangeFailed, "Tarvik could not exchange the restore folders (errno " +
                                                        std::to_string(errorNumber) + ").");
}

BackupRestoreError BackupRestoreError::operationFailed(std::string message) {
    return BackupRestoreError(Kind::operationFailed, "Tarvik could not restore the backup: " + message);
}

BackupRestoreError BackupRestoreError::restorePending() {
    return BackupRestoreError(Kind::restorePending, "Restart Tarvik to finish the pending restore.");
}

BackupRestoreError BackupRestoreError::invalidMarker() {
    return BackupRestoreError(Kind::invalidMarker, "Tarvik could not read the pending restore.");
}

BackupRestore::BackupRestore(std::filesystem::path dataDirectory) : dataDirectory_(std::move(dataDirectory)) {
    if (!dataDirectory_.has_filename()) dataDirectory_ = dataDirectory_.parent_path();
}

std::filesystem::path BackupRestore::markerURL() const { return DataFolder::sibling(dataDirectory_, ".restore-pending"); }

std::filesystem::path BackupRestore::beforeRestoreDirectory() const {
    return DataFolder::sibling(dataDirectory_, ".before-restore");
}

std::string BackupRestore::folderName() const { return dataDirectory_.filename().string(); }

bool BackupRestore::isStagingName(const std::string& name) const {
    const std::string prefix = folderName() + ".restore-";
    if (!name.starts_with(prefix)) return false;
    const std::string rest = name.substr(prefix.size());
    const std::optional<Uuid> uuid = Uuid::parse(rest);
    return uuid && uuid->text() == rest;
}

std::vector<std::filesystem::path> BackupRestore::stagingDirectories() const {
    const std::filesystem::path parent = dataDirectory_.parent_path();
    if (!BackupLocation::itemExists(parent)) return {};
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator iterator(parent, error);
    for (const std::filesystem::directory_iterator end; !error && iterator != end; iterator.increment(error)) {
        names.push_back(iterator->path().filename().string());
    }
    if (error) throw BackupSystemError(error.value(), "list the data folder's parent: " + error.message());
    std::sort(names.begin(), names.end());
    std::vector<std::filesystem::path> folders;
    for (const std::string& name : names) {
        struct stat status{};
        const std::filesystem::path path = parent / name;
        if (isStagingName(name) && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            folders.push_back(path);
        }
    }
    return folders;
}

void BackupRestore::prepareRestore(const std::filesystem::path& archive, Date now) const {
    if (BackupLocation::itemExists(markerURL())) throw BackupRestoreError::restorePending();
    if (!BackupLocation::itemExists(dataDirectory_) || BackupLocation::itemExists(DataFolder::sibling(dataDirectory_, ".reset-pending"))) {
        throw BackupRestoreError::operationFailed("The current store is missing or a reset is pending.");
    }
    const std::filesystem::path staging =
        dataDirectory_.parent_path() / (folderName() + ".restore-" + Uuid::random().text());
    auto removeStaging = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    };
    try {
        const BackupManifest manifest = BackupReader::unpack(archive, staging);
        if (manifest.stateVersion > TarvikState::currentVersion) {
            throw BackupRestoreError::newerState(manifest.stateVersion);
        }
        const std::vector<std::string>& known = MemoryStore::migrationIdentifiers();
        std::vector<std::string> unknown;
        for (const std::string& identifier : manifest.databaseMigrations) {
            if (std::find(known.begin(), known.end(), identifier) == known.end()) unknown.push_back(identifier);
        }
        if (!unknown.empty()) throw BackupRestoreError::unknownMigrations(unknown);

        checkStagedDatabase(staging / BackupManifest::databaseEntry, manifest.databaseMigrations);
        writeFileAtomically(staging / BackupManifest::stateEntry,
                            stagedState(staging / BackupManifest::stateEntry, dataDirectory_ / LocalStateStore::fileName));
        std::filesystem::remove(staging / BackupManifest::manifestEntry);
        writePrivateFile(staging / BeforeUpdateBackup::restoreMigrationFile,
                         BeforeUpdateBackup::encodeLevels(BeforeUpdateBackup::currentLevels()));

        const std::filesystem::path pending = staging / ".pending";
        writePrivateFile(pending, encodeMarker({staging.filename().string(), folderInode(staging), now}));
        if (::chmod(pending.c_str(), 0600) != 0 ||
            ::renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, markerURL().c_str(), RENAME_NOREPLACE) != 0) {
            throw BackupRestoreError::operationFailed("Publishing the restore marker failed with errno " +
                                                      std::to_string(errno) + ".");
        }
    } catch (const BackupRestoreError&) {
        removeStaging();
        throw;
    } catch (const BackupFileError&) {
        removeStaging();
        throw;
    } catch (const std::exception& failure) {
        removeStaging();
        throw BackupRestoreError::operationFailed(sentenceEndingInPeriod(failure.what()));
    }
}

void BackupRestore::completePendingRestore(Date now, const CompletionCollaborators& collaborators) const {
    const auto removeItem = collaborators.removeItem ? collaborators.removeItem : [](const std::filesystem::path& path) {
        std::filesystem::remove_all(path);
    };
    const auto logFailure = collaborators.logFailure ? collaborators.logFailure : logCleanUpFailure;
    const auto writeExpiry = collaborators.writeExpiry ? collaborators.writeExpiry
                                                       : [](const std::filesystem::path& path, const std::string& bytes) {
                                                             writeFileAtomically(path, bytes);
                                                         };
    auto after = [&](Step step) {
        if (collaborators.after) collaborators.after(step);
    };
    const std::filesystem::path marker = markerURL();
    const std::filesystem::path previous = beforeRestoreDirectory();
    const std::filesystem::path expiry = DataFolder::sibling(dataDirectory_, ".before-restore.created");

    auto removeStagingFolders = [&](const std::optional<std::string>& keep) {
        try {
            for (const std::filesystem::path& folder : stagingDirectories()) {
                if (keep && folder.filename() == *keep) continue;
                try {
                    removeItem(folder);
                } catch (const std::exception& failure) {
                    logFailure(failure);
                }
            }
        } catch (const std::exception& failure) {
            logFailure(failure);
        }
    };

    if (BackupLocation::itemExists(marker)) {
        std::optional<Marker> decoded;
        try {
            decoded = decodeMarker(readFile(marker));
        } catch (const std::exception&) {
        }
        if (!decoded || !isStagingName(decoded->name)) throw BackupRestoreError::invalidMarker();
        removeStagingFolders(decoded->name);

        const std::filesystem::path staging = dataDirectory_.parent_path() / decoded->name;
        if (folderInode(dataDirectory_) != decoded->inode) {
            if (folderInode(staging) != decoded->inode) throw BackupRestoreError::invalidMarker();
            if (::renameat2(AT_FDCWD, dataDirectory_.c_str(), AT_FDCWD, staging.c_str(), RENAME_EXCHANGE) != 0) {
                throw BackupRestoreError::exchangeFailed(errno);
            }
            after(Step::exchanged);
        }
        try {
            if (BackupLocation::itemExists(staging)) {
                if (BackupLocation::itemExists(previous)) removeItem(previous);
                if (BackupLocation::itemExists(expiry)) removeItem(expiry);
                std::filesystem::rename(staging, previous);
                after(Step::movedAside);
            }
            if (BackupLocation::itemExists(previous)) {
                std::filesystem::permissions(previous, std::filesystem::perms::owner_all);
                writeExpiry(expiry, dumpJson(Json(decoded->createdAt.secondsSince2001())));
                std::filesystem::permissions(expiry, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
                after(Step::expiryWritten);
            }
            removeItem(marker);
            after(Step::markerRemoved);
        } catch (const std::exception& failure) {
            logFailure(failure);
        }
    } else {
        removeStagingFolders(std::nullopt);
    }

    if (BackupLocation::itemExists(marker) || !BackupLocation::itemExists(expiry)) return;
    try {
        const Json stamp = parseJson(readFile(expiry));
        if (!stamp.is_number()) throw BackupSystemError(0, "The restore expiry is not a date.");
        if (now.secondsSince(Date::fromSecondsSince2001(stamp.get<double>())) > keepPreviousSeconds) {
            if (BackupLocation::itemExists(previous)) removeItem(previous);
            removeItem(expiry);
        }
    } catch (const std::exception& failure) {
        logFailure(failure);
    }
}

void BackupRestore::discardForReset() const {
    std::vector<std::filesystem::path> items = {markerURL(), beforeRestoreDirectory(),
                                                DataFolder::sibling(dataDirectory_, ".before-restore.created")};
    for (const std::filesystem::path& folder : stagingDirectories()) items.push_back(folder);
    for (const std::filesystem::path& item : items) {
        if (BackupLocation::itemExists(item)) std::filesystem::remove_all(item);
    }
}

void discardBackupMaterialForReset(const std::filesystem::path& dataFolder) {
    BackupRestore(dataFolder).discardForReset();
    BeforeUpdateBackup::discardPending(dataFolder);
}

}  // namespace tarvik
