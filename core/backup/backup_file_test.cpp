#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup_archive.hpp"
#include "backup/backup_reader.hpp"
#include "memory/memory_schema.hpp"
#include "memory/memory_store.hpp"
#include "support/backup_printers.hpp"
#include "support/raw_tar.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::RawTarEntry;
using testing::TempDataFolder;

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

unsigned mode(const std::filesystem::path& path) {
    struct stat status{};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// 2025-03-14 09:30 in Berlin.
const Date march14 = Date{1741941000.0};

BackupManifest sampleManifest() {
    BackupManifest manifest;
    manifest.appVersion = "1.2";
    manifest.appBuild = "45";
    manifest.stateVersion = 41;
    manifest.databaseMigrations = {"a", "b"};
    manifest.createdAt = Date{1741941000.25};
    manifest.reason = BackupManifest::Reason::daily;
    manifest.files["state.json"] = {3, "aa"};
    manifest.files["memory.sqlite"] = {4, "bb"};
    return manifest;
}

TEST(BackupFileName, FollowsTheLocalMinuteAndTheAttempt) {
    const struct {
        BackupManifest::Reason reason;
        int attempt;
        const char* name;
    } cases[] = {
        {BackupManifest::Reason::daily, 1, "Tarvik Backup 2025-03-14 0930 daily.tarvikbackup"},
        {BackupManifest::Reason::daily, 2, "Tarvik Backup 2025-03-14 0930-2 daily.tarvikbackup"},
        {BackupManifest::Reason::daily, 3, "Tarvik Backup 2025-03-14 0930-3 daily.tarvikbackup"},
        {BackupManifest::Reason::manual, 1, "Tarvik Backup 2025-03-14 0930 manual.tarvikbackup"},
        {BackupManifest::Reason::beforeUpdate, 1, "Tarvik Backup 2025-03-14 0930 beforeUpdate.tarvikbackup"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(backupFileName(march14, row.reason, row.attempt, "Europe/Berlin"), row.name);
    }
    EXPECT_EQ(backupFileName(march14, BackupManifest::Reason::daily, 1, "UTC"),
              "Tarvik Backup 2025-03-14 0830 daily.tarvikbackup");
}

TEST(BackupManifestCoding, RoundTripsExactlyWithSortedKeysAndEscapedSlashes) {
    BackupManifest manifest = sampleManifest();
    manifest.appVersion = "1.2/beta";
    const std::string json = encodeManifest(manifest);
    EXPECT_EQ(json.find(' '), std::string::npos);
    EXPECT_NE(json.find(R"("appVersion":"1.2\/beta")"), std::string::npos);
    EXPECT_LT(json.find("appBuild"), json.find("appVersion"));
    EXPECT_EQ(BackupReader::decodeManifest(json), manifest);
}

TEST(BackupManifestCoding, RefusesEverythingButAValidManifest) {
    const std::string valid = encodeManifest(sampleManifest());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string json;
    } refused[] = {
        {"format 2", replaced(R"("formatVersion":1)", R"("formatVersion":2)")},
        {"a third file", replaced(R"("files":{)", R"("files":{"extra":{"byteSize":1,"sha256":"c"},)")},
        {"no database file", replaced(R"("memory.sqlite":{"byteSize":4,"sha256":"bb"},)", "")},
        {"negative state version", replaced(R"("stateVersion":41)", R"("stateVersion":-1)")},
        {"repeated migration", replaced(R"(["a","b"])", R"(["a","a"])")},
        {"unknown reason", replaced(R"("reason":"daily")", R"("reason":"weekly")")},
        {"text date", replaced(R"("createdAt":)", R"("createdAt":"x","ignored":)")},
        {"missing key", replaced(R"("appBuild":"45",)", "")},
        {"state version as text", replaced(R"("stateVersion":41)", R"("stateVersion":"41")")},
        {"not JSON", "{"},
        {"an array", "[]"},
    };
    for (const auto& row : refused) {
        EXPECT_THROW(BackupReader::decodeManifest(row.json), BackupFileError) << row.what;
        try {
            BackupReader::decodeManifest(row.json);
        } catch (const BackupFileError& error) {
            EXPECT_EQ(error, BackupFileError::invalidManifest()) << row.what;
        }
    }
    EXPECT_NO_THROW(BackupReader::decodeManifest(replaced("{", R"({"unlisted":true,)")));
}

TEST(BackupFileErrors, SentencesCarryTheirPayload) {
    EXPECT_STREQ(BackupFileError::operationFailed("The backup destination is not a folder.").what(),
                 "Tarvik could not save the backup: The backup destination is not a folder.");
    EXPECT_STREQ(BackupFileError::fileMismatch("memory.sqlite").what(),
                 "The Tarvik backup file failed verification: memory.sqlite.");
    EXPECT_STREQ(BackupFileError::invalidEntry("archive entry").what(),
                 "The Tarvik backup has an invalid entry: archive entry.");
    EXPECT_STREQ(BackupFileError::databaseCheckFailed("a; b").what(), "The backup database check failed: a; b.");
    EXPECT_NE(BackupFileError::fileMismatch("state.json"), BackupFileError::fileMismatch("memory.sqlite"));

    // The log shows a failure's sentence without the folder the data lives in.
    const std::filesystem::path data = "/home/ana/.local/share/Tarvik";
    const struct {
        const char* text;
        const char* logged;
    } logged[] = {
        {"Could not open the file for /home/ana/.local/share/Tarvik/state.json: No such file or directory",
         "Could not open the file for …/Tarvik/state.json: No such file or directory."},
        {"Could not list /home/ana/.local/share/Tarvik Backups/x and /home/ana/.local/share/Tarvik/y.",
         "Could not list …/Tarvik Backups/x and …/Tarvik/y."},
        {"No path in /home/ana/.local/shared here", "No path in /home/ana/.local/shared here."},
    };
    for (const auto& row : logged) {
        EXPECT_EQ(loggedFailureSentence(BackupSystemError(EIO, row.text), data), row.logged) << row.text;
    }
}

TEST(BackupFileRecord, CountsAndHashesTheBytesRead) {
    TempDataFolder folder;
    writeBytes(folder / "empty", "");
    const BackupManifest::FileRecord empty = BackupReader::record(folder / "empty");
    EXPECT_EQ(empty.byteSize, 0);
    EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Past one read piece.
    writeBytes(folder / "large", std::string(1024 * 1024 + 3, 'a'));
    EXPECT_EQ(BackupReader::record(folder / "large").byteSize, 1024 * 1024 + 3);
    EXPECT_THROW(BackupReader::record(folder / "missing"), BackupSystemError);
}

// A folder with the three files of a real backup: a state file, a migrated database and a
// manifest that matches them.
class BackupContents : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(contents);
        writeBytes(contents / "state.json", R"({"version":41,"rows":[]})");
        {
            SqliteConnection database(contents / "memory.sqlite");
            MemoryMigrator::shared().migrate(database);
        }
        writeManifest();
    }

    BackupManifest manifest() const {
        BackupManifest manifest;
        manifest.appVersion = "1.0";
        manifest.appBuild = "7";
        manifest.stateVersion = 41;
        manifest.databaseMigrations = MemoryMigrator::shared().identifiers();
        manifest.createdAt = march14;
        manifest.reason = BackupManifest::Reason::manual;
        manifest.files["state.json"] = BackupReader::record(contents / "state.json");
        manifest.files["memory.sqlite"] = BackupReader::record(contents / "memory.sqlite");
        return manifest;
    }

    void writeManifest() { writeBytes(contents / "manifest.json", encodeManifest(manifest())); }

    std::filesystem::path archive() {
        const std::filesystem::path file = folder / "backup.tarvikbackup";
        BackupArchive::encode(contents, file);
        return file;
    }

    // The kind of BackupFileError the unpack throws, or nothing.
    std::optional<BackupFileError> unpackError(const std::filesystem::path& file) {
        try {
            BackupReader::unpack(file, folder / "unpacked");
        } catch (const BackupFileError& error) {
            return error;
        }
        return std::nullopt;
    }

    TempDataFolder folder;
    std::filesystem::path contents = folder / "contents";
};

