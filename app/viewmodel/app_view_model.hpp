#pragma once

// The one owner of the saved state and of the status shown to the person. Every window, the
// capture loop, the background scheduler and the agent bridge read and change the state
// through it; it saves state.json after each change and sends every write it makes to the
// memory database through one queue.
//
// Main-thread object: every public member must be called on the main executor (a call from
// any other thread aborts). Observers are told, after the fact, of each published field that
// changed; the Qt adapter turns these into its property signals.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <filesystem>
#include <set>
#include <unordered_set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "activity/capture_loop_hooks.hpp"
#include "activity/screen_runtime_state.hpp"
#include "agents/agent_access.hpp"
#include "agents/agent_activity_entry.hpp"
#include "analytics/analytics_event.hpp"
#include "analytics/settings_storing.hpp"
#include "backends/api_key_store.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "backup/backup_catalog.hpp"
#include "background/background_task_watch.hpp"
#include "brain/brain_serving.hpp"
#include "brain/observation_provenance_manager.hpp"
#include "brain/runtime_snapshot.hpp"
#include "capture/blocked_domain.hpp"
#include "capture/capture_policy.hpp"
#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "home/contact_ask.hpp"
#include "lifecycle/login_item.hpp"
#include "lifecycle/login_item_reminder_policy.hpp"
#include "worklog/account_backfill_progress.hpp"
#include "memory/history_retention.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/applied_change.hpp"
#include "model/assistant_source.hpp"
#include "model/local_state_store.hpp"
#include "model/pet_mood.hpp"
#include "model/priority_list.hpp"
#include "model/row_index.hpp"
#include "model/todo_change_validator.hpp"
#include "onboarding/first_look.hpp"
#include "onboarding/onboarding_step.hpp"
#include "sources/work_destination_opening.hpp"
#include "taskpass/reconciliation_validator.hpp"
#include "viewmodel/brain_discovery.hpp"
#include "viewmodel/codex_health_state.hpp"
#include "viewmodel/history_clear_preview.hpp"
#include "viewmodel/key_entry.hpp"
#include "viewmodel/memory_write_queue.hpp"
#include "viewmodel/settings_tab.hpp"
#include "viewmodel/state_save_queue.hpp"
#include "viewmodel/view_model_signal.hpp"

namespace tarvik {

class AnthropicError;
struct BrainDiscoveryRun;
struct BrainDiscoveryServices;
class CodexBrainError;
class HttpSession;
class OpenRouterError;

// The published fields, as observers are told of them.
enum class ViewModelField {
    state,
    mood,
    statusMessage,
    persistenceErrorMessage,
    hotKeyErrorMessage,
    inputActivityStatus,
    isChatAvailable,
    codexHealth,
    isThinking,
    observationStatus,
    historyClearStatus,
    sourcelessHistoryThreadTitles,
    canLoadEarlierMessages,
    appliedChangesByMessageID,
    unreadDividerAnchorID,
    activeUndo,
    failedChatRequest,
    destinationCapabilities,
    openingDestinationThreadIDs,
    destinationOpenErrors,
    selectedSettingsTab,
    isChatVisible,
    firstRunNoteWritten,
    // Assistant, keys and screen reading.
    lastReadKeyStatus,
    assistantSettingsStatus,
    loginItemStatus,
    loginItemErrorMessage,
    loginItemReminderCard,
    dataBackupStatus,
    automaticBackupStatus,
    // Earlier messages and the conversation search.
    isLoadingEarlierMessages,
    earlierMessagesAnchorID,
    messageSearchResults,
    isSearchingMessages,
    chatDraft,
    presentsCustomPauseSheet,
};

// One change chip under a companion reply.
struct AppliedChangeChip {
    Uuid id{};
    std::string summary{};
    std::optional<AppliedChange> change{};
    bool operator==(const AppliedChangeChip&) const = default;
};

// The one chat change that can still be undone.
struct ActiveUndo {
    Uuid id{};
    AppliedChange change{};
    Uuid messageID{};
    bool operator==(const ActiveUndo&) const = default;
};

// The last chat message whose request failed, offered for retry.
struct FailedChatRequest {
    Uuid messageID{};
    std::string text{};
    bool operator==(const FailedChatRequest&) const = default;
};

// What one first look gives setup: the row it proposes; or, when its model call failed, that the
// assistant could not be reached, with the sentence saying why when there is one; or neither.
struct FirstLookOutcome {
    std::optional<FirstResult> result{};
    // The call failed, or was taken and got no answer in time.
    bool unreachable = false;
    bool timedOut = false;
    std::optional<std::string> reason{};
    bool operator==(const FirstLookOutcome&) const = default;
};

// Whether the built-in sample task list is on screen instead of the real rows: reading is held
// for lack of an assistant, setup was completed at version 4 or later, and a key source is
// chosen.
namespace SampleTasks {
bool isShown(std::optional<CompanionScreenAvailability> hold, const TarvikPreferences& preferences);
}

class AppViewModel final : public CaptureLoopViewModel {
public:
    // "Tarvik couldn't save your latest changes on this computer. Keep Tarvik open and try again."
    static const std::string saveFailureText;

    struct Collaborators {
        MainExecutor* main = nullptr;
        // Celebrations, the quit flush and the assistant's reach check wait on it.
        TimerService* timer = nullptr;
        // Runs memory-database work away from the main thread.
        BlockingWorkRunner runner{};
        // Writes state.json for the person's task edits, which do not wait for the disk; one
        // write at a time. A runner that runs its job at once keeps those writes on the main
        // thread. When empty, the view model keeps one worker thread of its own for them.
        BlockingWorkRunner stateFileRunner{};
        std::shared_ptr<LocalStateStore> store{};
        std::shared_ptr<TarvikMemoryStoring> memoryStore{};
        std::shared_ptr<BrainServing> brain{};
        CodexHealthState initialCodexHealth{};
        // Seconds between checks of an assistant whose calls got no answer.
        double reachCheckInterval = 180;
        // As loaded from state.json, and the chat and remembered facts from the memory store.
        TarvikState initialState{};
        std::vector<ChatMessage> initialMessages{};
        std::vector<MemoryRecord> initialMemories{};
        std::optional<std::string> initialStatusMessage{};
        std::string sessionID{};
        std::shared_ptr<WorkDestinationOpening> destinationOpener{};
        // The clock of the save's upkeep, the evidence live-since time and row analytics; the
        // system clock when empty. `currentTime` stamps companion lines.
        std::function<Date()> stateMaintenanceNow{};
        std::function<Date()> chatNow{};
        std::function<Date()> currentTime{};
        // The person's time zone for the analytics day; the system's when empty.
        std::string timeZone{};
        // Made from the initial preferences when absent.
        std::shared_ptr<CapturePolicySnapshot> capturePolicySnapshot{};
        std::function<void(const TarvikPreferences&)> capturePreferencesDidChange{};
        // Absent when analytics are off.
        std::shared_ptr<AnalyticsSink> analytics{};
        std::shared_ptr<SettingsStoring> analyticsDefaults{};
        // Blocking; whether screen reading is permitted.
        std::function<bool()> hasAccessibilityAccess{};

