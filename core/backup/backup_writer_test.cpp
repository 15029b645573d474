#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup_archive.hpp"
#include "backup/backup_catalog.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_writer.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/backup_printers.hpp"
#include "support/memory_fixtures.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

// 2025-03-14 09:30 in Berlin.
const Date march14 = Date{1741941000.0};

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

int64_t count(SqliteConnection& database, const std::string& sql) {
    SqliteStatement statement = database.prepare(sql);
    return statement.step() ? statement.int64(0) : 0;
}

// A data folder with a state file and a memory database holding captures, events, a segment
// resting on a capture and a conversation.
class BackupWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data);
        writeBytes(data / "state.json", stateBytes);
        store.storeObservations({testing::sampleObservation("c1", 1000, "Editor", "Notes", "a secret screen text")});
        // Enough distinct words for an index of many pages.
        std::vector<Observation> more;
        for (int i = 0; i < 300; ++i) {
            std::string text;
            for (int k = 0; k < 60; ++k) text += "term" + std::to_string(i) + "x" + std::to_string(k) + (k % 6 ? " " : "\n");
            more.push_back(testing::sampleObservation("m" + std::to_string(i), 2000 + i, "Editor", "Other", text));
        }
        store.storeObservations(more);
        store.storeActivityEvents({testing::sampleEvent("e1", 1000)});
        store.applyActivityDerivation(testing::sampleSegment("s1", 1000, 1010, "c1"));
        store.storeMessages({ChatMessage{.id = Uuid::random(), .text = "kept message", .createdAt = Date{1000}}}, "s");
    }

    BackupWriter::Request request(BackupManifest::Reason reason = BackupManifest::Reason::daily) const {
        BackupWriter::Request request;
        request.stateURL = data / "state.json";
        request.appVersion = "1.0";
        request.appBuild = "7";
        request.reason = reason;
        request.createdAt = march14;
        request.timeZone = "Europe/Berlin";
        return request;
    }

    BackupWriter::Steps steps() {
        BackupWriter::Steps steps;
        steps.snapshot = [this](const std::filesystem::path& target) { store.snapshotForBackup(target); };
        return steps;
    }

    std::optional<BackupFileError> writeError(const BackupWriter::Request& request, const BackupWriter::Steps& steps) {
        try {
            BackupWriter::write(request, steps);
        } catch (const BackupFileError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Everything in the backup folder (and the chosen one) besides finished backups.
    std::vector<std::string> leftovers(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".tarvikbackup") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDataFolder folder;
    std::filesystem::path data = folder / "Tarvik";
    std::filesystem::path backups = folder / "Tarvik Backups";
    std::string stateBytes = R"({"version":41,"rows":[],"note":"a/b"})";
    MemoryStore store{data / "memory.sqlite"};
};

TEST_F(BackupWriterTest, BackupHoldsTheStateByteForByteAndADatabaseWithoutRawText) {
    const BackupWriteResult result = BackupWriter::write(request(), store);
    EXPECT_EQ(result.fileURL, backups / "Tarvik Backup 2025-03-14 0930 daily.tarvikbackup");
    EXPECT_EQ(result.manifest.stateVersion, 41);
    EXPECT_EQ(result.manifest.databaseMigrations, MemoryStore::migrationIdentifiers());
    EXPECT_GT(result.snapshotByteSize, 0);
    for (const char* phase :
         {"stateRead", "snapshot", "openSnapshot", "removeRawText", "vacuum", "quickCheck", "manifest", "archive", "verify"}) {
        EXPECT_TRUE(result.phaseSeconds.contains(phase)) << phase;
    }
    EXPECT_TRUE(leftovers(backups).empty());

    const std::filesystem::path unpacked = folder / "unpacked";
    EXPECT_EQ(BackupReader::unpack(result.fileURL, unpacked), result.manifest);
    EXPECT_EQ(readBytes(unpacked / "state.json"), stateBytes);
    SqliteConnection copy(unpacked / "memory.sqlite");
    for (const char* table : {"observations", "activity_events", "activity_segments", "activity_segment_observations"}) {
        EXPECT_EQ(count(copy, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    copy.execute("CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, observations_fts, row)");
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM temp.terms"), 0);
    // No index segments (or their tombstones) of the removed text are left: only the index's
    // own bookkeeping rows.
    EXPECT_LE(count(copy, "SELECT COUNT(*) FROM observations_fts_data"), 2);
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM messages"), 1);
    // The live data is only read.
    EXPECT_EQ(store.searchObservations("secret", std::nullopt, std::nullopt, 5).size(), 1u);
}

TEST_F(BackupWriterTest, BackupsOfOneMinuteTakeTheNextNumber) {
    for (const char* name : {"Tarvik Backup 2025-03-14 0930 daily.tarvikbackup",
                             "Tarvik Backup 2025-03-14 0930-2 daily.tarvikbackup",
                             "Tarvik Backup 2025-03-14 0930-3 daily.tarvikbackup"}) {
        EXPECT_EQ(BackupWriter::write(request(), store).fileURL.filename(), name);
    }
}

TEST_F(BackupWriterTest, AChosenFolderWithoutExclusiveRenamesStillPublishes) {
    const std::filesystem::path chosen = folder / "chosen";
    std::filesystem::create_directory(chosen);
    BackupWriter::Request manual = request(BackupManifest::Reason::manual);
    manual.destinationDirectory = chosen;
    BackupWriter::Steps noExclusiveRename = steps();
    noExclusiveRename.renameExclusively = [](const std::filesystem::path&, const std::filesystem::path&) { return EINVAL; };
    writeBytes(chosen / "Tarvik Backup 2025-03-14 0930 manual.tarvikbackup", "someone else's");

    const BackupWriteResult result = BackupWriter::write(manual, noExclusiveRename);
    EXPECT_EQ(result.fileURL, chosen / "Tarvik Backup 2025-03-14 0930-2 manual.tarvikbackup");
    EXPECT_EQ(readBytes(chosen / "Tarvik Backup 2025-03-14 0930 manual.tarvikbackup"), "someone else's");
    EXPECT_TRUE(leftovers(chosen).empty());
    EXPECT_TRUE(leftovers(backups).empty());

    // An automatic backup is never published by an ordinary rename.
    EXPECT_EQ(writeError(request(), noExclusiveRename),
              BackupFileError::operationFailed("Publishing the backup failed with errno " + std::to_string(EINVAL) + "."));
    EXPECT_TRUE(leftovers(backups).empty());
}

TEST_F(BackupWriterTest, FailuresLeaveNothingBehind) {
    writeBytes(folder / "a file", "");
    BackupWriter::Request intoFile = request(BackupManifest::Reason::manual);
    intoFile.destinationDirectory = folder / "a file";

    BackupWriter::Steps diskFull = steps();
    diskFull.encodeArchive = [](const std::filesystem::path&, const std::filesystem::path& archive) {
        writeBytes(archive, "partial");
        throw BackupSystemError(ENOSPC, "write archive: No space left on device");
    };
    BackupWriter::Steps refusingStore = steps();
    refusingStore.snapshot = [](const std::filesystem::path&) { throw MemoryStoreError::resetInProgress(); };
    BackupWriter::Steps publishFull = steps();
    publishFull.renameExclusively = [](const std::filesystem::path&, const std::filesystem::path&) { return ENOSPC; };

    const struct {
        const char* what;
        BackupWriter::Request request;
        BackupWriter::Steps steps;
        BackupFileError expected;
    } cases[] = {
        {"destination is a file", intoFile, steps(),
         BackupFileError::operationFailed("The backup destination is not a folder.")},
        {"disk full while archiving", request(), diskFull, BackupFileError::destinationFull()},
        {"disk full while publishing", request(), publishFull, BackupFileError::destinationFull()},
        {"store refuses the snapshot", request(), refusingStore,
         BackupFileError::operationFailed(MemoryStoreError::resetInProgress().what())},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(writeError(row.request, row.steps), row.expected) << row.what;
        EXPECT_TRUE(leftovers(backups).empty()) << row.what;
        EXPECT_TRUE(BackupCatalog::list(backups).empty()) << row.what;
    }
    EXPECT_EQ(readBytes(folder / "a file"), "");
}

// A quit asks a write in flight to stop: the database copy and its clean-up both end, saying
// they were stopped, leave nothing, and the next write works.
TEST_F(BackupWriterTest, AStoppedWriteSaysSoLeavesNothingAndTheNextOneWorks) {
    std::stop_source beforeStart;
    beforeStart.request_stop();
    BackupWriter::Request stoppedFirst = request();
    stoppedFirst.stop = beforeStart.get_token();
    BackupWriter::Steps storeSnapshot;
    storeSnapshot.snapshot = [this, &stoppedFirst](const std::filesystem::path& target) {
        store.snapshotForBackup(target, stoppedFirst.stop);
    };

    // Stopped once the copy is written, while the copy is being cleaned up.
    std::stop_source afterCopy;
    BackupWriter::Request stoppedLater = request();
    stoppedLater.stop = afterCopy.get_token();
    BackupWriter::Steps stopAfterCopy;
    stopAfterCopy.snapshot = [this, &afterCopy](const std::filesystem::path& target) {
        store.snapshotForBackup(target);
        afterCopy.request_stop();
    };

    // A disk that fails as the stop comes has failed; the stop did not end the write.
    std::stop_source duringFailedCopy;
    BackupWriter::Request stoppedFailing = request();
    stoppedFailing.stop = duringFailedCopy.get_token();
    BackupWriter::Steps failDuringStop;
    failDuringStop.snapshot = [&duringFailedCopy](const std::filesystem::path&) {
        duringFailedCopy.request_stop();
        throw SqliteError(SQLITE_IOERR, "disk I/O error", "VACUUM INTO", EIO);
    };

    const struct {
        const char* what;
        const BackupWriter::Request& request;
        const BackupWriter::Steps& steps;
        BackupFileError::Kind expected;
    } cases[] = {
        {"stopped during the copy", stoppedFirst, storeSnapshot, BackupFileError::Kind::stopped},
        {"stopped during the clean-up", stoppedLater, stopAfterCopy, BackupFileError::Kind::stopped},
        {"a disk failing as the stop comes", stoppedFailing, failDuringStop, BackupFileError::Kind::operationFailed},
    };
    for (const auto& row : cases) {
        const std::optional<BackupFileError> error = writeError(row.request, row.steps);
        ASSERT_TRUE(error.has_value()) << row.what;
        EXPECT_EQ(error->kind(), row.expected) << row.what;
        EXPECT_TRUE(leftovers(backups).empty()) << row.what;
        EXPECT_TRUE(BackupCatalog::list(backups).empty()) << row.what;
    }
    // The store's own write path carries the stop too.
    try {
        BackupWriter::write(stoppedFirst, store);
        ADD_FAILURE() << "a stopped write ended";
    } catch (const BackupFileError& error) {
        EXPECT_EQ(error.kind(), BackupFileError::Kind::stopped);
    }
    EXPECT_TRUE(leftovers(backups).empty());

    const BackupWriteResult result = BackupWriter::write(request(), store);
    EXPECT_TRUE(std::filesystem::exists(result.fileURL));
    EXPECT_EQ(BackupCatalog::list(backups).size(), 1U);
}

TEST_F(BackupWriterTest, AnOfflineDatabaseFileIsBackedUpWithoutTablesItLacks) {
    const std::filesystem::path other = folder / "other";
    std::filesystem::create_directory(other);
    writeBytes(other / "state.json", stateBytes);
    {
        SqliteConnection database(other / "memory.sqlite");
        database.execute("CREATE TABLE memory_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        database.execute("INSERT INTO memory_migrations VALUES ('first')");
        database.execute("CREATE TABLE observations (id TEXT)");
        database.execute("INSERT INTO observations VALUES ('x')");
    }
    BackupWriter::Request offline = request(BackupManifest::Reason::beforeUpdate);
    offline.stateURL = other / "state.json";
    offline.backupDirectory = backups;
    const BackupWriteResult result = BackupWriter::write(offline, other / "memory.sqlite");
    EXPECT_EQ(result.manifest.databaseMigrations, std::vector<std::string>{"first"});
    EXPECT_EQ(result.fileURL.parent_path(), backups);
}

}  // namespace
}  // namespace tarvik