TEST_F(BackupContents, ArchiveUnpacksPrivatelyAndMatchesItsManifest) {
    const std::filesystem::path file = archive();
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(BackupReader::readManifest(file), manifest());

    const std::filesystem::path unpacked = folder / "unpacked";
    EXPECT_EQ(BackupReader::unpack(file, unpacked), manifest());
    EXPECT_EQ(mode(unpacked), 0700u);
    for (const char* name : {"manifest.json", "state.json", "memory.sqlite"}) {
        EXPECT_EQ(readBytes(unpacked / name), readBytes(contents / name)) << name;
        EXPECT_EQ(mode(unpacked / name), 0600u) << name;
    }
}

TEST_F(BackupContents, AManifestAfterTheOtherEntriesStillReads) {
    const std::filesystem::path file = folder / "late.tarvikbackup";
    testing::writeRawTar(file, {{.name = "state.json", .data = readBytes(contents / "state.json")},
                                {.name = "memory.sqlite", .data = readBytes(contents / "memory.sqlite")},
                                {.name = "manifest.json", .data = readBytes(contents / "manifest.json")}});
    EXPECT_EQ(BackupReader::readManifest(file), manifest());
    EXPECT_EQ(BackupReader::unpack(file, folder / "unpacked"), manifest());
}

TEST_F(BackupContents, HostileAndMalformedArchivesAreRefused) {
    const std::string manifestBytes = readBytes(contents / "manifest.json");
    const std::string state = readBytes(contents / "state.json");
    const std::string database = readBytes(contents / "memory.sqlite");
    const RawTarEntry manifestEntry{.name = "manifest.json", .data = manifestBytes};
    const RawTarEntry stateEntry{.name = "state.json", .data = state};
    const RawTarEntry databaseEntry{.name = "memory.sqlite", .data = database};
    const BackupFileError invalidEntry = BackupFileError::invalidEntry("archive entry");

    const struct {
        const char* what;
        std::vector<RawTarEntry> entries;
        BackupFileError expected;
    } cases[] = {
        {"a fourth entry", {manifestEntry, stateEntry, databaseEntry, {.name = "extra", .data = "x"}}, invalidEntry},
        {"a second state file", {manifestEntry, stateEntry, stateEntry, databaseEntry}, invalidEntry},
        {"a folder", {manifestEntry, {.name = "state.json", .type = '5'}, databaseEntry}, invalidEntry},
        {"a symbolic link",
         {manifestEntry, stateEntry, {.name = "memory.sqlite", .type = '2', .linkTarget = "/etc/passwd"}},
         invalidEntry},
        {"a hard link", {manifestEntry, stateEntry, {.name = "memory.sqlite", .type = '1', .linkTarget = "state.json"}},
         invalidEntry},
        {"an extended attribute",
         {manifestEntry, stateEntry, {.name = "memory.sqlite", .data = database, .withExtendedAttribute = true}},
         invalidEntry},
        {"a parent path", {manifestEntry, stateEntry, {.name = "../memory.sqlite", .data = database}}, invalidEntry},
        {"an absolute path", {manifestEntry, stateEntry, {.name = "/tmp/memory.sqlite", .data = database}}, invalidEntry},
        {"a duplicate manifest", {manifestEntry, manifestEntry, stateEntry, databaseEntry}, invalidEntry},
        {"a huge size claim",
         {manifestEntry, stateEntry, {.name = "memory.sqlite", .data = "x", .claimedSize = 10ull << 30}},
         BackupFileError::fileMismatch("memory.sqlite")},
        {"no database", {manifestEntry, stateEntry}, BackupFileError::invalidArchive()},
        {"no manifest", {stateEntry, databaseEntry}, BackupFileError::invalidManifest()},
        {"nothing", {}, BackupFileError::invalidManifest()},
        {"a manifest over the size cap",
         {{.name = "manifest.json", .data = std::string(1024 * 1024 + 1, ' ')}, stateEntry, databaseEntry},
         BackupFileError::invalidManifest()},
    };
    for (const auto& row : cases) {
        const std::filesystem::path file = folder / "hostile.tarvikbackup";
        testing::writeRawTar(file, row.entries);
        EXPECT_EQ(unpackError(file), row.expected) << row.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "unpacked")) << row.what;
    }
}