        // The assistant's discovery and keys. Each function runs away from the main thread and
        // may block. Codex discovery for the ChatGPT source:
        std::function<BrainDiscoveryResult(std::stop_token)> makeBrain{};
        std::function<std::shared_ptr<BrainServing>(const std::string& key, AssistantModel model)> makeKeyBrain{};
        std::function<std::shared_ptr<BrainServing>(const std::string& key)> makeAnthropicBrain{};
        // The error that keeps the OpenRouter key from the model, or null when it can use it.
        std::function<std::exception_ptr(const std::string& key, AssistantModel model, std::stop_token)>
            checkOpenRouterModel{};
        std::shared_ptr<OpenRouterKeyStoring> keyStore{};
        std::shared_ptr<OpenRouterKeyStoring> anthropicKeyStore{};
        // The live key checks; the services' own origins when empty.
        std::shared_ptr<HttpSession> keyStatusSession{};
        std::string anthropicOrigin{};
        std::string openRouterOrigin{};
        // Blocking; asks for screen-reading access and answers whether it is granted.
        std::function<bool()> requestAccessibilityAccess{};
        // Asks the capture loop for one read now.
        std::function<void()> requestImmediateScreenRefresh{};

        // Open at login; unavailable without one.
        std::shared_ptr<LoginItemManaging> loginItemManager{};
        // Blocking; makes the capture engine forget the text it saw between the two times.
        std::function<void(Date, Date)> resetObservationDedupForClearedRange{};
        // The application's version and build, written into backups and contact answers.
        std::optional<std::string> appVersion{};
        std::optional<std::string> appBuild{};
        // Emptied by a data reset.
        std::shared_ptr<CodexUsageLedger> usageLedger{};
        // Run right after a data reset removed the data folder.
        std::function<void()> resetLocalStateDidDelete{};
        // Ends the application once a restore is staged for the next launch.
        std::function<void()> terminateAfterRestore{};
        // Blocking; the open windows of the running applications under a capture policy.
        std::function<std::vector<BackgroundWindowSnapshot>(const ObservationCapturePolicy&)> readOpenWindows{};
        // Times the first look; the system's boot-time clock when absent.
        std::shared_ptr<MonotonicClock> monotonicClock{};
        // The analytics client's anonymous id while it runs, else none.
        std::function<std::optional<std::string>()> installID{};
        // Blocking; one attempt to post a contact answer.
        std::function<ContactDelivery::Outcome(const ContactSubmission&)> deliverContact{};
        // Runs the chat's model calls, which may take minutes; `runner` when empty.
        BlockingWorkRunner chatRunner{};
    };

    // Builds the view model: the initial state at the current version with the stored chat and
    // facts, the change chips rebuilt, the status line, and (only when the state has no evidence
    // reset token yet) one save of a newly minted token. Loads nothing and starts nothing else.
    explicit AppViewModel(Collaborators collaborators);
    ~AppViewModel() override;
    AppViewModel(const AppViewModel&) = delete;
    AppViewModel& operator=(const AppViewModel&) = delete;

    ViewModelSignal<ViewModelField>& changed() { return changed_; }

    // The state and its assignment (which publishes it); callers then persist().
    const TarvikState& state() const override;
    void setState(TarvikState state);

    // Saves the state after its upkeep (evidence token, maintenance, undo and chip pruning,
    // capture settings) with one immediate retry, then queues the remembered facts for the
    // database. True when state.json was written. A failure shows the save-failure text and
    // keeps the changed state in memory: callers that must not keep it put their copy back. A
    // success clears a failure text that no failed write still explains. False at once, with
    // nothing done, while a data reset runs.
    bool persist();
    // Writes the state with one immediate retry, after any edit's write still under way (which
    // this write supersedes); rethrows the second error.
    void saveLocalStateWithRetry(const TarvikState& state);
    // The person's "Try saving again": saves the state and queues the held database writes again.
    bool trySavingAgain();

    // Queues one memory-database write (see MemoryWriteQueue); dropped while a reset runs.
    void enqueueMemoryWrite(MemoryWrite write);
    // Resumes once the edits' state-file writes, the database write queued last and the
    // evidence activation have ended.
    MainTask<void> waitForPendingPersistence();
    // Resumes once the edits' state-file writes and then the database write queued last have
    // ended, or after `seconds`, whichever is first.
    MainTask<void> flushPendingPersistence(double seconds);
    // Cancels the chat request (its message stays stored), the search and the undo's timer, and
    // shuts the brain down; nothing is saved after it, and a setup check it resumes asks nothing
    // further.
    void shutdown();

    // Chat lines and their undo.
    void appendOnce(const std::string& text);
    void appendMessage(ChatMessage message);
    void clearUndo();
    void setActiveUndo(std::optional<ActiveUndo> undo);
    const std::optional<ActiveUndo>& activeUndo() const { return activeUndo_; }
    const std::map<Uuid, std::vector<AppliedChangeChip>>& appliedChangesByMessageID() const {
        return appliedChangesByMessageID_;
    }
    void setAppliedChangesByMessageID(std::map<Uuid, std::vector<AppliedChangeChip>> chips);

    void setInputActivityStatus(CompanionInputActivityStatus status);
    CompanionInputActivityStatus inputActivityStatus() const { return inputActivityStatus_; }
    bool isChatVisible() const { return isChatVisible_; }
    void setChatVisible(bool visible);
    const std::optional<Uuid>& unreadDividerAnchorID() const { return unreadDividerAnchorID_; }
    void setUnreadDividerAnchorID(std::optional<Uuid> id);
    // Publishes whether the home page's guide may say the first note has been written.
    MainTask<void> refreshFirstRunNote();
    bool firstRunNoteWritten() const { return firstRunNoteWritten_; }

    // The person's task edits. Each is in effect at once and saved without waiting for the disk:
    // false (or none) when refused, with nothing changed. When the write fails twice the
    // save-failure text is shown and, unless the state has changed since, the state goes back to
    // what it was before the first edit that write carried; a state changed since keeps the edits
    // and the next write decides. With a state-file runner that runs at once, a failed write's
    // edit is already undone when the operation returns false.
    std::optional<Uuid> addTypedTask(const std::string& title, Date now);
    bool editTypedDescription(const Uuid& id, const std::string& description);
    bool renameTypedTask(const Uuid& id, const std::string& title);
    bool putBackTask(const Uuid& id, Date now);
    bool undoRowAction(const RowActionReversal& reversal, Date now);
    void insertTodo(const Uuid& id, int64_t position, Date now);
    bool undoTodoChange(const TodoListReversal& reversal);
    // The reversal of stopping the row, or nothing when nothing changed or the save failed.
    std::optional<RowActionReversal> stopTrackingThread(const Uuid& id, Date now);
    // Closes the row as done by the person; on a save the pet celebrates. The reversal, or
    // nothing when nothing changed or the save failed.
    std::optional<RowActionReversal> markThreadDone(const Uuid& id, Date now);
    // Puts an open row on the To-do list or takes it off, as a button does. The change's
    // reversal, or nothing when nothing changed or the save failed.
    std::optional<TodoListReversal> setTodoMembership(const Uuid& id, bool listed, Date now);
    // The person's names for an area and for a workstream of the map; true without a save when
    // the name is the current one. A workstream's name must differ from those the sidebar shows
    // for the other workstreams that an open track carries.
    bool renameArea(const std::string& id, const std::string& name);
    bool renameTrack(const std::string& workstreamID, const std::string& name);
    // Stores a changed workstream map; true without a save when it is unchanged.
    bool saveWorkstreamMap(const WorkstreamMap& map);
    // The pet celebrates for 4 seconds.
    void celebrate();
    PetMood mood() const { return mood_; }
    void setMood(PetMood mood);

