#include "memory/memory_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <system_error>

#include "capture/capture_policy_delivery_rejection.hpp"
#include "capture/observation_text.hpp"
#include "foundation/files.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "foundation/uuid.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_delta.hpp"
#include "memory/observation_index.hpp"
#include "memory/observation_rows.hpp"
#include "memory/valid_text.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "memory-store";

class StandardFileManager final : public MemoryFileManager {
public:
    bool exists(const std::filesystem::path& path) const override {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    }
    void createDirectories(const std::filesystem::path& path) const override { createPrivateDirectories(path); }
    void move(const std::filesystem::path& from, const std::filesystem::path& to) const override {
        std::filesystem::rename(from, to);
    }
};

// SQLite gives the "-wal" and "-shm" files the main file's mode, so creating it 0600 keeps all
// three private.
void createPrivateDatabaseFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
    } else if (errno != EEXIST) {
        throw std::filesystem::filesystem_error("cannot create the memory database", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

// SQLite deletes a "-wal" file it finds beside a main file too short to be a database, so a
// file that is plainly not a database is refused before SQLite sees it, keeping every file for
// the quarantine.
void refuseForeignFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) return;
    constexpr std::string_view header("SQLite format 3\0", 16);
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::string start(header.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(file.gcount()));
    if (start != header) throw SqliteError(SQLITE_NOTADB, "file is not a database", "open");
}

