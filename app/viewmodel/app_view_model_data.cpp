// The person's data: the backup notices, a backup saved to a folder they choose, a restore
// staged for the next launch, and the reset of everything the application keeps.

#include <coroutine>
#include <limits>

#include "backends/codex_usage_ledger.hpp"
#include "backup/backup_catalog.hpp"
#include "backup/backup_reader.hpp"
#include "backup/backup_restore.hpp"
#include "backup/backup_writer.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";
constexpr std::string_view dailySnapshotKey = "TarvikAnalyticsDailySnapshot";

}  // namespace

std::optional<std::string> AppViewModel::automaticBackupNotice() const {
    if (automaticBackupStatus_ != CompanionSubsystemStatus::unavailable) return std::nullopt;
    return "Tarvik has not been able to make its automatic backup for over a day. Free some disk space, or use Save "
           "a backup to… to keep a copy somewhere else.";
}

void AppViewModel::setAutomaticBackupStatus(CompanionSubsystemStatus status) {
    assertOnMain();
    if (status == automaticBackupStatus_) return;
    automaticBackupStatus_ = status;
    publish(ViewModelField::automaticBackupStatus);
}

void AppViewModel::setDataBackupStatus(std::optional<std::string> status) {
    dataBackupStatus_ = std::move(status);
    publish(ViewModelField::dataBackupStatus);
}