    // Work destinations of open rows.
    MainTask<void> refreshDestinationCapabilities();
    void openDestination(const Uuid& threadID);
    MainTask<void> refreshSourceAppIdentities();
    // The destination check and then, with `identities`, the source applications, run by the view
    // model itself: one at a time, an ask made meanwhile folded into one more run after it.
    void refreshRowSources(bool identities);
    const std::map<Uuid, WorkDestinationCapability>& destinationCapabilities() const { return destinationCapabilities_; }
    const std::set<Uuid>& openingDestinationThreadIDs() const { return openingDestinationThreadIDs_; }
    const std::map<Uuid, std::string>& destinationOpenErrors() const { return destinationOpenErrors_; }

    // History mutations and the evidence generation.
    // Empties the pending evidence lists and raises the state revision, then saves directly;
    // called before a history clear deletes anything.
    void invalidateEvidenceRequestsForHistoryMutation();
    // Takes the deleted captures out of the state, keeps the rows left without sources as the
    // pending choice, and saves.
    void applyDeletedObservationSources(const std::vector<std::string>& deletedIDs,
                                        const ObservationProvenanceImpact& impact);
    // Queues the audit of a background answer whose state could not be saved.
    void recordUnsavedReconciliationAttempt(ReconciliationReceiptAudit audit);
    // One line for an answer the validation refused parts of; nothing for a valid one.
    static void logReconciliationValidation(const ReconciliationValidation& validation);
    static void logProvenanceDiagnostics(const std::vector<std::string>& diagnostics);
    // The validation inputs of an answer: each row's presentation by row id (a later row with
    // the same id wins), and the open-at-the-end text of each account by id (the first wins).
    static std::map<Uuid, WorkPresentation> currentWorkPresentations(const TarvikState& state);
    static std::map<std::string, std::string> openAtEndTexts(const std::vector<Account>& accounts);
    bool evidenceDeliveryStoreReady() const { return evidenceDeliveryStoreReady_; }
    // For a data reset that switched the store to `generation`: evidence is withheld until the
    // next minted token has been saved and the store moved from `generation` to it.
    void fenceEvidenceDelivery(std::string generation);

    const std::optional<std::string>& historyClearStatus() const { return historyClearStatus_; }
    const std::vector<std::string>& sourcelessHistoryThreadTitles() const { return sourcelessHistoryThreadTitles_; }
    const std::optional<PendingSourcelessThreadChoice>& pendingSourcelessThreadChoice() const {
        return pendingSourcelessThreadChoice_;
    }
    const std::optional<PendingHistoryClearConfirmation>& pendingHistoryClearConfirmation() const {
        return pendingHistoryClearConfirmation_;
    }
    void setPendingHistoryClearConfirmation(std::optional<PendingHistoryClearConfirmation> pending);
    int64_t performedHistoryClearCount() const { return performedHistoryClearCount_; }

    // Analytics of what the person sees.
    void recordTasksPageShown(bool isHome, Date now);
    void recordLaunchAssistantResult();
    void recordOnboardingStepShown(OnboardingStep step);
    void recordOnboardingStepCompleted(OnboardingStep step);

    // Published status.
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    void setStatusMessage(std::optional<std::string> message);
    const std::optional<std::string>& persistenceErrorMessage() const { return persistenceErrorMessage_; }
    const std::optional<std::string>& hotKeyErrorMessage() const { return hotKeyErrorMessage_; }
    void setHotKeyErrorMessage(std::optional<std::string> message);
    const CodexHealthState& codexHealth() const { return codexHealth_; }
    void setCodexHealth(CodexHealthState health);
    // The last Codex call's failure to get an answer (it could not reach the model service, or
    // the service did not answer in time), published as `codexHealth`; none once a call got an
    // answer, and after the source changes.
    const std::optional<CodexCallTrouble>& codexCallTrouble() const { return codexCallTrouble_; }
    // While a call's trouble stands: asks the model the smallest question there is, and keeps
    // what its outcome says. Any answer from the service (one of the wrong shape, a refusal)
    // proves it is reached. The Health and Assistant tabs ask as they open, and the view model
    // every `reachCheckInterval` seconds while the trouble lasts. One check at a time.
    MainTask<void> checkAssistantReach();
    bool isChatAvailable() const { return isChatAvailable_; }
    bool isThinking() const { return isThinking_; }
    bool canLoadEarlierMessages() const { return canLoadEarlierMessages_; }
    bool assistantSourceIsChosen() const { return assistantSourceIsChosen_; }
    TarvikSettingsTab selectedSettingsTab() const { return selectedSettingsTab_; }
    void setSelectedSettingsTab(TarvikSettingsTab tab);
    // Whether the settings window shows its sheet for pausing screen reading until a chosen time.
    bool presentsCustomPauseSheet() const { return presentsCustomPauseSheet_; }
    void setPresentsCustomPauseSheet(bool presents);
    bool lastLocalStateSaveSucceeded() const { return lastLocalStateSaveSucceeded_; }
    const TarvikState& lastSavedState() const { return *lastSavedState_; }

    // Status and failure texts.
    static std::optional<std::string> actionableCodexMessage(const CodexHealthState& health);
    // The reset time in the abbreviated date and shortened time styles of the locale and time
    // zone (the person's when empty).
    static std::string usageLimitedMessage(std::optional<Date> resetsAt, const std::string& timeZone = {},
                                           const std::string& locale = {});
    static bool shouldRetryForegroundCodexFailure(const std::exception_ptr& error, double elapsedSeconds);
    // A call that could not reach the model service gets the general sentence and, after it,
    // `CodexCallTrouble::line` with the tool's words.
    static std::string chatFailureMessage(const std::exception_ptr& error);
    // Why a model call failed, as the person reads it: the cause in plain words where the Codex
    // tool named one it knows ("The connection to the service was refused."), else the tool's own
    // last error where that names a cause ("Codex said: …", never its report that it is
    // reconnecting); the service's sentence for the key routes, how long a call that timed out
    // was given; none when nothing says why. At most 240 characters.
    static std::optional<std::string> callFailureReason(const std::exception_ptr& error);
    static bool isKeyProblemShownInStatus(const std::exception_ptr& error);
    static std::string joinedTitles(const std::vector<std::string>& titles);
    static std::string historyClearConfirmationMessage(const HistoryClearPreview& preview);
    static std::string sourcelessThreadsWarning(const std::vector<std::string>& titles);
    static std::string historyClearResultMessage(const HistoryClearResult& result, HistoryClearRange range);
    static std::string sourcelessThreadsFollowUp(const std::vector<std::string>& titles);
    static std::string stoppedSourcelessThreadsMessage(const std::vector<std::string>& titles);
    static std::string restoreFailureMessage(const std::exception_ptr& error);
    // The chat's four lines about the person's settings ("screen awareness=paused", ...). A
    // stored pause end says paused, even one already past.
    static std::vector<std::string> companionSettingsSummary(const TarvikState& state, bool launchesAtLogin);