std::string localTimestamp(Date date) {
    const auto seconds = static_cast<std::time_t>(date.secondsSince1970 < 0 ? date.secondsSince1970 - 1
                                                                            : date.secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

MemoryStoreError openFailure(const SqliteError& error, const std::filesystem::path& databaseURL) {
    log(storageSubsystem, category, LogLevel::error, "Memory store did not open: {}", {error.extendedCode()});
    if (error.isOutOfSpace()) return MemoryStoreError::diskFullAt(databaseURL.parent_path());
    if (!error.sqliteMessage().empty()) return MemoryStoreError::cannotOpen(error.sqliteMessage());
    return MemoryStoreError::cannotOpen(std::to_string(error.primaryCode()) + " (" + sqlite3_errstr(error.primaryCode()) +
                                        ")");
}

// Captured text reaches the file only as well-formed UTF-8, so its hash and its full-text
// index agree with what every later read returns.
Observation withValidText(const Observation& observation) {
    Observation valid = observation;
    valid.id = validText(observation.id);
    valid.appName = validText(observation.appName);
    valid.windowName = validText(observation.windowName);
    valid.text = validText(observation.text);
    valid.source = validText(observation.source);
    valid.sourceMetadata.bundleIdentifier = validText(observation.sourceMetadata.bundleIdentifier);
    valid.sourceMetadata.documentURL = validText(observation.sourceMetadata.documentURL);
    valid.sourceMetadata.sourceIdentity.windowIdentifier =
        validText(observation.sourceMetadata.sourceIdentity.windowIdentifier);
    return valid;
}

struct CaptureEncoding {
    std::string storedText;
    std::optional<std::string> baseID;
    std::optional<ObservationDelta::Encoded> delta;
    int64_t chainDepth = 0;
};

CaptureEncoding fullText(const std::string& text) {
    CaptureEncoding encoding;
    encoding.storedText = text;
    return encoding;
}

CaptureEncoding chooseEncoding(SqliteConnection& connection, const Observation& observation) {
    SqliteStatement baseQuery = connection.prepare(
        "SELECT " + std::string(captureTextColumns) +
        ", chain_depth FROM observations WHERE app_name = ? AND window_name = ? ORDER BY captured_at DESC, id DESC "
        "LIMIT 1");
    baseQuery.bindAll(observation.appName, observation.windowName);
    if (!baseQuery.step()) return fullText(observation.text);

    const int64_t depth = baseQuery.optionalInt64(6).value_or(0) + 1;
    if (depth > ObservationDelta::maximumChainDepth) return fullText(observation.text);

    const StoredCaptureText base = readCaptureText(baseQuery, 0);
    std::string baseText;
    try {
        baseText = rebuildObservationText(connection, base);
    } catch (const MemoryStoreError&) {
        return fullText(observation.text);
    }
    std::optional<ObservationDelta::Encoded> delta = ObservationDelta::encode(observation.text, baseText);
    if (!delta) return fullText(observation.text);
    return CaptureEncoding{
        .storedText = delta->changedText,
        .baseID = base.sourceID,
        .delta = std::move(delta),
        .chainDepth = depth,
    };
}

std::string jsonText(const Json& json) { return dumpJson(json); }

// Which of the database, its log and its index exist, in the order of databaseFiles.
std::vector<bool> existingDatabaseFiles(const std::filesystem::path& databaseURL) {
    std::vector<bool> existing;
    for (const std::filesystem::path& file : MemoryStore::databaseFiles(databaseURL)) {
        std::error_code error;
        existing.push_back(std::filesystem::exists(std::filesystem::symlink_status(file, error)));
    }
    return existing;
}

// Takes away the files an open that failed made, once its connection is closed. The index is
// rebuilt from the log by the next open; a log is kept when it holds frames beside a database
// that existed, since a checkpoint may have begun to copy them into it.
void removeFilesMadeByFailedOpen(const std::filesystem::path& databaseURL, const std::vector<bool>& existed) {
    const std::vector<std::filesystem::path> files = MemoryStore::databaseFiles(databaseURL);
    const bool databaseIsNew = !existed[0];
    for (size_t index = files.size(); index-- > 0;) {
        if (existed[index]) continue;
        std::error_code error;
        if (index == 1 && !databaseIsNew) {
            const auto size = std::filesystem::file_size(files[index], error);
            if (error || size > 0) continue;
        }
        std::filesystem::remove(files[index], error);
        if (error) {
            log(storageSubsystem, category, LogLevel::error, "Memory store could not remove a file its failed open made: {}",
                {error.message()});
        }
    }
}

}  // namespace

const MemoryFileManager& MemoryFileManager::standard() {
    static const StandardFileManager manager;
    return manager;
}

std::vector<std::filesystem::path> MemoryStore::databaseFiles(const std::filesystem::path& databaseURL) {
    return {databaseURL, std::filesystem::path(databaseURL.string() + "-wal"),
            std::filesystem::path(databaseURL.string() + "-shm")};
}

std::unique_ptr<SqliteConnection> MemoryStore::openDatabase(const std::filesystem::path& databaseURL) {
    if (databaseURL.has_parent_path()) createPrivateDirectories(databaseURL.parent_path());
    createPrivateDatabaseFile(databaseURL);
    refuseForeignFile(databaseURL);
    auto connection = std::make_unique<SqliteConnection>(databaseURL);
    connection->execute("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
    {
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        if (migrator().hasBeenSuperseded(*connection)) throw MemoryStoreError::newerDatabase();
        read.commit();
    }
    migrator().migrate(*connection);
    return connection;
}

MemoryStore::MemoryStore(std::filesystem::path databaseURL, const StartupLoads& loads)
    : databaseURL_(std::move(databaseURL)) {
    queue_.sync([&] {
        connection_ = openDatabase(databaseURL_);
        try {
            runStartupLoads(loads);
        } catch (...) {
            // The connection belongs to this thread; a failed construction closes it here.
            connection_.reset();
            throw;
        }
    });
}

MemoryStore::~MemoryStore() { close(); }

void MemoryStore::close() {
    // The connection belongs to the queue's thread; close it there.
    queue_.sync([this] {
        acceptsWrites_ = false;
        if (!connection_) return;
        // Closing checkpoints the log only when no other connection is open (a backup's, a
        // reader's); truncating it here leaves no log behind either way.
        try {
            if (!connection_->checkpointTruncating()) {
                log(storageSubsystem, category, LogLevel::error,
                    "Memory store could not checkpoint its write-ahead log on close: another connection is using it");
            }
        } catch (const SqliteError& error) {
            log(storageSubsystem, category, LogLevel::error,
                "Memory store could not checkpoint its write-ahead log on close: {}", {error.extendedCode()});
        }
        connection_.reset();
    });
}

MemoryStore::Recovery MemoryStore::recovering(std::filesystem::path databaseURL, const MemoryFileManager& fileManager,
                                              const WallClock& clock) {
    return recovering(std::move(databaseURL), StartupLoads{}, fileManager, clock);
}

MemoryStore::Recovery MemoryStore::recovering(std::filesystem::path databaseURL, const StartupLoads& loads,
                                              const MemoryFileManager& fileManager, const WallClock& clock) {
    // A file or folder that could not be made for want of room is a full disk too. What the
    // attempt made is taken away before the free space is read: the person is told the room
    // they have, and the folder holds what it held.
    const auto open = [&] {
        const std::vector<bool> existed = existingDatabaseFiles(databaseURL);
        try {
            return std::make_unique<MemoryStore>(databaseURL, loads);
        } catch (const std::filesystem::filesystem_error& error) {
            if (error.code() != std::errc::no_space_on_device && error.code().value() != EDQUOT) throw;
            removeFilesMadeByFailedOpen(databaseURL, existed);
            throw MemoryStoreError::diskFullAt(databaseURL.parent_path());
        } catch (const SqliteError& error) {
            const bool damaged = error.primaryCode() == SQLITE_CORRUPT || error.primaryCode() == SQLITE_NOTADB;
            if (damaged || !error.isOutOfSpace()) throw;
            removeFilesMadeByFailedOpen(databaseURL, existed);
            throw openFailure(error, databaseURL);
        }
    };
    try {
        return Recovery{open(), std::nullopt};
    } catch (const SqliteError& error) {
        if (error.primaryCode() != SQLITE_CORRUPT && error.primaryCode() != SQLITE_NOTADB) {
            throw openFailure(error, databaseURL);
        }
        std::vector<std::filesystem::path> existing;
        for (const std::filesystem::path& file : databaseFiles(databaseURL)) {
            if (fileManager.exists(file)) existing.push_back(file);
        }
        if (existing.empty()) throw;

        const std::filesystem::path quarantine =
            databaseURL.parent_path() / (databaseURL.stem().string() + ".corrupt-" + localTimestamp(clock.now()) + "-" +
                                         Uuid::random().text());
        fileManager.createDirectories(quarantine);
        for (const std::filesystem::path& file : existing) fileManager.move(file, quarantine / file.filename());
        log(storageSubsystem, category, LogLevel::error, "Memory store quarantined a damaged database: {}",
            {error.extendedCode()});
        try {
            return Recovery{open(), quarantine};
        } catch (const SqliteError& again) {
            throw openFailure(again, databaseURL);
        }
    }
}

SqliteConnection& MemoryStore::reopenedConnection() {
    if (!connection_) connection_ = openDatabase(databaseURL_);
    return *connection_;
}

void MemoryStore::admitDeliveryGeneration(const std::optional<std::string>& generation) {
    if (!generation) return;
    if (!activeEvidenceDeliveryGeneration_) {
        activeEvidenceDeliveryGeneration_ = generation;
        return;
    }
    if (*activeEvidenceDeliveryGeneration_ != *generation) throw MemoryStoreError::staleDeliveryGeneration();
}

void MemoryStore::storeObservations(const std::vector<Observation>& observations,
                                    const std::optional<std::string>& deliveryGeneration,
                                    const CapturePolicyCheck& isCapturePolicyCurrent) {
    queue_.sync([&] { storeObservationsSynchronously(observations, deliveryGeneration, isCapturePolicyCurrent); });
}

void MemoryStore::storeObservationsSynchronously(const std::vector<Observation>& observations,
                                                 const std::optional<std::string>& deliveryGeneration,
                                                 const CapturePolicyCheck& isCapturePolicyCurrent) {
    if (!isCapturePolicyCurrent()) throw CapturePolicyDeliveryRejection::changed();
    if (observations.empty()) return;
    if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
    admitDeliveryGeneration(deliveryGeneration);
    SqliteConnection& connection = reopenedConnection();

    SqliteTransaction transaction(connection);
    if (!isCapturePolicyCurrent()) throw CapturePolicyDeliveryRejection::changed();
    SqliteStatement insert = connection.prepare(
        "INSERT OR IGNORE INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
        "delta_base, delta_prefix, delta_suffix, delta_changed_lines, chain_depth, bundle_identifier, document_url, "
        "content_links_json, links_truncated, source_identity_json, text_blocks_json, text_blocks_truncated, "
        "source_process_id, source_process_started_at, source_window_id, delivery_generation, delivery_status, "
        "capture_context) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const JsonEncoder encoder(DateEncoding::secondsSince2001);

    for (const Observation& given : observations) {
        const Observation observation = withValidText(given);
        const CaptureEncoding encoding = chooseEncoding(connection, observation);
        const ObservationSourceMetadata& metadata = observation.sourceMetadata;
        const ObservationSourceIdentity& identity = metadata.sourceIdentity;
        std::optional<std::string> captureContext;
        if (observation.captureContext) captureContext = jsonText(encoder.encode(*observation.captureContext));
        std::optional<double> processStartedAt;
        if (identity.processStartedAt) processStartedAt = identity.processStartedAt->secondsSince1970;

        insert.bindAll(observation.id, observation.timestamp.secondsSince1970, observation.appName,
                       observation.windowName, encoding.storedText,
                       ObservationText::hash(ObservationText::normalize(observation.text)), observation.source,
                       encoding.baseID);
        if (encoding.delta) {
            insert.bind(9, encoding.delta->prefixLines);
            insert.bind(10, encoding.delta->suffixLines);
            insert.bind(11, encoding.delta->changedLines);
        } else {
            insert.bindNull(9).bindNull(10).bindNull(11);
        }
        insert.bind(12, encoding.chainDepth);
        insert.bind(13, metadata.bundleIdentifier);
        insert.bind(14, metadata.documentURL);
        insert.bind(15, jsonText(encoder.encode(metadata.links)));
        insert.bind(16, metadata.linksTruncated);
        insert.bind(17, jsonText(encoder.encode(identity)));
        insert.bind(18, jsonText(encoder.encode(metadata.textBlocks)));
        insert.bind(19, metadata.textBlocksTruncated);
        if (identity.processIdentifier) {
            insert.bind(20, static_cast<int64_t>(*identity.processIdentifier));
        } else {
            insert.bindNull(20);
        }
        insert.bind(21, processStartedAt);
        insert.bind(22, identity.windowIdentifier);
        insert.bind(23, deliveryGeneration);
        if (deliveryGeneration) {
            insert.bind(24, "pending");
        } else {
            insert.bindNull(24);
        }
        insert.bind(25, captureContext);
        insert.run();
        const bool inserted = connection.changes() == 1;
        const int64_t rowid = connection.lastInsertRowid();
        insert.reset();

        // The insert trigger indexed only the changed lines of a delta; the index holds the full text.
        if (inserted && encoding.delta) {
            indexDeltaCapture(connection, rowid, encoding.storedText, observation.text, observation.appName,
                              observation.windowName);
        }
    }
    if (!isCapturePolicyCurrent()) throw CapturePolicyDeliveryRejection::changed();
    transaction.commit();
}

void MemoryStore::deleteAllMemory() {
    queue_.sync([this] {
        acceptsWrites_ = false;
        if (connection_) {
            connection_->close();
            connection_.reset();
        }
        for (const std::filesystem::path& file : databaseFiles(databaseURL_)) {
            std::error_code error;
            const bool present = std::filesystem::exists(std::filesystem::symlink_status(file, error));
            if (present && !std::filesystem::remove(file, error) && error) {
                throw std::filesystem::filesystem_error("cannot remove the memory database", file, error);
            }
        }
    });
}

void MemoryStore::resumeMemoryAfterReset() {
    queue_.sync([this] { acceptsWrites_ = true; });
}

void MemoryStore::activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) {
    queue_.sync([&] {
        if (!activeEvidenceDeliveryGeneration_) activeEvidenceDeliveryGeneration_ = generation;
    });
}

bool MemoryStore::replaceEvidenceDeliveryGeneration(const std::optional<std::string>& generation,
                                                    const std::optional<std::string>& replacing) {
    return queue_.sync([&] {
        if (!activeEvidenceDeliveryGeneration_) {
            activeEvidenceDeliveryGeneration_ = generation;
            return true;
        }
        if (!replacing || *replacing != *activeEvidenceDeliveryGeneration_) return false;
        activeEvidenceDeliveryGeneration_ = generation;
        return true;
    });
}

}  // namespace tarvik
