#include <sys/stat.h>

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "foundation/files.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/log_lines.hpp"
#include "support/observation_samples.hpp"
#include "support/small_disk.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;
using testing::TempDataFolder;

template <class F>
MemoryStoreError storeErrorOf(F&& work) {
    try {
        work();
    } catch (const MemoryStoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no MemoryStoreError was thrown";
    return MemoryStoreError::resetInProgress();
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> list;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) list.push_back(entry.path().filename());
    std::sort(list.begin(), list.end());
    return list;
}

Observation capture(const std::string& id, double time = 100) {
    return sampleObservation(id, time, "Editor", "Notes", "some text " + id);
}

TEST(MemoryStoreError, DescriptionsNameTheLocalMemory) {
    EXPECT_STREQ(MemoryStoreError::observationChainBroken("OBS-1").what(),
                 "Tarvik's local memory could not rebuild the stored capture OBS-1 from the capture it followed.");
    EXPECT_STREQ(MemoryStoreError::cannotOpen("disk I/O error").what(),
                 "Tarvik couldn't open its local memory (disk I/O error). Its memory files were left as they were, "
                 "and Tarvik will try them again the next time it opens.");
    EXPECT_STREQ(MemoryStoreError::newerDatabase().what(),
                 "Tarvik's memory was saved by a newer version of Tarvik. Install that version again to open it.");
    EXPECT_EQ(MemoryStoreError::invalidAccount("a"), MemoryStoreError::invalidAccount("a"));
    EXPECT_FALSE(MemoryStoreError::invalidAccount("a") == MemoryStoreError::invalidAccount("b"));
}

TEST(MemoryStoreLifecycle, OpeningCreatesTheFolderAndPrivateFiles) {
    TempDataFolder folder;
    const auto path = folder / "nested" / "data" / "memory.sqlite";
    MemoryStore store(path);
    store.storeObservations({capture("a")});
    ASSERT_TRUE(std::filesystem::exists(path));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((path.string() + "-wal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    store.withConnection([](SqliteConnection* connection) {
        SqliteStatement mode = connection->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
        SqliteStatement keys = connection->prepare("PRAGMA foreign_keys");
        ASSERT_TRUE(keys.step());
        EXPECT_EQ(keys.int64(0), 1);
    });
}

TEST(MemoryStoreLifecycle, RefusesAFileWrittenByANewerBuild) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    {
        MemoryStore store(path);
        store.storeObservations({capture("a")});
        store.withConnection([](SqliteConnection* connection) {
            connection->execute("INSERT INTO memory_migrations (identifier) VALUES ('addSomethingLater')");
        });
    }
    const std::string before = readFile(path);

    EXPECT_EQ(storeErrorOf([&] { MemoryStore store(path); }), MemoryStoreError::newerDatabase());
    EXPECT_EQ(storeErrorOf([&] { MemoryStore::recovering(path); }), MemoryStoreError::newerDatabase());
    EXPECT_EQ(readFile(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.is_directory()) << "quarantined into " << entry.path();
    }
}

TEST(MemoryStoreLifecycle, QuarantinesAFileThatIsNotADatabase) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    writePrivateFile(path, "these are notes, not a database\n");
    writePrivateFile(folder / "memory.sqlite-wal", "stray log");

    MemoryStore::Recovery recovery = MemoryStore::recovering(path);
    ASSERT_TRUE(recovery.quarantineDirectory);
    const std::filesystem::path quarantine = *recovery.quarantineDirectory;
    EXPECT_EQ(quarantine.parent_path(), folder.path());
    EXPECT_TRUE(std::regex_match(quarantine.filename().string(),
                                 std::regex(R"(memory\.corrupt-\d{8}-\d{6}-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})")))
        << quarantine;
    EXPECT_EQ(entries(quarantine), (std::vector<std::filesystem::path>{"memory.sqlite", "memory.sqlite-wal"}));
    EXPECT_EQ(readFile(quarantine / "memory.sqlite"), "these are notes, not a database\n");

    MemoryStore& store = *recovery.store;
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 0);
    store.storeObservations({capture("a")});
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 1);
}