    // The assistant source, its keys and its health. Coroutines run on the main executor; a
    // check or discovery that finishes after the source, a key or the model changed is dropped.
    std::shared_ptr<BrainServing> brain() const { return brain_; }
    const std::optional<OpenRouterKeyStatus>& lastReadKeyStatus() const { return lastReadKeyStatus_; }
    const AssistantSettingsStatus& assistantSettingsStatus() const { return assistantSettingsStatus_; }
    void setAssistantSettingsStatus(AssistantSettingsStatus status);
    MainTask<void> setAssistantSource(AssistantSource source);
    MainTask<void> recheckCodex();
    void invalidateBrainDiscovery();
    // Throw OpenRouterKeyInputError / AnthropicKeyInputError for text of the wrong shape (not
    // trimmed) and the keyring's error unchanged; nothing is stored then.
    MainTask<void> saveOpenRouterKey(std::string key);
    MainTask<void> saveAnthropicKey(std::string key);
    MainTask<void> removeAnthropicKey();
    MainTask<AnthropicKeyEntryResult> checkAndSaveAnthropicKey(std::string text);
    MainTask<bool> removeSavedAnthropicKey();
    // None when the model was switched (or already chosen).
    MainTask<std::optional<OpenRouterModelSwitchFailure>> chooseOpenRouterModel(AssistantModel model);
    // The stored key in masked form; none without a key or when the keyring fails.
    MainTask<std::optional<std::string>> maskedOpenRouterKey();
    MainTask<std::optional<std::string>> maskedAnthropicKey();

    // Typed keys (app_view_model_key_entry.cpp). Each trims the text, refuses a text without a
    // key's shape before any request, checks the key with its service away from the main thread,
    // and saves it in the keyring only once the service took it, so a refused key never replaces
    // the saved one. Keys are never logged.
    // An OpenRouter key: refusals are recorded for analytics; a saved key rechecks the assistant.
    MainTask<KeyEntryResult> checkAndSaveKey(std::string text);
    // Setup's key page: saves the key, then makes its vendor the chosen source; a refusal leaves
    // the source as it was.
    MainTask<std::optional<KeyEntryError>> checkAndSaveSetupKey(TypedKey key);
    // The Assistant tab and the add-key window: the key's own prefix decides its vendor; the
    // chosen source never changes. None when saved.
    MainTask<std::optional<KeyEntryError>> checkAndSaveSettingsKey(std::string text);
    MainTask<std::optional<KeyEntryError>> checkAndSaveOpenRouterKey(std::string key);

    // The Assistant tab (app_view_model_assistant_settings.cpp). Results about a source that is
    // not chosen are kept only while the chosen source stays the same.
    // Reads both saved keys, the numbers of the key in use and the standing of the other sources.
    MainTask<void> refreshAssistantSettings();
    // Nothing for the chosen source, or for a Claude key not known to work.
    MainTask<void> chooseAssistantSource(AssistantSource source);
    // False, changing nothing, when the keyring would not remove it. The source stays chosen.
    MainTask<bool> removeSavedOpenRouterKey();
    // Tests the model with the saved key while `testingModel` is published; nothing while a
    // switch runs or for the stored model. A failure is kept in `modelSwitchFailure`.
    MainTask<void> chooseOpenRouterModelInSettings(AssistantModel model);
    AssistantModel openRouterModel() const { return savedModel(); }

    // Brain discovery: one runs at a time and every caller meanwhile shares its result.
    MainTask<BrainDiscoveryResult> rediscoverBrain();
    void applyCodexDiscovery(const BrainDiscoveryResult& result, bool preservesCurrentBrainOnTransientFailure);
    void applyReadyBrain(std::shared_ptr<BrainServing> brain, bool keepsFailureWait);
    void scheduleDiscoveryRetry(Date now);
    void clearActionableCodexStatus();
    void noteAssistantWorkedIfReady();
    // 30, 60, 120, 240, 480 and 900 seconds.
    static double codexDiscoveryRetryDelay(int64_t index);
    uint64_t brainDiscoveryGeneration() const { return brainDiscoveryGeneration_; }
    const std::optional<Date>& nextCodexDiscoveryRetryAt() const { return nextCodexDiscoveryRetryAt_; }
    int64_t codexDiscoveryRetryCount() const { return codexDiscoveryRetryCount_; }

    // Failures of running model calls. The two handlers answer whether the error was a key or
    // model problem now shown (or belongs to a source no longer chosen).
    bool handleKeyRuntimeError(const OpenRouterError& error);
    bool handleAnthropicRuntimeError(const AnthropicError& error);
    void noteBackgroundReasoningFailed(Date now, std::optional<double> retryAfter);
    void logCodexFailure(const CodexBrainError& error, bool sustained);
    // After a failed background request: true when it was a model-service error dealt with here.
    MainTask<bool> recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date now);
    void noteBackgroundReasoningSucceeded();
    // The capture loop's discovery retry while no brain is installed.
    MainTask<void> retryCodexDiscovery(Date now, std::function<Date()> currentTime);
    const std::optional<Date>& backgroundReasoningRetryAt() const { return backgroundReasoningRetryAt_; }
    int64_t backgroundCodexFailureCount() const { return backgroundCodexFailureCount_; }

    // Screen-reading permission, pause and the privacy lists. Each change is saved; a failed save
    // keeps it in memory and in the capture policy (except a resume, which is put back).
    void updateObservationPermissionStatus(bool granted, Date now);
    // False, changing nothing, unless `until` lies after `now`.
    bool pauseObservation(Date until, Date now);
    // Until 9:00 on the calendar day after now's, in the time zone (the person's when empty).
    void pauseObservationUntilTomorrowMorning(Date now, const std::string& timeZone = {});
    void resumeObservation();
    // Publishes checking at once; the answer arrives later, and a grant asks for a poll at once.
    // Finishing setup with consent asks the same way.
    void requestAccessibilityPermission();
    // The stored host, or why the text cannot be blocked.
    std::variant<std::string, BlockedDomainRefusal> addBlockedDomain(const std::string& typed);
    void removeBlockedDomain(const std::string& host);
    void addBlockedApplication(const BlockedApplication& application);
    void addBlockedApplications(const std::vector<BlockedApplication>& applications);
    void removeBlockedApplication(const BlockedApplication& application);

