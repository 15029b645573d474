// Backups, a staged restore and the data reset over a real data folder, memory database and
// backup folder beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backup/backup_restore.hpp"
#include "backup/backup_writer.hpp"
#include "support/assistant_rig.hpp"
#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;

struct DataRig : AssistantRig {
    DataRig() {
        initialState.pendingThreads.push_back(testing::sampleTypedTask("Write the plan"));
        initialState.preferences.onboardingCompletedVersion = 4;
        initialState.preferences.assistantHasWorked = true;
        initialState.preferences.assistantSourceRawValue = "anthropic";
    }
    AppViewModel& make() {
        AppViewModel::Collaborators c = collaborators();
        c.appVersion = "1.4";
        c.terminateAfterRestore = [this] { ++terminations; };
        c.resetLocalStateDidDelete = [this] { dataFolderGoneAtReset = !std::filesystem::exists(dataFolder()); };
        c.usageLedger = std::make_shared<CodexUsageLedger>(dataFolder() / "codex-usage.jsonl", CodexModelPricing::assumed());
        if (stateFileRunner) c.stateFileRunner = stateFileRunner;
        return ViewModelRig::make(std::move(c));
    }
    std::filesystem::path dataFolder() const { return folder.path() / "Tarvik"; }
    std::filesystem::path backups() const { return folder.path() / "Tarvik Backups"; }
    // A backup of the live data into the backup folder beside the data folder.
    BackupWriteResult automaticBackup(BackupManifest::Reason reason) {
        BackupWriter::Request request;
        request.stateURL = store->fileURL();
        request.appVersion = "1.4";
        request.appBuild = "7";
        request.reason = reason;
        request.createdAt = clock->now();
        return BackupWriter::write(request, *memory);
    }
    int terminations = 0;
    bool dataFolderGoneAtReset = false;
    BlockingWorkRunner stateFileRunner{};
};

TEST(DataBackupTest, ABackupGoesToTheChosenFolderAndFailuresSayWhy) {
    DataRig rig;
    AppViewModel& model = rig.make();
    finish(rig.executor, model.saveBackup(std::nullopt));
    EXPECT_EQ(model.dataBackupStatus(), std::nullopt);

    const std::filesystem::path chosen = rig.folder.path() / "chosen";
    std::filesystem::create_directories(chosen);
    finish(rig.executor, model.saveBackup(chosen));
    ASSERT_TRUE(model.dataBackupStatus().has_value());
    EXPECT_TRUE(model.dataBackupStatus()->starts_with("Saved a backup to " + chosen.string() + "/Tarvik Backup "));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen), {}), 1);

    const std::filesystem::path locked = rig.folder.path() / "locked";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    if (::access(locked.c_str(), W_OK) != 0) {  // not when the tests run as root
        finish(rig.executor, model.saveBackup(locked));
        EXPECT_EQ(model.dataBackupStatus(),
                  "Tarvik couldn't save a backup. Check the folder's free space and access, or choose another folder.");
    }
    ::chmod(locked.c_str(), 0700);
}

TEST(DataBackupTest, TheNoticeAndTheListComeFromBesideTheDataFolder) {
    DataRig rig;
    AppViewModel& model = rig.make();
    EXPECT_EQ(model.automaticBackupNotice(), std::nullopt);
    int published = 0;
    model.changed().connect([&](ViewModelField field) { published += field == ViewModelField::automaticBackupStatus; });
    model.setAutomaticBackupStatus(CompanionSubsystemStatus::unavailable);
    model.setAutomaticBackupStatus(CompanionSubsystemStatus::unavailable);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(model.automaticBackupNotice()->starts_with("Tarvik has not been able to make its automatic backup"));

    EXPECT_TRUE(model.backupsForRestore().empty());
    rig.automaticBackup(BackupManifest::Reason::daily);
    const std::vector<BackupListing> listed = model.backupsForRestore();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().fileURL.parent_path(), rig.backups());
}

TEST(DataRestoreTest, AStagedRestoreStopsAllSavingAndEndsTheApplication) {
    DataRig rig;
    AppViewModel& model = rig.make();
    const BackupWriteResult backup = rig.automaticBackup(BackupManifest::Reason::manual);

    finish(rig.executor, model.prepareRestore(backup.fileURL));
    EXPECT_EQ(rig.terminations, 1);
    EXPECT_TRUE(model.isResettingData());
    EXPECT_FALSE(model.persist());
    EXPECT_THROW(finish(rig.executor, model.prepareRestore(backup.fileURL)), BackupRestoreError);
    EXPECT_EQ(rig.terminations, 1);
    // The next launch completes it.
    EXPECT_NO_THROW(BackupRestore(rig.dataFolder()).completePendingRestore(rig.clock->now()));
}