TEST_F(BackupContents, ReadingTheManifestOfFilesThatAreNoArchives) {
    writeBytes(folder / "text.tarvikbackup", "just some text\n");
    testing::writeRawTar(folder / "empty.tarvikbackup", {});
    const struct {
        const char* file;
        BackupFileError expected;
    } cases[] = {
        {"text.tarvikbackup", BackupFileError::invalidArchive()},
        {"missing.tarvikbackup", BackupFileError::invalidArchive()},
        {"empty.tarvikbackup", BackupFileError::invalidManifest()},
    };
    for (const auto& row : cases) {
        try {
            BackupReader::readManifest(folder / row.file);
            ADD_FAILURE() << row.file;
        } catch (const BackupFileError& error) {
            EXPECT_EQ(error, row.expected) << row.file;
        }
    }
}

TEST_F(BackupContents, UnpackComparesEveryFileWithTheManifest) {
    const BackupManifest expected = manifest();
    auto archiveWith = [&](auto change) {
        const std::filesystem::path changed = folder / "changed";
        std::filesystem::remove_all(changed);
        std::filesystem::copy(contents, changed);
        change(changed);
        const std::filesystem::path file = folder / "changed.tarvikbackup";
        BackupArchive::encode(changed, file);
        return file;
    };
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        BackupFileError expected;
    } cases[] = {
        {"one byte of the database",
         [](const std::filesystem::path& folder) {
             std::string bytes = readBytes(folder / "memory.sqlite");
             bytes[bytes.size() / 2] ^= 1;
             writeBytes(folder / "memory.sqlite", bytes);
         },
         BackupFileError::fileMismatch("memory.sqlite")},
        {"another state file of the same version",
         [](const std::filesystem::path& folder) { writeBytes(folder / "state.json", R"({"version":41,"rows":[1]})"); },
         BackupFileError::fileMismatch("state.json")},
        {"a manifest whose state version disagrees",
         [&](const std::filesystem::path& folder) {
             BackupManifest other = expected;
             other.stateVersion = 40;
             writeBytes(folder / "manifest.json", encodeManifest(other));
         },
         BackupFileError::fileMismatch("state.json")},
        {"migrations in another order",
         [&](const std::filesystem::path& folder) {
             BackupManifest other = expected;
             std::swap(other.databaseMigrations[0], other.databaseMigrations[1]);
             writeBytes(folder / "manifest.json", encodeManifest(other));
         },
         BackupFileError::fileMismatch("memory.sqlite")},
        {"a database without a migration log",
         [&](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "memory.sqlite");
             { SqliteConnection(folder / "memory.sqlite").execute("CREATE TABLE t (x)"); }
             BackupManifest other = expected;
             other.files["memory.sqlite"] = BackupReader::record(folder / "memory.sqlite");
             writeBytes(folder / "manifest.json", encodeManifest(other));
         },
         BackupFileError::invalidArchive()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(unpackError(archiveWith(row.change)), row.expected) << row.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "unpacked")) << row.what;
    }
}