    // What the chat's status line and other windows read.
    std::optional<std::string> chatStatusMessage() const;
    bool isChatGPTRouteReady() const;
    bool hasScreenAwarenessConsent() const;
    // The assistant the person chose, ChatGPT when none is stored or the stored one is unknown.
    AssistantSource savedSource() const;
    // The clock and time zone the windows lay dates out with (the system's when none was given).
    Date currentTime() const;
    std::string timeZone() const;

    // Agent connections, their rights and the agent activity log. What a caller's hello, call or
    // logged read records (last seen, a refusal, the activity entry) is published and saved
    // later, together with whatever follows within `agentBookkeepingDelay`, by the state-file
    // writer away from the main thread; it stays in memory when that save fails, and the quit's
    // flush saves what still waits. A change of rights or a removal that cannot be saved is put
    // back.
    static constexpr double agentBookkeepingDelay = 1;
    void recordAgentHello(const AgentAccess::Caller& caller, Date now);
    AgentAccess::Decision checkAgentCall(AgentTool tool, const AgentAccess::Caller& caller, Date now);
    std::optional<AgentConnection> agentConnection(std::string_view identity) const;
    void recordAgentActivity(AgentActivityEntry entry);
    void setAgentCanChangeTasks(std::string_view identity, bool value);
    void setAgentCanReadWorkLog(std::string_view identity, bool value);
    void setAgentNoAccess(std::string_view identity, bool value);
    void removeAgentConnection(std::string_view identity);
    // Moves a listed row to a place counted from 1; true when it ends there, saved.
    bool moveTodo(const Uuid& id, int64_t position);
    // Reverses one logged agent change, once. False, with nothing changed, for an entry that is
    // missing, undone or a read, when the task changed since, or when the reversal cannot be saved.
    bool undoAgentActivity(const Uuid& id);

    // Open at login and its reminder card.
    LoginItemStatus loginItemStatus() const { return loginItemStatus_; }
    const std::optional<std::string>& loginItemErrorMessage() const { return loginItemErrorMessage_; }
    const std::optional<LoginItemReminderCard>& loginItemReminderCard() const { return loginItemReminderCard_; }
    void refreshLoginItemStatus();
    // Once per launch, with the login's identifier and whether the login started the launch.
    void noteLaunch(std::optional<std::string> loginSessionID, bool launchedAtLogin);
    // Open rows of the real list; 0 while the sample list is shown.
    int64_t realOpenRowCount() const;
    // Shows the card only when a window opens; a refresh removes a card of an earlier day.
    void refreshLoginItemReminder(bool windowOpened);
    // The card's "Not Now": only the card goes; its showing was counted when it was made.
    void dismissLoginItemReminderCard();
    void setLaunchAtLoginEnabled(bool enabled, bool surfacesFailureInSettings);
    // Clears a failure line once the login item has the value that failed.
    void reconcileLoginItemStatus();

    // History clearing. The preview and the clear throw the memory store's errors.
    MainTask<HistoryClearPreview> historyClearPreview(HistoryClearRange range, Date through);
    MainTask<HistoryClearResult> performHistoryClear(HistoryClearPreview preview);
    // Runs the clear and reports it in historyClearStatus.
    void clearRecentHistory(HistoryClearPreview preview);
    // The ids among `ids` that name a stored capture or account.
    MainTask<std::unordered_set<std::string>> storedSourceIDs(std::vector<std::string> ids,
                                                              std::optional<std::vector<Observation>> observations);
    void stopTrackingSourcelessHistoryThreads(Date now);
    // The rows a clear left without sources stay open; the question about them goes away.
    void keepTrackingSourcelessHistoryThreads();

    // Backups, restore and reset.
    const std::optional<std::string>& dataBackupStatus() const { return dataBackupStatus_; }
    // The settings window reports a restore's outcome here.
    void setDataBackupStatus(std::optional<std::string> status);
    CompanionSubsystemStatus automaticBackupStatus() const { return automaticBackupStatus_; }
    std::optional<std::string> automaticBackupNotice() const;
    void setAutomaticBackupStatus(CompanionSubsystemStatus status);
    // Nothing without a folder; the outcome in dataBackupStatus.
    MainTask<void> saveBackup(std::optional<std::filesystem::path> folder);
    std::vector<BackupListing> backupsForRestore();
    // Throws BackupRestoreError::restorePending during a reset and the staging's errors; on
    // success nothing more is saved and the application is asked to end.
    MainTask<void> prepareRestore(std::filesystem::path archive);
    // Returns at once; the reset goes on in a task. Nothing while one runs.
    void resetAllData();
    bool isResettingData() const { return isResettingData_; }

    // The setup window's operations.
    void recordOnboardingStep(std::optional<OnboardingStep> step);
    void completeOnboarding();
    // Runs `start` once screen reading is allowed (at once when it is).
    void startActivityRecordingWhenConsented(std::function<void()> start);
    void finishOnboarding(OnboardingReason reason, bool screenAwarenessConsented);
    MainTask<FirstLookOutcome> findFirstResult();
    MainTask<bool> chosenSourceIsReadyOnFinishTick();
    MainTask<OnboardingStepStatus> onboardingStatus();
    bool firstRunSetupFinishedThisRun() const { return firstRunSetupFinishedThisRun_; }

    // The contact request.
    const std::optional<std::string>& appVersion() const { return collaborators_.appVersion; }
    std::optional<ContactAskVariant> contactAskToShow();
    // False, storing nothing, when the form cannot be sent; else queues the answer and starts
    // its delivery.
    bool sendContact(const ContactForm& form, ContactAskVariant askedAt);
    MainTask<void> deliverPendingContact();
    void declineContactAsk();

    // The chat (app_view_model_chat*.cpp). `send` returns at once: a pending yes/no or keep/stop
    // question is answered on the spot, anything else goes to the brain as one request with at
    // most one quick retry, while `isThinking` holds. Nothing is sent while thinking.
    void send(const std::string& text);
    void cancelThinking();
    bool canRetry(const ChatMessage& message) const;
    void retryFailedChatRequest();
    // At start-up: a question that was still waiting for its answer when the application last
    // ended (the transcript ends with it) is marked failed, with Try again.
    void markUnansweredChatQuestion();
    const std::optional<FailedChatRequest>& failedChatRequest() const { return failedChatRequest_; }
    // The one change that can be undone, for 30 seconds after its reply.
    bool hasUndo(const Uuid& messageID) const;
    void undoLastChange();
    // Replaces the priority lines and saves; false, with the old lines back, when the save fails.
    bool setPriorities(std::vector<PriorityLine> lines);
    void removePriority(const Uuid& id);
    // The application's health as the chat request tells it; asks for the screen-reading
    // permission away from the main thread.
    MainTask<CompanionRuntimeSnapshot> runtimeSnapshot(std::optional<ScreenRuntimeState> screenRuntime, Date capturedAt);
    // Where the rows and tracks of `state` came from, read and resolved away from the main thread;
    // empty (and logged) when the database fails.
    MainTask<std::vector<ResolvedProvenanceEntry>> resolvedProvenanceEntries(BrainStateSnapshot state);
    // Earlier stored messages, 50 at a time, put in front of the conversation (not saved).
    void loadEarlierMessages();
    bool isLoadingEarlierMessages() const { return isLoadingEarlierMessages_; }
    const std::optional<Uuid>& earlierMessagesAnchorID() const { return earlierMessagesAnchorID_; }
    // Searches every stored message; blank text ends the search. At most 50, newest first.
    void searchMessages(const std::string& text);
    const std::vector<ChatMessage>& messageSearchResults() const { return messageSearchResults_; }
    bool isSearchingMessages() const { return isSearchingMessages_; }
    // The chat composer's draft, kept here so it outlives the chat column.
    const std::string& chatDraft() const { return chatDraft_; }
    void setChatDraft(std::string draft);