TEST(DataResetTest, AResetEmptiesEverythingButTheBackupsAndStartsFresh) {
    DataRig rig;
    rig.memory->storeObservations({testing::sampleObservation("o1", rig.clock->now().secondsSince1970, "Editor", "N", "t")},
                                  std::nullopt);
    AppViewModel& model = rig.make();
    finish(rig.executor, model.saveBackup(rig.backups()));
    model.resetAllData();
    model.resetAllData();  // a second one while it runs changes nothing
    EXPECT_TRUE(model.isResettingData());
    EXPECT_EQ(model.observationStatus(), ObservationStatus::paused(std::nullopt));
    rig.executor.drain();

    EXPECT_FALSE(model.isResettingData());
    EXPECT_TRUE(rig.dataFolderGoneAtReset);
    const TarvikState saved = rig.saved();
    EXPECT_TRUE(saved.pendingThreads.empty());
    EXPECT_EQ(saved.preferences.assistantSourceRawValue, "chatgpt");
    EXPECT_EQ(saved.preferences.onboardingCompletedVersion, std::nullopt);
    EXPECT_FALSE(saved.evidenceDelivery.resetToken.empty());
    EXPECT_FALSE(model.assistantSourceIsChosen());
    EXPECT_TRUE(rig.memory->observationsWithIDs({"o1"}).empty());
    EXPECT_FALSE(std::filesystem::exists(rig.folder.path() / "Tarvik.reset-pending"));
    EXPECT_EQ(model.backupsForRestore().size(), 1u);
    EXPECT_EQ(model.persistenceErrorMessage(), std::nullopt);
}

// An edit's state write still under way when the reset begins: the reset waits for it, or the
// write would put the old state back into the emptied folder.
TEST(DataResetTest, AResetWaitsForAStateWriteUnderWay) {
    DataRig rig;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<bool> wroteAfterDeletion = false;
    std::vector<std::jthread> writers;
    rig.stateFileRunner = [&](std::function<void()> job) {
        writers.emplace_back([&, job = std::move(job)] {
            {
                // Let go by the test, or after a while when the main thread waits on it.
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(2), [&] { return released; });
            }
            if (!std::filesystem::exists(rig.dataFolder())) wroteAfterDeletion = true;
            job();
        });
    };
    AppViewModel& model = rig.make();
    ASSERT_TRUE(model.addTypedTask("Call the printer shop", rig.clock->now()).has_value());

    model.resetAllData();
    rig.executor.drain();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (std::jthread& writer : writers) writer.join();
    rig.executor.drain();
    while (model.isResettingData() && rig.executor.drainWaiting(5) > 0) {
    }

    EXPECT_FALSE(model.isResettingData());
    EXPECT_FALSE(wroteAfterDeletion) << "the edit's write landed in the emptied folder";
    EXPECT_TRUE(rig.dataFolderGoneAtReset);
    const TarvikState saved = rig.saved();
    EXPECT_TRUE(saved.pendingThreads.empty());
    EXPECT_TRUE(model.state().pendingThreads.empty());
}

TEST(DataResetTest, AResetWhoseMarkerCannotBeWrittenChangesNothing) {
    DataRig rig;
    AppViewModel& model = rig.make();
    const std::string before = readFile(rig.store->fileURL());
    const EvidenceDeliveryState delivery = model.state().evidenceDelivery;
    // A folder where the marker file belongs.
    std::filesystem::create_directories(rig.folder.path() / "Tarvik.reset-pending");
    model.resetAllData();
    rig.executor.drain();
    EXPECT_FALSE(model.isResettingData());
    EXPECT_EQ(model.persistenceErrorMessage(), AppViewModel::saveFailureText);
    EXPECT_EQ(model.state().evidenceDelivery, delivery);
    EXPECT_EQ(readFile(rig.store->fileURL()), before);
    EXPECT_EQ(model.state().pendingThreads.size(), 1u);
}

}  // namespace
}  // namespace tarvik