TEST(MemoryStoreLifecycle, TwoRecoveriesInOneSecondUseTwoFolders) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    const ManualClock clock(Date{1'700'000'000});
    std::vector<std::filesystem::path> quarantines;
    for (int i = 0; i < 2; ++i) {
        writePrivateFile(path, "not a database");
        MemoryStore::Recovery recovery = MemoryStore::recovering(path, MemoryFileManager::standard(), clock);
        ASSERT_TRUE(recovery.quarantineDirectory);
        quarantines.push_back(*recovery.quarantineDirectory);
        recovery.store.reset();
        std::filesystem::remove(folder / "memory.sqlite-wal");
        std::filesystem::remove(folder / "memory.sqlite-shm");
    }
    EXPECT_NE(quarantines[0], quarantines[1]);
    EXPECT_EQ(quarantines[0].filename().string().substr(0, 30), quarantines[1].filename().string().substr(0, 30));
}

TEST(MemoryStoreLifecycle, AHealthyFileIsNotQuarantined) {
    TempDataFolder folder;
    MemoryStore::Recovery recovery = MemoryStore::recovering(folder / "memory.sqlite");
    EXPECT_FALSE(recovery.quarantineDirectory);
    EXPECT_EQ(entries(folder.path()).size(), 3u);  // the file with its "-wal" and "-shm"
}

class FailingMoves final : public MemoryFileManager {
public:
    bool exists(const std::filesystem::path& path) const override { return MemoryFileManager::standard().exists(path); }
    void createDirectories(const std::filesystem::path& path) const override {
        MemoryFileManager::standard().createDirectories(path);
    }
    void move(const std::filesystem::path&, const std::filesystem::path& to) const override {
        throw std::filesystem::filesystem_error("refused", to, std::make_error_code(std::errc::permission_denied));
    }
};

TEST(MemoryStoreLifecycle, AFailedQuarantineMoveIsThrown) {
    TempDataFolder folder;
    writePrivateFile(folder / "memory.sqlite", "not a database");
    EXPECT_THROW(MemoryStore::recovering(folder / "memory.sqlite", FailingMoves()), std::filesystem::filesystem_error);
    EXPECT_EQ(readFile(folder / "memory.sqlite"), "not a database");
}

TEST(MemoryStoreLifecycle, OtherDatabaseErrorsLeaveTheFilesAsTheyWere) {
    TempDataFolder folder;
    // A folder where the file should be: SQLite cannot open it.
    const auto path = folder / "memory.sqlite";
    std::filesystem::create_directory(path);
    const MemoryStoreError error = storeErrorOf([&] { MemoryStore::recovering(path); });
    EXPECT_EQ(error.kind(), MemoryStoreError::Case::cannotOpen);
    EXPECT_FALSE(error.payload().empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(entries(folder.path()), (std::vector<std::filesystem::path>{"memory.sqlite"}));
}

// The disk as SQLite sees it, full: while installed, every file SQLite opens refuses writes the
// way its own layer reports a full disk (SQLITE_FULL), or refuses to map the shared-memory index
// with `mapErrno` set (a disk I/O error whose cause is that number).
class FullDisk {
public:
    enum class Fails { writes, sharedMemory };
    FullDisk(Fails fails, int mapErrno) {
        fails_ = fails;
        mapErrno_ = mapErrno;
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "tarvik-full-disk";
        vfs_.pNext = nullptr;
        vfs_.xOpen = open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        wrapped_.clear();
    }

private:
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        const int code = real_->xOpen(real_, name, file, flags, outFlags);
        if (code != SQLITE_OK || !file->pMethods) return code;
        // SQLite gives the database and its log and journal different methods (only the database
        // locks): each kind keeps its own, or a database closed with a log's methods would leave
        // its lock behind for a later file on the same inode.
        sqlite3_io_methods& methods = wrapped_.try_emplace(file->pMethods, *file->pMethods).first->second;
        if (fails_ == Fails::writes) {
            methods.xWrite = [](sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; };
        } else {
            methods.xShmMap = [](sqlite3_file*, int, int, int, void volatile**) {
                errno = mapErrno_;
                return SQLITE_IOERR_SHMSIZE;
            };
        }
        file->pMethods = &methods;
        return code;
    }

    static inline Fails fails_ = Fails::writes;
    static inline int mapErrno_ = 0;
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    // Each kind of file's own methods, by the methods SQLite gave it.
    static inline std::map<const sqlite3_io_methods*, sqlite3_io_methods> wrapped_;
};

TEST(MemoryStoreLifecycle, AFullDiskIsNamedAndLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* name;
        bool usedBefore;
        FullDisk::Fails fails;
        int mapErrno;
        bool full;
    };
    const Case cases[] = {
        {"a database used before, its index cannot grow", true, FullDisk::Fails::sharedMemory, ENOSPC, true},
        {"over the person's quota", true, FullDisk::Fails::sharedMemory, EDQUOT, true},
        {"a new database, nothing can be written", false, FullDisk::Fails::writes, 0, true},
        {"another disk fault is no full disk", true, FullDisk::Fails::sharedMemory, EIO, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const TempDataFolder folder;
        const auto path = folder / "memory.sqlite";
        if (item.usedBefore) {
            MemoryStore store(path);
            store.storeObservations({capture("a")});
        }
        const std::string contents = item.usedBefore ? readFile(path) : "";
        const std::vector<std::filesystem::path> before = entries(folder.path());
        MemoryStoreError error = MemoryStoreError::resetInProgress();
        {
            const FullDisk disk(item.fails, item.mapErrno);
            error = storeErrorOf([&] { MemoryStore::recovering(path); });
        }
        if (item.full) {
            EXPECT_EQ(error.kind(), MemoryStoreError::Case::diskFull);
            EXPECT_FALSE(error.payload().empty());
            EXPECT_EQ(std::string(error.what()),
                      "Tarvik couldn't open its local memory because the disk is full (" + error.payload() +
                          " free). Free up space on the disk that holds Tarvik's data folder, then open Tarvik again. "
                          "Its memory files were left as they were.");
        } else {
            EXPECT_EQ(error, MemoryStoreError::cannotOpen("disk I/O error"));
        }
        // Nothing was set aside as damaged, and the database is as it was.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_FALSE(entry.is_directory()) << "quarantined into " << entry.path();
        }
        // On a full disk the files the open made are gone again.
        if (item.full) {
            EXPECT_EQ(entries(folder.path()), before);
        }
        if (item.usedBefore) {
            EXPECT_EQ(readFile(path), contents);
        }
    }
    EXPECT_STREQ(MemoryStoreError::diskFull("").what(),
                 "Tarvik couldn't open its local memory because the disk is full. Free up space on the disk that holds "
                 "Tarvik's data folder, then open Tarvik again. Its memory files were left as they were.");
}