    // Filled at start-up: the capture loop's screen runtime state, the background watches' stop
    // and restart, and the account catch-up's progress.
    std::function<MainTask<std::optional<ScreenRuntimeState>>()> runtimeStateForChat{};
    std::function<std::optional<BackgroundTaskWatch>(const Uuid&)> stopBackgroundWatch{};
    std::function<bool(const BackgroundTaskWatch&)> restoreBackgroundWatch{};
    std::function<std::optional<AccountBackfillProgress>()> accountBackfillProgress{};
    // Brings the setup window forward or opens it; set once the setup window can be shown.
    std::function<void(OnboardingReason)> onOnboardingRequested{};
    // Asks for access to keyboard and pointer activity, and starts its source; absent where the
    // application cannot.
    std::function<void()> askForInputActivityAccess{};
    std::function<void()> startInputActivitySource{};

    // The capture loop's hooks.
    const ObservationStatus& observationStatus() const override { return observationStatus_; }
    void setObservationStatus(ObservationStatus status) override;
    std::optional<std::string> evidenceDeliveryGeneration() const override;
    bool shouldCaptureObservations(Date at) override;
    std::optional<CompanionScreenAvailability> screenReadingHold() const override;
    ObservationCapturePolicy observationCapturePolicy(Date at) override;
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override { return capturePolicySnapshot_; }
    // The analytics receiver; none while analytics are off.
    std::shared_ptr<AnalyticsSink> analytics() const { return collaborators_.analytics; }
    void recordCaptureAvailability(CompanionScreenAvailability availability) override;
    void reportBackgroundError(std::exception_ptr error) override;
    std::optional<Date> displacedWorkWindowStart(Date now) override;
    void demoteDisplacedWork(const std::set<int64_t>& activityBuckets, Date now) override;
    void retryCodexDiscoveryIfDue(Date now, const std::function<Date()>& currentTime) override;
    bool hasAccessibilityAccess() override;
    void reconcileStoredObservationProvenance(std::stop_token stop) override;

    // Background results (app_view_model_background.cpp): a background answer saved directly
    // records whether its save worked, as persist() does; the upkeep clock; the chat undo a
    // background change makes stale.
    void noteLocalStateSave(bool succeeded);
    Date stateMaintenanceNow() const { return maintenanceNow(); }
    void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes);

    // The agent bridge's changes: a change an agent made, together with its activity entry,
    // published and saved at once; when the save fails the previous state is put back and
    // `cause` withdrawn. True when saved.
    bool saveAgentChange(TarvikState changed, std::optional<AnalyticsTodoChange> cause);
    // The same without holding the main thread for the disk: the state-file writer writes the
    // change, and `saved` is called on the main thread once its outcome is known, true when the
    // change is on the disk. A write that failed while later changes wait leaves the decision to
    // the write that carries them; when the change is put back, `saved` gets false.
    void saveAgentChange(TarvikState changed, std::optional<AnalyticsTodoChange> cause,
                         std::function<void(bool saved)> saved);
    // The index of `rows` the saves' maintenance keeps (KeptRowIndex::of): a change whose rows
    // are the state's, or become the state's unchanged, spares the save making it again. Good
    // until the next call or until `rows` is reached through the non-const list.
    const RowIndex& keptRowIndex(const RowList& rows);

    // Installed by the parts built on this one: background failures, the assistant's
    // rediscovery, and displaced-work demotion. Each runs on the thread its hook is called on.
    std::function<void(std::exception_ptr)> onBackgroundError{};
    std::function<void(Date, const std::function<Date()>&)> onCodexDiscoveryRetry{};
    std::function<std::optional<Date>(Date)> onDisplacedWorkWindowStart{};
    std::function<void(const std::set<int64_t>&, Date)> onDemoteDisplacedWork{};
    std::function<void(std::stop_token)> onReconcileStoredObservationProvenance{};

    // What an edit puts back when its write fails: the whole state before it, or for an edit of
    // one row, that row as it was.
    using EditRemembered = std::variant<TarvikState, PendingThread>;

