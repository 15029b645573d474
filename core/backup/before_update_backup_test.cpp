#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup_catalog.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_restore.hpp"
#include "backup/before_update_backup.hpp"
#include "foundation/files.hpp"
#include "memory/memory_schema.hpp"
#include "memory/memory_store.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A data folder left by an earlier run: a state file and a closed, migrated database.
class BeforeUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data);
        writeBytes(data / "state.json", R"({"version":41})");
        { MemoryStore store(data / "memory.sqlite"); }
    }

    bool prepare(const std::optional<std::string>& build = "8") {
        return BeforeUpdateBackup::prepare(data, build, Date{1741941000});
    }

    std::vector<std::string> backupEntries() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(backups)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(backups)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDataFolder folder;
    std::filesystem::path data = folder / "Tarvik";
    std::filesystem::path backups = folder / "Tarvik Backups";
    std::filesystem::path pending = backups / ".before-update";
};

TEST_F(BeforeUpdateTest, WhenTheDataIsDueForAClone) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> arrange;
        std::optional<std::string> build;
        bool cloned;
    } cases[] = {
        {"same build recorded", [](const std::filesystem::path& d) { writeBytes(d / "last-successful-build", "8"); }, "8", false},
        {"another build recorded", [](const std::filesystem::path& d) { writeBytes(d / "last-successful-build", "7"); }, "8", true},
        {"no build recorded", [](const std::filesystem::path&) {}, "8", true},
        // A first start killed before it made the schema or recorded its build.
        {"an empty database and no build recorded", [](const std::filesystem::path& d) {
             writeBytes(d / "memory.sqlite", "");
         }, "8", false},
        {"a database without tables and no build recorded", [](const std::filesystem::path& d) {
             std::filesystem::remove(d / "memory.sqlite");
             SqliteConnection(d / "memory.sqlite").execute("PRAGMA journal_mode = WAL");
         }, "8", false},
        {"an empty database of a recorded build", [](const std::filesystem::path& d) {
             writeBytes(d / "memory.sqlite", "");
             writeBytes(d / "last-successful-build", "7");
         }, "8", true},
        {"no running build", [](const std::filesystem::path&) {}, std::nullopt, false},
        {"an older state", [](const std::filesystem::path& d) {
             writeBytes(d / "last-successful-build", "8");
             writeBytes(d / "state.json", R"({"version":40})");
         }, "8", true},
        {"a newer state", [](const std::filesystem::path& d) { writeBytes(d / "state.json", R"({"version":42})"); }, "8", false},
        {"no state file", [](const std::filesystem::path& d) { std::filesystem::remove(d / "state.json"); }, "8", false},
        {"no database", [](const std::filesystem::path& d) { std::filesystem::remove(d / "memory.sqlite"); }, "8", false},
        {"a migration this build lacks", [](const std::filesystem::path& d) {
             SqliteConnection(d / "memory.sqlite").execute("INSERT INTO memory_migrations VALUES ('from the future')");
         }, "8", false},
        {"a known migration missing", [](const std::filesystem::path& d) {
             writeBytes(d / "last-successful-build", "8");
             SqliteConnection database(d / "memory.sqlite");
             SqliteStatement remove = database.prepare("DELETE FROM memory_migrations WHERE identifier = ?");
             remove.bind(1, MemoryStore::migrationIdentifiers().back());
             remove.run();
         }, "8", true},
    };
    for (const auto& row : cases) {
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(backups);
        SetUp();
        row.arrange(data);
        EXPECT_EQ(prepare(row.build), row.cloned) << row.what;
        EXPECT_EQ(std::filesystem::exists(pending), row.cloned) << row.what;
    }
}

TEST_F(BeforeUpdateTest, TheCloneIsPrivateCompleteAndNeverReplaced) {
    ASSERT_TRUE(prepare());
    EXPECT_EQ(readBytes(pending / "state.json"), readBytes(data / "state.json"));
    EXPECT_TRUE(std::filesystem::exists(pending / "metadata.json"));
    EXPECT_FALSE(std::filesystem::exists(pending / "memory.sqlite-wal"));
    struct stat status{};
    ::stat(pending.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::stat((pending / "memory.sqlite").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    writeBytes(data / "state.json", R"({"version":40})");
    EXPECT_FALSE(prepare());
    EXPECT_EQ(readBytes(pending / "state.json"), R"({"version":41})");
}

// A failed copy leaves neither its partial folder nor the backup folder it made, and keeps the
// system's error, by which start-up tells a full disk from other failures.
TEST_F(BeforeUpdateTest, AFailedCloneLeavesNothingAndKeepsItsCause) {
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* told;
        int errorNumber;
    } cases[] = {
        {"a clone the file system refuses",
         [] { throw BeforeUpdateBackupError::cloneFailed("File clone failed with errno 95.", EOPNOTSUPP); },
         "Tarvik could not preserve its data before updating: File clone failed with errno 95.", EOPNOTSUPP},
        {"a file on a full disk", [] { throw FileError("Could not write the file for x: No space left on device", ENOSPC); },
         "Tarvik could not preserve its data before updating: Could not write the file for x: No space left on device.",
         ENOSPC},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        try {
            BeforeUpdateBackup::prepare(data, "8", Date{1},
                                        [&](const std::filesystem::path&, const std::filesystem::path&) { row.fail(); });
            ADD_FAILURE();
        } catch (const BeforeUpdateBackupError& error) {
            EXPECT_STREQ(error.what(), row.told);
            EXPECT_EQ(error.errorNumber(), row.errorNumber);
        }
        EXPECT_FALSE(std::filesystem::exists(backups));
    }
    // A backup folder that was there stays, emptied of the partial copy.
    std::filesystem::create_directories(backups);
    EXPECT_THROW(BeforeUpdateBackup::prepare(data, "8", Date{1}, [](const auto&, const auto&) { throw FileError("no"); }),
                 BeforeUpdateBackupError);
    EXPECT_EQ(backupEntries(), std::vector<std::string>{});
}

TEST_F(BeforeUpdateTest, RestoredDataAtThisBuildsLevelsIsNotClonedUntilItStarts) {
    writeBytes(data / ".restore-migration", BeforeUpdateBackup::encodeLevels(BeforeUpdateBackup::currentLevels()));
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(std::filesystem::exists(data / ".restore-migration"));
    BeforeUpdateBackup::startSucceeded(data, "8");
    EXPECT_FALSE(std::filesystem::exists(data / ".restore-migration"));
    EXPECT_EQ(readBytes(data / "last-successful-build"), "8");

    // Levels of another build: the marker goes and the usual rule decides.
    writeBytes(data / ".restore-migration", BeforeUpdateBackup::encodeLevels({40, {"a"}}));
    EXPECT_FALSE(prepare());
    EXPECT_FALSE(std::filesystem::exists(data / ".restore-migration"));
}

TEST_F(BeforeUpdateTest, ConversionWritesOneArchiveAndRemovesTheClone) {
    ASSERT_TRUE(prepare());
    const std::optional<BackupWriteResult> result = BeforeUpdateBackup::convertPending(data, "1.0", "8", {}, "UTC");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fileURL.filename(), "Tarvik Backup 2025-03-14 0830 beforeUpdate.tarvikbackup");
    EXPECT_EQ(result->manifest.reason, BackupManifest::Reason::beforeUpdate);
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_FALSE(BeforeUpdateBackup::convertPending(data, "1.0", "8", {}, "UTC").has_value());
}