// A disk really full: the free space told is what the person has once the failed open has
// taken its own files away, not what those files left.
TEST(MemoryStoreLifecycle, AFullDiskTellsTheSpaceThePersonHas) {
    TARVIK_MOUNT_SMALL_DISK(disk, 8 * 1024 * 1024);
    for (const bool usedBefore : {true, false}) {
        SCOPED_TRACE(usedBefore ? "a database used before" : "a new database");
        const auto folder = disk / (usedBefore ? "used" : "new");
        std::filesystem::create_directories(folder);
        const auto path = folder / "memory.sqlite";
        if (usedBefore) MemoryStore(path).storeObservations({capture("a")});
        const std::string contents = usedBefore ? readFile(path) : "";
        disk.leaveFree(8 * 1024);
        const std::vector<std::string> before = disk.listing();
        const MemoryStoreError error = storeErrorOf([&] { MemoryStore::recovering(path); });
        EXPECT_EQ(error, MemoryStoreError::diskFull("8 KB"));
        EXPECT_EQ(disk.listing(), before);
        if (usedBefore) {
            EXPECT_EQ(readFile(path), contents);
        }
    }
}

TEST(MemoryStoreLifecycle, ResetRemovesTheFilesUntilTheNextWrite) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    MemoryStore store(path);
    store.storeObservations({capture("a")});

    store.deleteAllMemory();
    for (const auto& file : MemoryStore::databaseFiles(path)) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(storeErrorOf([&] { store.storeObservations({capture("b")}); }), MemoryStoreError::resetInProgress());
    EXPECT_FALSE(std::filesystem::exists(path));

    store.resumeMemoryAfterReset();
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 0);
    EXPECT_TRUE(store.observations(Date{0}, Date{1e9}).empty());
    EXPECT_TRUE(store.searchObservations("text", std::nullopt, std::nullopt, 10).empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    store.storeObservations({capture("b")});
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 1);
    store.withConnection([](SqliteConnection* connection) {
        EXPECT_EQ(MemoryStore::migrator().appliedIdentifiers(*connection).size(),
                  MemoryStore::migrationIdentifiers().size());
    });
}

