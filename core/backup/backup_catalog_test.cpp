#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backup/automatic_backup_coordinator.hpp"
#include "backup/backup_catalog.hpp"
#include "support/raw_tar.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Reason = BackupManifest::Reason;
using testing::TempDataFolder;

// An archive whose manifest is all a listing reads.
void writeArchive(const std::filesystem::path& file, Reason reason, double createdAt) {
    BackupManifest manifest;
    manifest.stateVersion = 41;
    manifest.createdAt = Date{createdAt};
    manifest.reason = reason;
    manifest.files["state.json"] = {1, "a"};
    manifest.files["memory.sqlite"] = {1, "b"};
    testing::writeRawTar(file.string(), {{.name = "manifest.json", .data = encodeManifest(manifest)}});
}

std::vector<std::string> names(const std::vector<BackupListing>& listings) {
    std::vector<std::string> result;
    for (const BackupListing& listing : listings) result.push_back(listing.fileURL.filename().string());
    return result;
}

TEST(BackupCatalogTest, ListsReadableArchivesNewestFirstAndNothingElse) {
    TempDataFolder folder;
    writeArchive(folder / "old.tarvikbackup", Reason::daily, 100);
    writeArchive(folder / "b.tarvikbackup", Reason::manual, 200);
    writeArchive(folder / "a.tarvikbackup", Reason::daily, 200);
    writeArchive(folder / "other.extension", Reason::daily, 300);
    std::ofstream(folder / "junk.tarvikbackup") << "not an archive";
    std::filesystem::create_symlink(folder / "a.tarvikbackup", folder / "link.tarvikbackup");
    std::filesystem::create_directory(folder / "folder.tarvikbackup");

    EXPECT_EQ(names(BackupCatalog::list(folder.path())),
              (std::vector<std::string>{"a.tarvikbackup", "b.tarvikbackup", "old.tarvikbackup"}));
    EXPECT_TRUE(BackupCatalog::list(folder / "missing").empty());
}

TEST(BackupCatalogTest, PruningKeepsTheNewestOfEachAutomaticKind) {
    const struct {
        const char* what;
        std::vector<std::tuple<const char*, Reason, double>> archives;
        Reason pruned;
        std::vector<std::string> left;
    } cases[] = {
        {"four daily and one before an update",
         {{"d1", Reason::daily, 1}, {"d2", Reason::daily, 2}, {"d3", Reason::daily, 3}, {"d4", Reason::daily, 4},
          {"u1", Reason::beforeUpdate, 5}},
         Reason::daily,
         {"d2", "d3", "d4", "u1"}},
        {"before-update archives keep two",
         {{"u1", Reason::beforeUpdate, 1}, {"u2", Reason::beforeUpdate, 2}, {"u3", Reason::beforeUpdate, 3},
          {"d1", Reason::daily, 4}},
         Reason::beforeUpdate,
         {"d1", "u2", "u3"}},
        {"manual archives are never pruned",
         {{"m1", Reason::manual, 1}, {"m2", Reason::manual, 2}, {"m3", Reason::manual, 3}, {"m4", Reason::manual, 4}},
         Reason::manual,
         {"m1", "m2", "m3", "m4"}},
        {"equal times keep by name",
         {{"c", Reason::daily, 9}, {"a", Reason::daily, 9}, {"b", Reason::daily, 9}, {"old", Reason::daily, 1}},
         Reason::daily,
         {"a", "b", "c"}},
    };
    for (const auto& row : cases) {
        TempDataFolder folder;
        for (const auto& [name, reason, time] : row.archives) {
            writeArchive(folder / (std::string(name) + ".tarvikbackup"), reason, time);
        }
        std::ofstream(folder / "junk.tarvikbackup") << "not an archive";
        BackupCatalog::prune(folder.path(), row.pruned);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != "junk.tarvikbackup") left.push_back(entry.path().stem().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, row.left) << row.what;
        EXPECT_TRUE(std::filesystem::exists(folder / "junk.tarvikbackup")) << row.what;
    }
}

TEST(BackupCatalogTest, SweepRemovesOnlyWorkingFilesOfInterruptedRuns) {
    TempDataFolder folder;
    std::filesystem::create_directories(folder / ".work-1234" / "contents");
    std::ofstream(folder / ".before-update-partial-5678") << "x";
    std::filesystem::create_directory(folder / ".before-update");
    writeArchive(folder / "kept.tarvikbackup", Reason::daily, 1);
    BackupCatalog::removeStaleWorkingFiles(folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder / ".work-1234"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".before-update-partial-5678"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".before-update"));
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.tarvikbackup"));
    EXPECT_NO_THROW(BackupCatalog::removeStaleWorkingFiles(folder / "missing"));
}