private:
    void assertOnMain() const;
    void publish(ViewModelField field) { changed_.emit(field); }
    void putStateBack(TarvikState remembered, bool clearsTodoChange);
    // After a model call: keeps why it got no answer when `error` is a Codex failure that could
    // not reach the model service or timed out; forgets it when the service answered (no
    // `error`, an answer of the wrong shape or none, a refusal); other failures change nothing.
    void noteCodexCallOutcome(const std::exception_ptr& error);
    void setCodexCallTrouble(std::optional<CodexCallTrouble> trouble);
    // The next reach check while the trouble lasts; at most one waits.
    void scheduleReachCheck();
    // What a refusal of the model service says of the sign-in or the plan.
    void applyServiceRefusal(CodexServiceRefusal refusal, Date now);
    // The save-failure text while the last save failed, a write is held or the evidence
    // generation could not be activated; none otherwise.
    void refreshPersistenceError();
    Date maintenanceNow() const;
    void mintFirstResetToken();
    void activateDurableEvidenceGeneration(const std::string& token);
    MainTask<void> runEvidenceActivation(std::string token, std::optional<std::string> fence, uint64_t attempt);
    // Row events of a successful save of `saved`.
    void recordRowAnalytics(Date now, std::shared_ptr<const TarvikState> saved);
    MainTask<std::optional<WorkDestinationCapability>> eligibleDestination(Uuid threadID);
    MainTask<void> openDestinationTask(Uuid threadID);
    void setDestinationCapabilities(std::map<Uuid, WorkDestinationCapability> capabilities);
    void setDestinationOpenErrors(std::map<Uuid, std::string> errors);
    void setOpening(const Uuid& id, bool opening);
    bool editRows(std::optional<TarvikState> changed, std::optional<AnalyticsTodoChange> cause);
    // An edit of one row made in place on the state; `before` is that row as it was, nothing
    // when the edit was refused.
    bool editRow(std::optional<PendingThread> before);
    // persist()'s upkeep before writing: the evidence token (true when minted now), maintenance,
    // the To-do undo, the revision, the capture settings and the chips.
    bool prepareSave();
    // Saves an edit's state without waiting for the disk; false when the write is already known
    // to have failed (and the edit was put back).
    bool saveEdit(EditRemembered remembered, bool clearsTodoChange, std::function<void(bool)> settled = {});
    void stateWritten(const StateSaveQueue::Outcome& outcome);
    void putBackFailedEdits(const TarvikState& written, uint64_t ticket);
    void queueStateWrite();
    // After a successful save of `saved`: activates a token that reached the disk with it, or
    // retries an activation that failed.
    void activateSavedGeneration(const std::string& token, bool newToken);
    // persist() without waiting for the disk: the write goes to the state-file writer; a failed
    // write shows the save-failure text and the state keeps the change.
    void persistWithoutWaiting();
    // Resumes once no state-file write runs or waits.
    MainTask<void> waitForStateWrites();
    // The chat.
    // One answer's applied changes and the reply chosen for them.
    struct AnswerApplication {
        std::vector<AppliedChange> changes;
        std::string reply;
    };
    // The changes only the application carries out, counted as asked and as accepted.
    struct PreferenceChangeApplication {
        std::vector<AppliedChange> appliedChanges;
        int64_t requestedCount = 0;
        int64_t acceptedCount = 0;
    };
    using BackgroundWatchChangeApplication = PreferenceChangeApplication;
    MainTask<void> runChatRequest(Uuid requestID, std::string text, ChatMessage userMessage,
                                  std::shared_ptr<BrainServing> brain, std::stop_token stop);
    MainTask<BrainResponse> reasonWithForegroundRetry(std::shared_ptr<BrainServing> brain, BrainRequest request,
                                                      BrainStateSnapshot state, Date now, std::stop_token stop);
    MainTask<void> handleChatFailure(Uuid requestID, std::exception_ptr error, std::string text);
    void startThinking(Uuid requestID);
    bool isCurrentRequest(const Uuid& requestID) const { return thinkingRequestID_ == requestID; }
    void appendChatFailure(const std::exception_ptr& error, const std::string& text);
    void finishThinking(const Uuid& requestID);
    void finishCanceledThinkingIfNeeded(const Uuid& requestID);
    void appendChatLine(MessageRole role, std::string text, Date at);
    TarvikState prepareChatStateForReasoning(const BrainRequest& request, Date now);
    bool answerPendingQuestion(const std::string& text);
    void confirmHistoryClear(HistoryClearPreview preview, const std::string& userText);
    AnswerApplication applyChatAnswer(const BrainResponse& response, const ChatMessage& userMessage, Date requestTime);
    PreferenceChangeApplication applyPreferenceChanges(const std::vector<PreferenceChange>& changes);
    TodoChangeApplication applyTodoChanges(const std::vector<TodoChange>& changes, Date now);
    PriorityChangeApplication applyPriorityChanges(const std::vector<PriorityChange>& changes, Date now);
    BackgroundWatchChangeApplication applyBackgroundWatchChanges(const std::vector<BackgroundWatchChange>& changes);
    void recordAppliedChanges(const std::vector<AppliedChange>& changes, const ChatMessage& reply);
    void registerUndoCandidates(const std::vector<AppliedChange>& changes, const Uuid& messageID);
    void activateUndo(const AppliedChange& change, const Uuid& messageID);
    void dropUndoTouching(const AppliedChange& change);
    static AppliedChange restoredChange(const UndoPayload& payload);
    std::string chatTimeZone() const;
    // Agent connections.
    void saveAgentConnectionsIfChanged(const std::optional<std::vector<AgentConnection>>& before);
    // Arms the one save of the agents' bookkeeping, unless armed already.
    void noteAgentBookkeeping();
    // Publishes and queues the save of the bookkeeping that waits, if any.
    void saveAgentBookkeeping();
    void updateAgentConnection(std::string_view identity, const std::function<void(AgentConnection&)>& edit);

    Collaborators collaborators_;
    MainExecutor& main_;
    ViewModelSignal<ViewModelField> changed_;
    // Alive while the view model is; tasks that outlive it check it before touching anything.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    TarvikState state_;
    // The written states, shared with the write that carried them rather than copied.
    std::shared_ptr<const TarvikState> lastSavedState_;
    std::shared_ptr<const TarvikState> analyticsBaseline_;
    std::optional<AnalyticsTodoChange> pendingTodoChange_;
    std::optional<AnalyticsEvent> reportedAssistantResult_;
    std::optional<AnalyticsCaptureState> reportedCaptureState_;
    std::optional<std::pair<bool, Date>> reportedTasksPage_;
    PetMood mood_ = PetMood::content;
    std::optional<std::string> statusMessage_;
    std::optional<std::string> persistenceErrorMessage_;
    std::optional<std::string> hotKeyErrorMessage_;
    CompanionInputActivityStatus inputActivityStatus_ = CompanionInputActivityStatus::permissionRequired;
    bool isChatAvailable_ = false;
    CodexHealthState codexHealth_;
    std::optional<CodexCallTrouble> codexCallTrouble_;
    std::optional<TimerService::TimerID> reachCheckTimer_;
    // Agents' bookkeeping in memory that no save has taken yet, and the timer of its save.
    bool agentBookkeepingWaits_ = false;
    std::optional<TimerService::TimerID> agentBookkeepingTimer_;
    bool checksReach_ = false;
    bool assistantSourceIsChosen_ = false;
    bool isThinking_ = false;
    ObservationStatus observationStatus_;
    std::optional<std::string> historyClearStatus_;
    std::vector<std::string> sourcelessHistoryThreadTitles_;
    bool canLoadEarlierMessages_ = false;
    std::map<Uuid, std::vector<AppliedChangeChip>> appliedChangesByMessageID_;
    std::optional<Uuid> unreadDividerAnchorID_;
    std::optional<ActiveUndo> activeUndo_;
    std::map<Uuid, WorkDestinationCapability> destinationCapabilities_;
    std::set<Uuid> openingDestinationThreadIDs_;
    std::map<Uuid, std::string> destinationOpenErrors_;
    std::optional<Uuid> destinationCapabilityRefreshID_;
    // The row-source refresh running, with what was asked of it meanwhile.
    struct RowSourcesAsk {
        bool identities = false;
        bool again = false;
    };
    std::optional<RowSourcesAsk> rowSourcesRefresh_;
    MainTask<void> runRowSourcesRefresh();
    TarvikSettingsTab selectedSettingsTab_ = TarvikSettingsTab::general;
    bool presentsCustomPauseSheet_ = false;
    bool isChatVisible_ = false;
    std::string chatDraft_;
    std::optional<std::string> shownUsageLimitedMessage_;
    bool isResettingData_ = false;
    bool lastLocalStateSaveSucceeded_ = true;
    bool evidenceDeliveryStoreReady_ = true;
    std::optional<std::string> evidenceDeliveryStoreResetFence_;
    // The newest activation; an older one that ends later changes nothing.
    uint64_t evidenceActivationAttempt_ = 0;
    bool evidenceActivationRunning_ = false;
    // The token whose activation the store refused or failed; tried again at the next save.
    std::optional<std::string> failedEvidenceActivation_;
    std::vector<std::function<void()>> evidenceActivationWaiters_;
    std::optional<PendingHistoryClearConfirmation> pendingHistoryClearConfirmation_;
    int64_t performedHistoryClearCount_ = 0;
    std::optional<PendingSourcelessThreadChoice> pendingSourcelessThreadChoice_;
    bool firstRunNoteWritten_ = false;
    // The chat request being worked on: its id and what cancels it.
    std::optional<Uuid> thinkingRequestID_;
    std::optional<std::stop_source> thinkingStop_;
    std::optional<FailedChatRequest> failedChatRequest_;
    // Ends the active undo's 30-second wait.
    std::optional<std::stop_source> undoExpiryStop_;
    bool isLoadingEarlierMessages_ = false;
    std::optional<Uuid> earlierMessagesAnchorID_;
    std::vector<ChatMessage> messageSearchResults_;
    bool isSearchingMessages_ = false;
    std::optional<Uuid> messageSearchRequestID_;
    std::optional<std::stop_source> messageSearchStop_;
    std::shared_ptr<CapturePolicySnapshot> capturePolicySnapshot_;
    std::unique_ptr<MemoryWriteQueue> writes_;

    // Assistant source, keys, health and screen reading.
    void installOperations();
    AssistantModel savedModel() const;
    void setBrain(std::shared_ptr<BrainServing> brain);
    void setLastReadKeyStatus(std::optional<OpenRouterKeyStatus> status);
    void clearDiscoveryRetry();
    void dropBrainForChange();
    void showBackgroundError(const std::exception_ptr& error);
    void recordPrivacyControl(AnalyticsPrivacyControl control);
    MainTask<void> saveKey(std::shared_ptr<OpenRouterKeyStoring> store, std::string key);
    // A discovery's result, or none when the source or the generation moved meanwhile.
    MainTask<std::optional<BrainDiscoveryResult>> rediscoverForCurrentSetting();
    // The Assistant tab's reads; each drops what it learnt when the view model is gone.
    struct KeyRead {
        bool failed = false;
        std::optional<std::string> key{};
    };
    MainTask<KeyRead> readSavedKey(std::shared_ptr<OpenRouterKeyStoring> store);
    MainTask<void> readSavedKeyMask();
    MainTask<void> rereadNumbersOfTheKeyInUse();
    MainTask<void> readUnchosenAssistantSource();
    void editAssistantSettingsStatus(const std::function<void(AssistantSettingsStatus&)>& edit);
    void recordKeyRefusal(AnalyticsAssistantFailure failure);
    std::shared_ptr<const BrainDiscoveryServices> assistantServices_;
    std::shared_ptr<BrainServing> brain_;
    std::optional<OpenRouterKeyStatus> lastReadKeyStatus_;
    AssistantSettingsStatus assistantSettingsStatus_;
    uint64_t brainDiscoveryGeneration_ = 0;
    std::shared_ptr<BrainDiscoveryRun> brainRecoveryTask_;
    std::optional<Date> nextCodexDiscoveryRetryAt_;
    int64_t codexDiscoveryRetryCount_ = 0;
    std::optional<std::string> shownModelProblemMessage_;
    int64_t backgroundCodexFailureCount_ = 0;
    std::optional<Date> backgroundReasoningRetryAt_;
    int64_t failureRediscoveryCount_ = 0;
    std::optional<Date> nextFailureRediscoveryAt_;
    std::function<void()> pendingActivityRecordingStart_;
    std::optional<bool> reportedAccessibilityGrant_;

    // The state-file writes of the person's edits.
    struct EditPutBack {
        uint64_t ticket = 0;
        EditRemembered remembered;
        // The state its write carried: what differs from `remembered` is what the edit changed.
        std::shared_ptr<const TarvikState> after;
        bool clearsTodoChange = false;
        // Told whether the edit reached the disk, once that is known.
        std::function<void(bool)> settled{};
        // The activity entries already undone when the edit was saved: an undo marked since was
        // this edit's reversal, and goes with it.
        std::set<Uuid> undoneEntries{};
    };
    // Takes the edits back from `state` newest first, as many as can go: one that a change since,
    // not an edit's, touched where it changed the state stays, with those before it. Answers how
    // many of the newest went back.
    static size_t takeBackNewest(const std::vector<EditPutBack>& putBacks, TarvikState& state);
    // Drops the put-backs up to `ticket`, whose edits are on the disk, and tells their waiters.
    void settleSavedEdits(uint64_t ticket);
    void tellSettled(std::vector<EditPutBack>& putBacks, bool saved);
    void tellSettled(std::function<void(bool)> settled, bool saved);
    std::unique_ptr<SerialQueue> stateWorker_;
    std::unique_ptr<StateSaveQueue> stateSaves_;
    // Every save takes the next ticket; the newest one whose outcome is known.
    uint64_t saveTicket_ = 0;
    uint64_t settledTicket_ = 0;
    // The newest state handed to a write that has no outcome yet.
    std::shared_ptr<const TarvikState> unsettledState_;
    // The rows as the last save's maintenance indexed them: a save that changed no row, as most
    // agents' and the person's To-do changes do not, is spared indexing thousands again.
    KeptRowIndex maintainedRows_;
    // What to put back for each edit whose write has no outcome yet, oldest first.
    std::vector<EditPutBack> editPutBacks_;
    bool savingDirectly_ = false;

    // Open at login, history, backups, reset and setup.
    struct FirstResultAttempt {
        std::variant<FirstResult, FirstResultQuietReason> outcome = FirstResultQuietReason::readFailed;
        double readTime = 0;
        int64_t windowsSent = 0;
        double callTime = 0;
        // Why a failed call failed, as the person reads it.
        std::optional<std::string> callProblem{};
    };
    void noteLoginItemStatusForReminders();
    void setLoginItemError(std::optional<std::string> message, std::optional<bool> failedTarget);
    MainTask<void> waitForReset();
    MainTask<void> runReset(std::string token, std::optional<std::string> generation);
    void endReset();
    void installFreshState();
    void runPendingActivityRecordingStartIfAllowed();
    MainTask<FirstResultAttempt> attemptFirstResult();
    LoginItemStatus loginItemStatus_ = LoginItemStatus::unavailable;
    std::optional<std::string> loginItemErrorMessage_;
    std::optional<bool> failedLoginItemTarget_;
    std::optional<Date> newLoginSessionLaunchAt_;
    std::optional<LoginItemReminderCard> loginItemReminderCard_;
    std::optional<std::string> dataBackupStatus_;
    CompanionSubsystemStatus automaticBackupStatus_ = CompanionSubsystemStatus::ready;
    bool resetRunning_ = false;
    bool resetFailed_ = false;
    std::vector<std::function<void()>> resetWaiters_;
    bool firstRunSetupFinishedThisRun_ = false;
    bool shutDown_ = false;
};

}  // namespace tarvik