TEST(MemoryStoreLifecycle, ClosingTruncatesTheWriteAheadLogOrSaysWhyNot) {
    // Another connection on the file keeps SQLite's own close from checkpointing: an idle one
    // lets the store's checkpoint finish, a reader in a transaction does not.
    for (const bool readerInTransaction : {false, true}) {
        TempDataFolder folder;
        const auto path = folder / "memory.sqlite";
        const auto log = std::filesystem::path(path.string() + "-wal");
        testing::CategoryLogLines lines("memory-store");
        auto store = std::make_unique<MemoryStore>(path);
        SqliteConnection other(path);
        store->storeObservations({capture("a")});
        // A connection that has read holds the file open in write-ahead mode.
        other.prepare("SELECT count(*) FROM observations").step();
        std::optional<SqliteTransaction> reading;
        if (readerInTransaction) {
            reading.emplace(other, SqliteTransaction::Kind::read);
            other.prepare("SELECT count(*) FROM observations").step();
        }
        store->storeObservations({capture("b")});
        ASSERT_GT(std::filesystem::file_size(log), 0u);
        store.reset();
        const auto logged = lines.take();
        if (readerInTransaction) {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].message,
                      "Memory store could not checkpoint its write-ahead log on close: another connection is using it");
        } else {
            EXPECT_EQ(std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0u, 0u);
            EXPECT_TRUE(logged.empty());
        }
    }
}

TEST(MemoryStoreLifecycle, ClosingWhileOthersHoldTheStoreEndsItsWrites) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    const auto log = std::filesystem::path(path.string() + "-wal");
    auto store = std::make_shared<MemoryStore>(path);
    store->storeObservations({capture("a")});
    ASSERT_GT(std::filesystem::file_size(log), 0u);
    store->close();
    // The file holds what was written, with no log left to replay.
    EXPECT_EQ(std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0u, 0u);
    EXPECT_EQ(storeErrorOf([&] { store->storeObservations({capture("b")}); }), MemoryStoreError::resetInProgress());
    EXPECT_EQ(store->observationCount(Date{0}, Date{1e9}), 0);
    store->close();
    store.reset();
    EXPECT_EQ(MemoryStore(path).observationCount(Date{0}, Date{1e9}), 1);
}

TEST(MemoryStoreLifecycle, GenerationActivationAndReplacement) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    store.activateEvidenceDeliveryGeneration("A");
    store.activateEvidenceDeliveryGeneration("B");
    EXPECT_EQ(storeErrorOf([&] { store.storeObservations({capture("b")}, "B"); }),
              MemoryStoreError::staleDeliveryGeneration());
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 0);
    store.storeObservations({capture("a")}, "A");

    EXPECT_FALSE(store.replaceEvidenceDeliveryGeneration("B", std::nullopt));
    EXPECT_TRUE(store.replaceEvidenceDeliveryGeneration("B", "A"));
    EXPECT_FALSE(store.replaceEvidenceDeliveryGeneration("C", "A"));
    store.storeObservations({capture("c")}, "B");
    EXPECT_TRUE(store.replaceEvidenceDeliveryGeneration(std::nullopt, "B"));
    // With no active generation any replacement succeeds, and a token-carrying write adopts its token.
    EXPECT_TRUE(store.replaceEvidenceDeliveryGeneration(std::nullopt, "whatever"));
    store.storeObservations({capture("d")}, "D");
    EXPECT_EQ(storeErrorOf([&] { store.storeObservations({capture("e")}, "E"); }),
              MemoryStoreError::staleDeliveryGeneration());
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 3);
}

TEST(MemoryStoreLifecycle, GenerationSurvivesAReset) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    store.activateEvidenceDeliveryGeneration("A");
    store.deleteAllMemory();
    store.resumeMemoryAfterReset();
    EXPECT_EQ(storeErrorOf([&] { store.storeObservations({capture("b")}, "B"); }),
              MemoryStoreError::staleDeliveryGeneration());
}

}  // namespace
}  // namespace tarvik
