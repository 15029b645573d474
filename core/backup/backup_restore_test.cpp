#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup_archive.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_restore.hpp"
#include "backup/backup_writer.hpp"
#include "backup/before_update_backup.hpp"
#include "foundation/json.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"
#include "support/observation_samples.hpp"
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

std::string stateWithSource(const std::string& source) {
    TarvikState state;
    state.preferences.assistantSourceRawValue = source;
    return LocalStateStore::encode(state);
}

// A backup made from a data folder of its own, and the current data folder it is restored into.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(source);
        writeBytes(source / "state.json", stateWithSource("from the backup"));
        {
            MemoryStore store(source / "memory.sqlite");
            store.storeMessages({ChatMessage{.id = Uuid::random(), .text = "restored message", .createdAt = Date{1}}}, "s");
            BackupWriter::Request request;
            request.stateURL = source / "state.json";
            request.reason = BackupManifest::Reason::manual;
            request.createdAt = Date{1741941000};
            archive = BackupWriter::write(request, store).fileURL;
        }
        std::filesystem::create_directories(data);
        writeBytes(data / "state.json", stateWithSource("current"));
        writeBytes(data / "marker-of-current-data", "");
    }

    // The archive rewritten with a changed contents folder and a manifest that matches it.
    std::filesystem::path rebuiltArchive(const std::function<void(const std::filesystem::path&)>& change) {
        const std::filesystem::path contents = folder / "rebuilt";
        std::filesystem::remove_all(contents);
        BackupReader::unpack(archive, contents);
        change(contents);
        BackupManifest manifest = BackupReader::decodeManifest(readBytes(contents / "manifest.json"));
        manifest.files["state.json"] = BackupReader::record(contents / "state.json");
        manifest.files["memory.sqlite"] = BackupReader::record(contents / "memory.sqlite");
        writeBytes(contents / "manifest.json", encodeManifest(manifest));
        const std::filesystem::path file = folder / "rebuilt.tarvikbackup";
        std::filesystem::remove(file);
        BackupArchive::encode(contents, file);
        return file;
    }

    std::vector<std::string> siblings() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Tarvik.")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    template <class Error>
    std::string failure(const std::filesystem::path& file) {
        try {
            restore.prepareRestore(file, Date{2000});
        } catch (const Error& error) {
            return error.what();
        }
        return "no failure";
    }

    TempDataFolder folder;
    std::filesystem::path source = folder / "Source";
    std::filesystem::path data = folder / "Tarvik";
    std::filesystem::path archive;
    BackupRestore restore{data};
};

TEST_F(RestoreTest, StagedThenCompletedAtTheNextLaunch) {
    restore.prepareRestore(archive, Date{2000});
    EXPECT_TRUE(std::filesystem::exists(data / "marker-of-current-data"));
    ASSERT_EQ(restore.stagingDirectories().size(), 1u);
    EXPECT_EQ(failure<BackupRestoreError>(archive), "Restart Tarvik to finish the pending restore.");

    restore.completePendingRestore(Date{3000});
    EXPECT_FALSE(std::filesystem::exists(restore.markerURL()));
    EXPECT_TRUE(restore.stagingDirectories().empty());
    EXPECT_FALSE(std::filesystem::exists(data / "marker-of-current-data"));
    EXPECT_TRUE(std::filesystem::exists(restore.beforeRestoreDirectory() / "marker-of-current-data"));
    // The restored state keeps the person's current preferences.
    const TarvikState restored = LocalStateStore(data / "state.json").load();
    EXPECT_EQ(restored.preferences.assistantSourceRawValue, "current");
    EXPECT_EQ(BeforeUpdateBackup::decodeLevels(readBytes(data / ".restore-migration")),
              BeforeUpdateBackup::currentLevels());
    MemoryStore reopened(data / "memory.sqlite");
    EXPECT_EQ(reopened.searchMessages("restored", std::nullopt, std::nullopt, 5).size(), 1u);

    // The previous data is kept for three days from the staging.
    restore.completePendingRestore(Date{2000 + BackupRestore::keepPreviousSeconds});
    EXPECT_TRUE(std::filesystem::exists(restore.beforeRestoreDirectory()));
    restore.completePendingRestore(Date{2001 + BackupRestore::keepPreviousSeconds});
    EXPECT_FALSE(std::filesystem::exists(restore.beforeRestoreDirectory()));
    EXPECT_EQ(siblings(), std::vector<std::string>{});
}