TEST_F(BeforeUpdateTest, AnArchiveLeftByAnInterruptedConversionIsRecognised) {
    ASSERT_TRUE(prepare());
    // Copy the clone aside, convert it, then put it back as if removing it had failed.
    std::filesystem::copy(pending, folder / "kept");
    ASSERT_TRUE(BeforeUpdateBackup::convertPending(data, "1.0", "8", {}, "UTC").has_value());
    std::filesystem::rename(folder / "kept", pending);
    int prunes = 0;
    EXPECT_FALSE(BeforeUpdateBackup::convertPending(data, "1.0", "8", [&](const std::filesystem::path&) { ++prunes; }, "UTC")
                     .has_value());
    EXPECT_EQ(prunes, 1);
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_EQ(BackupCatalog::list(backups).size(), 1u);
}

TEST_F(BeforeUpdateTest, AnotherArchiveOfTheSameMinuteMovesToTheNextName) {
    ASSERT_TRUE(prepare());
    writeBytes(backups / "Tarvik Backup 2025-03-14 0830 beforeUpdate.tarvikbackup", "someone else's");
    int prunes = 0;
    const auto result = BeforeUpdateBackup::convertPending(data, "1.0", "8", [&](const std::filesystem::path&) {
        ++prunes;
        throw BackupSystemError(EIO, "prune");
    }, "UTC");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fileURL.filename(), "Tarvik Backup 2025-03-14 0830-2 beforeUpdate.tarvikbackup");
    EXPECT_EQ(prunes, 1);
    EXPECT_FALSE(std::filesystem::exists(pending));
}

TEST_F(BeforeUpdateTest, OnlyMissingOrDamagedMetadataDiscardsTheClone) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        bool discarded;
    } cases[] = {
        {"damaged", [](const std::filesystem::path& m) { writeBytes(m, "damaged"); }, true},
        {"missing", [](const std::filesystem::path& m) { std::filesystem::remove(m); }, true},
        {"no creation time", [](const std::filesystem::path& m) { writeBytes(m, R"({"createdAt":"soon"})"); }, true},
        // A read that fails for another reason (here EISDIR, as EIO or EMFILE would) may pass.
        {"unreadable for now", [](const std::filesystem::path& m) {
             std::filesystem::remove(m);
             std::filesystem::create_directory(m);
         }, false},
    };
    for (const auto& row : cases) {
        std::filesystem::remove_all(backups);
        ASSERT_TRUE(prepare()) << row.what;
        row.damage(pending / "metadata.json");
        if (row.discarded) {
            EXPECT_FALSE(BeforeUpdateBackup::convertPending(data, "1.0", "8").has_value()) << row.what;
        } else {
            EXPECT_THROW(BeforeUpdateBackup::convertPending(data, "1.0", "8"), FileError) << row.what;
        }
        EXPECT_EQ(std::filesystem::exists(pending), !row.discarded) << row.what;
    }
    // The next launch of a new build can make a clone again once a damaged one is gone.
    std::filesystem::remove_all(backups);
    ASSERT_TRUE(prepare());
    writeBytes(pending / "metadata.json", "damaged");
    (void)BeforeUpdateBackup::convertPending(data, "1.0", "8");
    EXPECT_TRUE(prepare("9"));
}

TEST_F(BeforeUpdateTest, AResetTakesThePendingCloneWithTheRestoreMaterial) {
    ASSERT_TRUE(prepare());
    writeBytes(folder / "Tarvik.restore-pending", "{}");
    discardBackupMaterialForReset(data);
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_FALSE(std::filesystem::exists(folder / "Tarvik.restore-pending"));
}

TEST(BuildRecordTest, WritesPrivatelyAndSkipsNoBuild) {
    TempDataFolder folder;
    BuildRecord::write(std::nullopt, folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder / "last-successful-build"));
    BuildRecord::write("12", folder.path());
    EXPECT_EQ(readBytes(folder / "last-successful-build"), "12");
    struct stat status{};
    ::stat((folder / "last-successful-build").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tarvik