TEST(BackupCatalogTest, RestoreLabelAndFileSizes) {
    BackupListing listing;
    listing.byteSize = 1048576;
    listing.manifest.reason = Reason::manual;
    listing.manifest.createdAt = Date{1741941000.0};
    const std::string label = listing.restoreLabel("Europe/Berlin");
    EXPECT_NE(label.find(" \u00B7 Saved by you \u00B7 1 MB"), std::string::npos) << label;
    EXPECT_NE(label.find("2025"), std::string::npos) << label;

    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {{0, "Zero KB"},      {1, "1 byte"},       {999, "999 bytes"},       {1000, "1 KB"},
                 {999499, "999 KB"},  {1500000, "1.5 MB"}, {2470000000, "2.47 GB"}, {999999, "1 MB"}};
    for (const auto& row : sizes) EXPECT_EQ(formattedFileSize(row.bytes), row.text) << row.bytes;
}

// A coordinator over fake operations on a manual clock.
class CoordinatorTest : public ::testing::Test {
protected:
    AutomaticBackupCoordinator coordinator() {
        AutomaticBackupCoordinator::Operations operations;
        operations.clock = [this] { return now; };
        operations.listBackups = [this](const std::filesystem::path&) {
            ++listings;
            if (listingFails) throw BackupSystemError(EIO, "list");
            return archives;
        };
        operations.convertPending = [this] {
            ++conversions;
            if (conversionFails) throw BackupSystemError(EIO, "convert");
        };
        operations.writeDaily = [this](Date at) {
            ++dailyWrites;
            if (dailyFails) throw BackupSystemError(ENOSPC, "full");
            BackupListing written;
            written.manifest.reason = Reason::daily;
            written.manifest.createdAt = at;
            archives.insert(archives.begin(), written);
        };
        operations.pruneDaily = [this](const std::filesystem::path&) { ++prunes; };
        operations.logFailure = [this](const std::exception&) { ++failuresLogged; };
        operations.dataCreatedAt = [this] { return dataCreated; };
        return AutomaticBackupCoordinator("/nowhere/Tarvik", operations);
    }

    void addArchive(Reason reason, Date createdAt) {
        BackupListing listing;
        listing.manifest.reason = reason;
        listing.manifest.createdAt = createdAt;
        archives.push_back(listing);
    }

    Date now{1'000'000'000};
    std::vector<BackupListing> archives;
    std::optional<Date> dataCreated;
    bool listingFails = false;
    bool conversionFails = false;
    bool dailyFails = false;
    int listings = 0;
    int conversions = 0;
    int dailyWrites = 0;
    int prunes = 0;
    int failuresLogged = 0;
};

TEST_F(CoordinatorTest, AnEmptyFolderGetsADailyArchiveAtOnceAndTheNextADayLater) {
    auto subject = coordinator();
    subject.trigger();
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(dailyWrites, 1);
    EXPECT_EQ(prunes, 1);
    EXPECT_EQ(subject.status(), CompanionSubsystemStatus::ready);

    now = now.addingSeconds(86400);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 1);
    EXPECT_EQ(listings, 1);
    now = now.addingSeconds(1);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 2);
    EXPECT_EQ(conversions, 1);
}

TEST_F(CoordinatorTest, WhatTheFolderHoldsDecidesWhenTheDailyArchiveIsDue) {
    const struct {
        const char* what;
        std::vector<std::pair<Reason, double>> archives;
        int writes;
    } cases[] = {
        {"a daily archive 23 hours old", {{Reason::daily, -23 * 3600}}, 0},
        {"only yesterday's before-update archive", {{Reason::beforeUpdate, -20 * 3600}}, 1},
        {"a manual archive a minute old", {{Reason::manual, -60}, {Reason::daily, -25 * 3600}}, 1},
    };
    for (const auto& row : cases) {
        archives.clear();
        dailyWrites = 0;
        listings = 0;
        for (const auto& [reason, age] : row.archives) addArchive(reason, now.addingSeconds(age));
        auto subject = coordinator();
        subject.trigger();
        EXPECT_EQ(dailyWrites, row.writes) << row.what;
        // Within the next hour nothing is due and nothing is listed again.
        now = now.addingSeconds(600);
        subject.trigger();
        EXPECT_EQ(listings, 1) << row.what;
        now = now.addingSeconds(-600);
    }
}