TEST_F(RestoreTest, ARestoreInterruptedAfterAnyStepLeavesOldOrNewDataWhole) {
    for (const BackupRestore::Step crashAfter : {BackupRestore::Step::exchanged, BackupRestore::Step::movedAside,
                                                 BackupRestore::Step::expiryWritten}) {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        writeBytes(data / "state.json", stateWithSource("current"));
        writeBytes(data / "marker-of-current-data", "");
        restore.discardForReset();
        restore.prepareRestore(archive, Date{2000});

        BackupRestore::CompletionCollaborators crashing;
        crashing.after = [&](BackupRestore::Step step) {
            if (step == crashAfter) throw std::runtime_error("crash");
        };
        try {
            restore.completePendingRestore(Date{3000}, crashing);
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(std::filesystem::exists(data / "memory.sqlite")) << static_cast<int>(crashAfter);
        restore.completePendingRestore(Date{3000});
        EXPECT_FALSE(std::filesystem::exists(restore.markerURL())) << static_cast<int>(crashAfter);
        EXPECT_TRUE(std::filesystem::exists(restore.beforeRestoreDirectory() / "marker-of-current-data"))
            << static_cast<int>(crashAfter);
        EXPECT_FALSE(std::filesystem::exists(data / "marker-of-current-data")) << static_cast<int>(crashAfter);
    }
}

TEST_F(RestoreTest, BackupsThatCannotBeRestoredLeaveNoStagingFolder) {
    const std::filesystem::path newer = rebuiltArchive([](const std::filesystem::path& contents) {
        writeBytes(contents / "state.json", R"({"version":42})");
        BackupManifest manifest = BackupReader::decodeManifest(readBytes(contents / "manifest.json"));
        manifest.stateVersion = 42;
        writeBytes(contents / "manifest.json", encodeManifest(manifest));
    });
    EXPECT_EQ(failure<BackupRestoreError>(newer), "This backup needs a newer Tarvik (state version 42).");

    const std::filesystem::path unknown = rebuiltArchive([](const std::filesystem::path& contents) {
        SqliteConnection database(contents / "memory.sqlite");
        database.execute("INSERT INTO memory_migrations VALUES ('zz later'), ('aa later')");
        database.close();
        BackupManifest manifest = BackupReader::decodeManifest(readBytes(contents / "manifest.json"));
        manifest.databaseMigrations.push_back("zz later");
        manifest.databaseMigrations.push_back("aa later");
        writeBytes(contents / "manifest.json", encodeManifest(manifest));
    });
    EXPECT_EQ(failure<BackupRestoreError>(unknown),
              "This backup uses database migrations this Tarvik does not know: aa later, zz later.");

    const std::string mismatch = "The Tarvik backup file failed verification: memory.sqlite.";
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        std::string expected;
    } cases[] = {
        {"captures left in the database",
         [](const std::filesystem::path& contents) {
             SqliteConnection(contents / "memory.sqlite").execute("INSERT INTO activity_events (source_id, occurred_at, kind) VALUES ('e', 1, 'click')");
         },
         mismatch},
        {"a trigger brought in",
         [](const std::filesystem::path& contents) {
             SqliteConnection(contents / "memory.sqlite")
                 .execute("CREATE TRIGGER surprise AFTER INSERT ON messages BEGIN DELETE FROM messages; END");
         },
         mismatch},
        {"a view brought in",
         [](const std::filesystem::path& contents) {
             SqliteConnection(contents / "memory.sqlite").execute("CREATE VIEW surprise AS SELECT 1");
         },
         mismatch},
        {"a state file that is an array",
         [](const std::filesystem::path& contents) { writeBytes(contents / "state.json", "[]"); },
         "no failure"},
    };
    for (const auto& row : cases) {
        const std::filesystem::path file = rebuiltArchive(row.change);
        const std::string message = failure<BackupFileError>(file);
        if (row.expected != "no failure") {
            EXPECT_EQ(message, row.expected) << row.what;
        } else {
            EXPECT_NE(message, "no failure") << row.what;
        }
        EXPECT_TRUE(restore.stagingDirectories().empty()) << row.what;
        EXPECT_FALSE(std::filesystem::exists(restore.markerURL())) << row.what;
    }
    EXPECT_TRUE(std::filesystem::exists(data / "marker-of-current-data"));
}

TEST_F(RestoreTest, AnUnreadableCurrentStateKeepsTheBackupsPreferences) {
    writeBytes(data / "state.json", "not json");
    restore.prepareRestore(archive, Date{2000});
    restore.completePendingRestore(Date{3000});
    EXPECT_EQ(LocalStateStore(data / "state.json").load().preferences.assistantSourceRawValue, "from the backup");
}

TEST_F(RestoreTest, UnusableMarkersMoveNothing) {
    restore.prepareRestore(archive, Date{2000});
    const std::string good = readBytes(restore.markerURL());
    for (const std::string& marker :
         {std::string("not json"), std::string(R"({"name":"Tarvik.restore-not-a-uuid","inode":1,"createdAt":1})"),
          std::string(R"({"name":"Other.restore-00000000-0000-0000-0000-000000000001","inode":1,"createdAt":1})")}) {
        writeBytes(restore.markerURL(), marker);
        EXPECT_THROW(restore.completePendingRestore(Date{3000}), BackupRestoreError) << marker;
        EXPECT_TRUE(std::filesystem::exists(data / "marker-of-current-data")) << marker;
        EXPECT_EQ(restore.stagingDirectories().size(), 1u) << marker;
    }
    writeBytes(restore.markerURL(), good);
    restore.completePendingRestore(Date{3000});
    EXPECT_FALSE(std::filesystem::exists(data / "marker-of-current-data"));

    // A marker naming a staging folder that is gone is unusable too, and the data stays.
    restore.discardForReset();
    writeBytes(restore.markerURL(),
               R"({"name":"Tarvik.restore-00000000-0000-0000-0000-000000000001","inode":1,"createdAt":1})");
    EXPECT_THROW(restore.completePendingRestore(Date{3000}), BackupRestoreError);
    EXPECT_TRUE(std::filesystem::exists(data / "memory.sqlite"));
}

TEST_F(RestoreTest, ResetDiscardsEveryPieceOfRestoreMaterial) {
    EXPECT_NO_THROW(restore.discardForReset());
    restore.prepareRestore(archive, Date{2000});
    restore.discardForReset();
    EXPECT_EQ(siblings(), std::vector<std::string>{});
    // A staging folder left by a crash before its marker is removed at the next launch.
    std::filesystem::create_directory(folder / ("Tarvik.restore-" + Uuid::random().text()));
    restore.completePendingRestore(Date{3000});
    EXPECT_EQ(siblings(), std::vector<std::string>{});
}

TEST_F(RestoreTest, NoRestoreWhileAResetIsPendingOrWithoutData) {
    writeBytes(folder / "Tarvik.reset-pending", "");
    EXPECT_EQ(failure<BackupRestoreError>(archive),
              "Tarvik could not restore the backup: The current store is missing or a reset is pending.");
}

}  // namespace
}  // namespace tarvik