TEST_F(BackupContents, AnExistingDestinationIsLeftAsItWas) {
    std::filesystem::create_directory(folder / "unpacked");
    EXPECT_EQ(unpackError(archive()), BackupFileError::operationFailed("The unpack destination already exists."));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "unpacked"));
}

TEST(OfflineDatabase, WriteAheadLogFramesAndTheImmutableOpen) {
    TempDataFolder folder;
    const std::filesystem::path database = folder / "memory.sqlite";
    { SqliteConnection(database).execute("CREATE TABLE t (x)"); }
    const std::filesystem::path wal = folder / "memory.sqlite-wal";
    writeBytes(wal, "");
    EXPECT_FALSE(OfflineDatabase::hasWALFrames(database));
    writeBytes(wal, "x");
    EXPECT_TRUE(OfflineDatabase::hasWALFrames(database));
    std::filesystem::remove(wal);

    int immutableOpens = 0;
    auto failing = [&](const std::filesystem::path&) -> std::unique_ptr<SqliteConnection> {
        ++immutableOpens;
        throw BackupSystemError(0, "no immutable open");
    };
    EXPECT_NE(OfflineDatabase::openForReading(database, failing), nullptr);
    EXPECT_EQ(immutableOpens, 1);

    writeBytes(folder / "memory.sqlite-journal", "");
    EXPECT_NE(OfflineDatabase::openForReading(database, failing), nullptr);
    EXPECT_EQ(immutableOpens, 1);
}

TEST(BackupLocationTest, PrivateFoldersAndTheBackupFolderBesideTheData) {
    TempDataFolder folder;
    std::filesystem::create_directory(folder / "open");
    ::chmod((folder / "open").c_str(), 0755);
    BackupLocation::createPrivateDirectory(folder / "open");
    EXPECT_EQ(mode(folder / "open"), 0700u);
    BackupLocation::createPrivateDirectory(folder / "a" / "b");
    EXPECT_EQ(mode(folder / "a"), 0700u);
    EXPECT_EQ(mode(folder / "a" / "b"), 0700u);

    EXPECT_EQ(BackupLocation::directory("/home/p/.local/share/Tarvik"), "/home/p/.local/share/Tarvik Backups");
    EXPECT_EQ(BackupLocation::directory("/data/Work Data/"), "/data/Work Data Backups");
}

}  // namespace
}  // namespace tarvik