TEST_F(CoordinatorTest, AFailedConversionIsReportedOnceRetriedEachMinuteAndHoldsBackNoDailyArchive) {
    conversionFails = true;
    auto subject = coordinator();
    subject.trigger();
    EXPECT_EQ(dailyWrites, 1);
    EXPECT_EQ(failuresLogged, 1);
    EXPECT_EQ(subject.status(), CompanionSubsystemStatus::ready);
    now = now.addingSeconds(59);
    subject.trigger();
    EXPECT_EQ(conversions, 1);
    now = now.addingSeconds(2);
    subject.trigger();
    EXPECT_EQ(conversions, 2);
    EXPECT_EQ(failuresLogged, 1);
    conversionFails = false;
    now = now.addingSeconds(61);
    subject.trigger();
    EXPECT_EQ(conversions, 3);
    // Converted at last: no more attempts, and the next daily archive is due a day after the first.
    now = now.addingSeconds(61);
    subject.trigger();
    EXPECT_EQ(conversions, 3);
    EXPECT_EQ(dailyWrites, 1);
    now = now.addingSeconds(86400);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 2);
}

TEST_F(CoordinatorTest, FailingDailyWritesTurnUnavailableAfterTwoDaysAndBackOff) {
    addArchive(Reason::daily, now.addingSeconds(-3 * 86400));
    dailyFails = true;
    auto subject = coordinator();
    subject.trigger();
    EXPECT_EQ(subject.status(), CompanionSubsystemStatus::unavailable);
    EXPECT_EQ(dailyWrites, 1);

    // A full disk is not retried at every poll: 30 seconds, then longer.
    now = now.addingSeconds(15);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 1);
    now = now.addingSeconds(16);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 2);
    now = now.addingSeconds(45);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 2);

    dailyFails = false;
    now = now.addingSeconds(120);
    subject.trigger();
    EXPECT_EQ(dailyWrites, 3);
    EXPECT_EQ(subject.status(), CompanionSubsystemStatus::ready);
}

TEST_F(CoordinatorTest, AFreshInstallationStaysReadyWhenItsFirstWriteFails) {
    dataCreated = now.addingSeconds(-3600);
    dailyFails = true;
    auto subject = coordinator();
    subject.trigger();
    EXPECT_EQ(subject.status(), CompanionSubsystemStatus::ready);

    listingFails = true;
    dataCreated = now.addingSeconds(-3 * 86400);
    auto old = coordinator();
    old.trigger();
    EXPECT_EQ(old.status(), CompanionSubsystemStatus::unavailable);
}

TEST_F(CoordinatorTest, ATriggerDuringAWriteReturnsAtOnce) {
    std::optional<AutomaticBackupCoordinator> subject;
    AutomaticBackupCoordinator::Operations operations;
    operations.clock = [this] { return now; };
    operations.listBackups = [](const std::filesystem::path&) { return std::vector<BackupListing>{}; };
    int writes = 0;
    operations.writeDaily = [&](Date) {
        ++writes;
        subject->trigger();
    };
    operations.pruneDaily = [](const std::filesystem::path&) {};
    subject.emplace("/nowhere/Tarvik", operations);
    subject->trigger();
    EXPECT_EQ(writes, 1);
}

// The quit stops a daily write under way: the writer's own word for that interruption is no
// failure to report in the log, nor one that counts towards the backups' status; a disk that
// fails while the write stops still fails.
TEST_F(CoordinatorTest, ADailyWriteTheQuitStopsIsNoFailure) {
    const struct {
        const char* what;
        std::function<void()> fail;
        int logged;
        CompanionSubsystemStatus status;
    } cases[] = {
        {"the write stopped", [] { throw BackupFileError::stopped(); }, 0, CompanionSubsystemStatus::ready},
        {"the disk full as the write stops", [] { throw BackupFileError::destinationFull(); }, 1,
         CompanionSubsystemStatus::unavailable},
        {"the folder refused as the write stops", [] { throw BackupSystemError(EACCES, "refused"); }, 1,
         CompanionSubsystemStatus::unavailable},
    };
    for (const auto& row : cases) {
        failuresLogged = 0;
        std::optional<AutomaticBackupCoordinator> subject;
        AutomaticBackupCoordinator::Operations operations;
        operations.clock = [this] { return now; };
        operations.listBackups = [](const std::filesystem::path&) { return std::vector<BackupListing>{}; };
        operations.writeDaily = [&](Date) {
            subject->cancel();
            row.fail();
        };
        operations.pruneDaily = [](const std::filesystem::path&) {};
        operations.logFailure = [this](const std::exception&) { ++failuresLogged; };
        // Data three days old without a backup: a counted failure turns the backups unavailable.
        operations.dataCreatedAt = [this] { return now.addingSeconds(-3 * 86400); };
        subject.emplace("/nowhere/Tarvik", operations);
        subject->trigger();
        EXPECT_EQ(failuresLogged, row.logged) << row.what;
        EXPECT_EQ(subject->status(), row.status) << row.what;
    }
}

}  // namespace
}  // namespace tarvik