// Resumes once no reset runs (at once when none does).
MainTask<void> AppViewModel::waitForReset() {
    struct Awaiter {
        AppViewModel* model;
        bool await_ready() const noexcept { return !model->resetRunning_; }
        void await_suspend(std::coroutine_handle<> handle) {
            MainExecutor* main = &model->main_;
            model->resetWaiters_.push_back([main, handle] { main->post([handle] { handle.resume(); }); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{this};
}

MainTask<void> AppViewModel::saveBackup(std::optional<std::filesystem::path> folder) {
    assertOnMain();
    if (!folder) co_return;
    const std::weak_ptr<bool> alive = alive_;
    setDataBackupStatus(std::nullopt);
    co_await waitForReset();
    if (alive.expired()) co_return;
    co_await waitForPendingPersistence();
    if (alive.expired()) co_return;

    std::shared_ptr<LocalStateStore> stateOwner = collaborators_.store;
    std::shared_ptr<TarvikMemoryStoring> memoryOwner = collaborators_.memoryStore;
    const LocalStateStore* stateStore = stateOwner.get();
    TarvikMemoryStoring* memory = memoryOwner.get();
    const TarvikState snapshot = state_;
    const TarvikState* saving = &snapshot;
    BackupWriter::Request request;
    request.stateURL = stateOwner->fileURL();
    request.appVersion = collaborators_.appVersion.value_or("");
    request.appBuild = collaborators_.appBuild.value_or("");
    request.reason = BackupManifest::Reason::manual;
    request.createdAt = collaborators_.currentTime();
    request.destinationDirectory = *folder;
    request.timeZone = collaborators_.timeZone;
    const BackupWriter::Request* asked = &request;
    std::optional<std::string> status;
    try {
        const BackupWriteResult written = co_await runBlocking(collaborators_.runner, main_, [stateStore, saving, asked, memory] {
            stateStore->save(*saving);
            return BackupWriter::write(*asked, *memory);
        });
        status = "Saved a backup to " + written.fileURL.string();
    } catch (...) {
        const BackupFileError* file = thrownAs<BackupFileError>(std::current_exception());
        status = file && file->kind() == BackupFileError::Kind::destinationFull
                     ? std::string(file->what())
                     : "Tarvik couldn't save a backup. Check the folder's free space and access, or choose another folder.";
    }
    if (alive.expired()) co_return;
    setDataBackupStatus(std::move(status));
}

std::vector<BackupListing> AppViewModel::backupsForRestore() {
    assertOnMain();
    try {
        return BackupCatalog::list(BackupLocation::directory(collaborators_.store->fileURL().parent_path()));
    } catch (...) {
        setDataBackupStatus("Tarvik couldn't list your backups. Try again.");
        return {};
    }
}

MainTask<void> AppViewModel::prepareRestore(std::filesystem::path archive) {
    assertOnMain();
    if (isResettingData_) throw BackupRestoreError::restorePending();
    const std::weak_ptr<bool> alive = alive_;
    co_await waitForPendingPersistence();
    if (alive.expired()) co_return;
    if (isResettingData_) throw BackupRestoreError::restorePending();
    const BackupRestore restore(collaborators_.store->fileURL().parent_path());
    const BackupRestore* staging = &restore;
    const std::filesystem::path* chosen = &archive;
    const Date now = collaborators_.currentTime();
    co_await runBlocking(collaborators_.runner, main_, [staging, chosen, now] { staging->prepareRestore(*chosen, now); });
    if (alive.expired()) co_return;
    // Nothing may be saved over the staged data before the next launch exchanges it.
    isResettingData_ = true;
    writes_->setAccepting(false);
    if (collaborators_.terminateAfterRestore) collaborators_.terminateAfterRestore();
}

void AppViewModel::resetAllData() {
    assertOnMain();
    if (isResettingData_) return;
    if (brain_) brain_->cancelCurrent();
    // A chat request in flight ends without a word; its answer would land on the fresh data.
    thinkingRequestID_.reset();
    if (thinkingStop_) thinkingStop_->request_stop();
    thinkingStop_.reset();
    clearUndo();
    if (isThinking_) {
        isThinking_ = false;
        publish(ViewModelField::isThinking);
    }
    setMood(PetMood::content);
    state_.preferences.observationPausedUntil.reset();
    publish(ViewModelField::state);

    const EvidenceDeliveryState keptDelivery = state_.evidenceDelivery;
    const bool keptReady = evidenceDeliveryStoreReady_;
    const std::optional<std::string> keptFence = evidenceDeliveryStoreResetFence_;
    const std::optional<std::string> generation = evidenceDeliveryGeneration();

    const std::string token = Uuid::random().text();
    state_.evidenceDelivery.resetToken = token;
    state_.evidenceDelivery.liveSince = maintenanceNow();
    state_.evidenceDelivery.stateRevision += 1;
    evidenceDeliveryStoreReady_ = false;
    evidenceDeliveryStoreResetFence_ = token;
    setObservationStatus(ObservationStatus::paused(std::nullopt));

    try {
        collaborators_.store->markResetPending();
    } catch (...) {
        state_.evidenceDelivery = keptDelivery;
        evidenceDeliveryStoreReady_ = keptReady;
        evidenceDeliveryStoreResetFence_ = keptFence;
        persistenceErrorMessage_ = saveFailureText;
        publish(ViewModelField::persistenceErrorMessage);
        return;
    }
    // Only now that the reset goes ahead: an activation still running is made stale.
    fenceEvidenceDelivery(token);
    isResettingData_ = true;
    resetRunning_ = true;
    writes_->setAccepting(false);
    runReset(token, generation).detach();
}

MainTask<void> AppViewModel::runReset(std::string token, std::optional<std::string> generation) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> memoryOwner = collaborators_.memoryStore;
    std::shared_ptr<LocalStateStore> stateOwner = collaborators_.store;
    TarvikMemoryStoring* memory = memoryOwner.get();
    const LocalStateStore* stateStore = stateOwner.get();
    const std::string* newToken = &token;
    const std::optional<std::string>* replacing = &generation;
    bool failed = false;
    try {
        const bool moved = co_await runBlocking(collaborators_.runner, main_, [memory, newToken, replacing] {
            return memory->replaceEvidenceDeliveryGeneration(*newToken, *replacing);
        });
        if (!moved) throw Error("The memory store runs another evidence generation");
        if (alive.expired()) co_return;
        co_await writes_->waitForTail();
        if (alive.expired()) co_return;
        // A state write already under way would put the old state back into the emptied folder.
        co_await waitForStateWrites();
        if (alive.expired()) co_return;
        co_await runBlocking(collaborators_.runner, main_, [memory] { memory->deleteAllMemory(); });
        if (alive.expired()) co_return;
        if (collaborators_.resetObservationDedupForClearedRange) {
            // The job calls this task's own copy, which outlives the view model.
            const std::function<void(Date, Date)> dedupReset = collaborators_.resetObservationDedupForClearedRange;
            const auto* reset = &dedupReset;
            co_await runBlocking(collaborators_.runner, main_, [reset] {
                (*reset)(Date{-std::numeric_limits<double>::max()}, Date{std::numeric_limits<double>::max()});
            });
            if (alive.expired()) co_return;
        }
        co_await runBlocking(collaborators_.runner, main_, [stateStore] { stateStore->deleteAll(); });
        if (alive.expired()) co_return;
        if (collaborators_.resetLocalStateDidDelete) collaborators_.resetLocalStateDidDelete();
        std::shared_ptr<CodexUsageLedger> ledgerOwner = collaborators_.usageLedger;
        CodexUsageLedger* ledger = ledgerOwner.get();
        co_await runBlocking(collaborators_.runner, main_, [stateStore, ledger, memory] {
            stateStore->clearResetMarker();
            if (ledger) ledger->removeAll();
            memory->resumeMemoryAfterReset();
        });
    } catch (...) {
        failed = true;
        log(appSubsystem, logCategory, LogLevel::error, "Data reset failed for error type {}",
            {thrownTypeName(std::current_exception())});
    }
    if (failed) {
        // The marker stays, so the next launch finishes the reset; nothing more is saved now.
        try {
            co_await runBlocking(collaborators_.runner, main_, [memory] { memory->resumeMemoryAfterReset(); });
        } catch (...) {
        }
        if (alive.expired()) co_return;
        resetFailed_ = true;
        refreshPersistenceError();
        endReset();
        co_return;
    }
    if (alive.expired()) co_return;
    installFreshState();
    endReset();
}

void AppViewModel::endReset() {
    resetRunning_ = false;
    for (auto& resume : std::exchange(resetWaiters_, {})) resume();
}

void AppViewModel::installFreshState() {
    // Edits still waiting for a write to land never reached the disk, and what they changed is
    // gone with the data: the fresh state's first save does not stand for them.
    std::vector<EditPutBack> unsaved = std::exchange(editPutBacks_, {});
    tellSettled(unsaved, false);
    TarvikState fresh{};
    fresh.version = TarvikState::currentVersion;
    state_ = fresh;
    publish(ViewModelField::state);
    analyticsBaseline_ = std::make_shared<const TarvikState>(std::move(fresh));
    if (collaborators_.analytics) collaborators_.analyticsDefaults->remove(dailySnapshotKey);
    assistantSourceIsChosen_ = false;
    pendingHistoryClearConfirmation_.reset();
    pendingSourcelessThreadChoice_.reset();
    sourcelessHistoryThreadTitles_.clear();
    publish(ViewModelField::sourcelessHistoryThreadTitles);
    historyClearStatus_.reset();
    publish(ViewModelField::historyClearStatus);
    appliedChangesByMessageID_.clear();
    publish(ViewModelField::appliedChangesByMessageID);
    clearUndo();
    isResettingData_ = false;
    writes_->discardHeld();
    writes_->setAccepting(true);
    lastLocalStateSaveSucceeded_ = true;
    refreshPersistenceError();
    setMood(PetMood::content);
    setStatusMessage(brain_ ? std::nullopt : actionableCodexMessage(codexHealth_));
    setObservationStatus(ObservationStatus::paused(std::nullopt));
    persist();
}

}  // namespace tarvik
