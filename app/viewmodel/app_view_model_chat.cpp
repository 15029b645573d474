// The road of one chat message: answered on the spot when a question waits for yes or no, keep
// or stop; otherwise sent to the brain as one foreground request with at most one quick retry,
// its answer applied, and its reply appended. The request's id ties every later step to it: a
// step that finds another id (a cancel, a newer request, the quit) changes nothing.

#include <algorithm>
#include <chrono>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "capture/observation_text.hpp"
#include "foundation/calendar.hpp"
#include "foundation/clock.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "memory/memory_index.hpp"
#include "prompts/chat_accounts.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";
constexpr std::string_view canceledNote = "Canceled. Nothing changed.";
constexpr std::string_view unansweredNote = "No answer came before Tarvik closed. Try again when you're ready.";
constexpr int64_t relevantMemoryLimit = 12;
constexpr double foregroundRetryDelaySeconds = 1;
// How long a history-clear preview may be confirmed with "yes".
constexpr double clearConfirmationSeconds = 300;

Date systemNow() { return SystemWallClock().now(); }

bool isOneOf(const std::string& normalized, std::initializer_list<std::string_view> phrases) {
    for (const std::string_view phrase : phrases) {
        if (normalized == phrase) return true;
    }
    return false;
}

// A stop of the chat request itself, as opposed to an error of the model call.
struct ChatRequestCanceled : std::exception {
    const char* what() const noexcept override { return "The chat request was canceled."; }
};

bool isCancellation(const std::exception_ptr& error) {
    if (thrownAs<ChatRequestCanceled>(error)) return true;
    const CodexBrainError* codex = thrownAs<CodexBrainError>(error);
    return codex && codex->kind() == CodexBrainError::Case::canceled;
}

CompanionAssistantHealth assistantHealthOf(const CodexHealthState& health) {
    using H = CodexHealthState;
    if (health.is<H::Ready>()) return CompanionAssistantHealth::ready;
    if (health.is<H::Recovering>()) return CompanionAssistantHealth::recovering;
    if (health.is<H::NotInstalled>()) return CompanionAssistantHealth::notInstalled;
    if (health.is<H::SignedOut>()) return CompanionAssistantHealth::signedOut;
    if (health.is<H::CodexOutdated>()) return CompanionAssistantHealth::codexOutdated;
    if (health.is<H::UsageLimited>()) return CompanionAssistantHealth::usageLimited;
    if (health.is<H::KeyMissing>()) return CompanionAssistantHealth::keyMissing;
    if (health.is<H::KeyRejected>()) return CompanionAssistantHealth::keyRejected;
    if (health.is<H::KeyNoCredit>()) return CompanionAssistantHealth::keyNoCredit;
    return CompanionAssistantHealth::modelUnavailable;
}

CompanionScreenAvailability availabilityOf(const ObservationStatus& status) {
    using S = ObservationStatus;
    if (status.is<S::Connected>()) return CompanionScreenAvailability::ready;
    if (status.is<S::WaitingForReadableContent>()) return CompanionScreenAvailability::noReadableWindow;
    if (status.is<S::OwnWindow>()) return CompanionScreenAvailability::ownWindow;
    if (status.is<S::Paused>()) return CompanionScreenAvailability::paused;
    if (status.is<S::Locked>()) return CompanionScreenAvailability::locked;
    if (status.is<S::PermissionRequired>()) return CompanionScreenAvailability::permissionRequired;
    return CompanionScreenAvailability::temporarilyUnavailable;
}

}  // namespace

std::string AppViewModel::chatTimeZone() const {
    return collaborators_.timeZone.empty() ? calendar::currentTimeZone() : collaborators_.timeZone;
}

void AppViewModel::setChatDraft(std::string draft) {
    assertOnMain();
    if (draft == chatDraft_) return;
    chatDraft_ = std::move(draft);
    publish(ViewModelField::chatDraft);
}

void AppViewModel::appendChatLine(MessageRole role, std::string text, Date at) {
    appendMessage(ChatMessage{.id = Uuid::random(), .role = role, .text = std::move(text), .createdAt = at});
}

void AppViewModel::send(const std::string& typed) {
    assertOnMain();
    const std::string text = text::trimmingWhiteSpaceAndNewlines(typed);
    if (text.empty() || isThinking_) return;
    if (collaborators_.analytics) {
        collaborators_.analytics->record(AnalyticsEvent::SurfaceUsed{.surface = AnalyticsSurface::chatMessageSent});
    }
    if (answerPendingQuestion(text)) return;
    const std::shared_ptr<BrainServing> brain = brain_;
    if (!brain) return;

    const Date now = collaborators_.chatNow();
    if (failedChatRequest_) {
        failedChatRequest_.reset();
        publish(ViewModelField::failedChatRequest);
    }
    const ChatMessage userMessage{.id = Uuid::random(), .role = MessageRole::user, .text = text, .createdAt = now};
    // The database keeps the conversation (state.json holds none of it): the message is stored
    // through the write appendMessage queues, with no state-file write on the main thread.
    appendMessage(userMessage);

    const Uuid requestID = Uuid::random();
    startThinking(requestID);
    runChatRequest(requestID, text, userMessage, brain, thinkingStop_->get_token()).detach();
}

void AppViewModel::startThinking(Uuid requestID) {
    isThinking_ = true;
    publish(ViewModelField::isThinking);
    setMood(PetMood::thinking);
    thinkingRequestID_ = requestID;
    // The previous request's stop is dropped, not used: its task ends on the id it no longer holds.
    thinkingStop_.emplace();
}

MainTask<void> AppViewModel::runChatRequest(Uuid requestID, std::string text, ChatMessage userMessage,
                                            std::shared_ptr<BrainServing> brain, std::stop_token stop) {
    const std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        std::optional<ScreenRuntimeState> screenRuntime;
        if (runtimeStateForChat) screenRuntime = co_await runtimeStateForChat();
        if (alive.expired()) co_return;
        if (stop.stop_requested()) throw ChatRequestCanceled();
        if (isCurrentRequest(requestID)) {
            const Date requestTime = collaborators_.chatNow();
            BrainRequest request;
            request.purpose = BrainPurpose::chat;
            request.userMessage = text;
            request.runtimeSnapshot = co_await runtimeSnapshot(screenRuntime, requestTime);
            if (alive.expired()) co_return;
            request.memoryEvidenceMessageIDs = {userMessage.id};
            // The state the model is shown, also the one the provenance is resolved against.
            BrainStateSnapshot prepared =
                std::make_shared<const TarvikState>(prepareChatStateForReasoning(request, requestTime));
            request.provenanceEntries = co_await resolvedProvenanceEntries(prepared);
            if (alive.expired()) co_return;

            std::shared_ptr<TarvikMemoryStoring> owner = collaborators_.memoryStore;
            TarvikMemoryStoring* store = owner.get();
            const std::string zone = chatTimeZone();
            const std::string* zoneName = &zone;
            if (store) {
                request.chatAccounts = co_await runBlocking(collaborators_.runner, main_, [store, requestTime, zoneName] {
                    return ChatAccounts().select(*store, requestTime, *zoneName);
                });
                if (alive.expired()) co_return;
            }
            const BrainResponse response =
                co_await reasonWithForegroundRetry(brain, std::move(request), std::move(prepared), requestTime, stop);
            if (alive.expired()) co_return;
            if (stop.stop_requested()) throw ChatRequestCanceled();
            if (isCurrentRequest(requestID)) {
                noteBackgroundReasoningSucceeded();
                AnswerApplication applied = applyChatAnswer(response, userMessage, requestTime);
                if (response.clearHistory) {
                    // Nothing is deleted on the model's word: the person confirms a preview.
                    std::optional<HistoryClearPreview> preview;
                    try {
                        preview = co_await historyClearPreview(response.clearHistory->range, collaborators_.chatNow());
                    } catch (...) {
                    }
                    if (alive.expired()) co_return;
                    if (preview) {
                        pendingHistoryClearConfirmation_ = PendingHistoryClearConfirmation{*preview};
                        applied.reply = historyClearConfirmationMessage(*preview);
                    } else {
                        pendingHistoryClearConfirmation_.reset();
                        applied.reply =
                            "I couldn't verify what that clear would affect, so I didn't prepare a deletion. Try again.";
                    }
                }
                // The reply tail: a request is current until finishThinking below.
                if (isCurrentRequest(requestID)) {
                    std::string reply = applied.reply;
                    if (text::trimmingWhiteSpaceAndNewlines(reply).empty()) {
                        if (applied.changes.empty()) throw CodexBrainError::missingResponse();
                        reply = "Done.";
                    }
                    const ChatMessage replyMessage{.id = Uuid::random(),
                                                   .role = MessageRole::companion,
                                                   .text = std::move(reply),
                                                   .createdAt = collaborators_.chatNow()};
                    appendMessage(replyMessage);
                    recordAppliedChanges(applied.changes, replyMessage);
                    setMood(response.mood.value_or(PetMood::content));
                    if (statusMessage_) setStatusMessage(std::nullopt);
                    persistWithoutWaiting();
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (failure) co_await handleChatFailure(requestID, failure, text);
    if (alive.expired()) co_return;
    finishThinking(requestID);
}

MainTask<BrainResponse> AppViewModel::reasonWithForegroundRetry(std::shared_ptr<BrainServing> brain, BrainRequest request,
                                                                BrainStateSnapshot state, Date now, std::stop_token stop) {
    // Owners stay in this frame; the workers get pointers to them.
    BrainServing* serving = brain.get();
    const BrainRequest* asked = &request;
    const BrainStateSnapshot* against = &state;
    const std::stop_token* stopping = &stop;
    const auto ask = [serving, asked, against, now, stopping] { return serving->reason(*asked, *against, now, *stopping); };
    const BlockingWorkRunner& runner = collaborators_.chatRunner ? collaborators_.chatRunner : collaborators_.runner;
    const auto seconds = [this] {
        if (collaborators_.monotonicClock) return collaborators_.monotonicClock->seconds();
        return SystemMonotonicClock().seconds();
    };

    const double start = seconds();
    std::exception_ptr first;
    try {
        co_return co_await runBlocking(runner, main_, ask);
    } catch (...) {
        first = std::current_exception();
    }
    if (!shouldRetryForegroundCodexFailure(first, seconds() - start)) std::rethrow_exception(first);
    if (const CodexBrainError* codex = thrownAs<CodexBrainError>(first)) logCodexFailure(*codex, false);
    log(appSubsystem, logCategory, LogLevel::notice,
        "Quick foreground Codex request failure; retrying once after a bounded delay for error type {}",
        {thrownTypeName(first)});
    // The wait is the view model's timer, on the boot-time clock; a cancel ends it at once.
    const bool waited = co_await sleepOnMain(*collaborators_.timer, main_, foregroundRetryDelaySeconds, stop);
    if (!waited || stop.stop_requested()) throw ChatRequestCanceled();
    co_return co_await runBlocking(runner, main_, ask);
}

MainTask<void> AppViewModel::handleChatFailure(Uuid requestID, std::exception_ptr error, std::string text) {
    const std::weak_ptr<bool> alive = alive_;
    if (isCancellation(error)) {
        finishCanceledThinkingIfNeeded(requestID);
        co_return;
    }
    if (const OpenRouterError* openRouter = thrownAs<OpenRouterError>(error)) handleKeyRuntimeError(*openRouter);
    if (const AnthropicError* anthropic = thrownAs<AnthropicError>(error)) handleAnthropicRuntimeError(*anthropic);
    const CodexBrainError* codex = thrownAs<CodexBrainError>(error);
    if (codex && (codex->kind() == CodexBrainError::Case::executableNotFound ||
                  codex->kind() == CodexBrainError::Case::commandFailed)) {
        co_await recoverCodexAfterBackgroundFailure(error, collaborators_.chatNow());
        if (alive.expired()) co_return;
    } else if (codex) {
        logCodexFailure(*codex, false);
        noteCodexCallOutcome(error);
    }
    // A request that stopped being current meanwhile says nothing.
    if (!isCurrentRequest(requestID)) co_return;
    // What the status line already explains is not repeated in the conversation.
    if (codex && !isChatAvailable_ && actionableCodexMessage(codexHealth_)) co_return;
    if (isKeyProblemShownInStatus(error)) co_return;
    appendChatFailure(error, text);
}

void AppViewModel::appendChatFailure(const std::exception_ptr& error, const std::string& text) {
    const ChatMessage note{.id = Uuid::random(),
                           .role = MessageRole::system,
                           .text = chatFailureMessage(error),
                           .createdAt = systemNow()};
    appendMessage(note);
    failedChatRequest_ = FailedChatRequest{.messageID = note.id, .text = text};
    publish(ViewModelField::failedChatRequest);
    if (statusMessage_) setStatusMessage(std::nullopt);
    setMood(PetMood::antsy);
    persistWithoutWaiting();
}

void AppViewModel::finishThinking(const Uuid& requestID) {
    if (!isCurrentRequest(requestID)) return;
    thinkingRequestID_.reset();
    thinkingStop_.reset();
    isThinking_ = false;
    publish(ViewModelField::isThinking);
}

void AppViewModel::finishCanceledThinkingIfNeeded(const Uuid& requestID) {
    if (!isCurrentRequest(requestID)) return;
    appendChatLine(MessageRole::system, std::string(canceledNote), systemNow());
    setMood(PetMood::content);
    persistWithoutWaiting();
}

void AppViewModel::cancelThinking() {
    assertOnMain();
    if (!isThinking_) return;
    if (thinkingStop_) thinkingStop_->request_stop();
    thinkingStop_.reset();
    thinkingRequestID_.reset();
    if (brain_) brain_->cancelCurrent();
    isThinking_ = false;
    publish(ViewModelField::isThinking);
    setMood(PetMood::content);
    appendChatLine(MessageRole::system, std::string(canceledNote), systemNow());
    persistWithoutWaiting();
}

bool AppViewModel::canRetry(const ChatMessage& message) const {
    assertOnMain();
    return failedChatRequest_ && failedChatRequest_->messageID == message.id;
}

void AppViewModel::retryFailedChatRequest() {
    assertOnMain();
    if (!failedChatRequest_) return;
    const std::string text = failedChatRequest_->text;
    failedChatRequest_.reset();
    publish(ViewModelField::failedChatRequest);
    send(text);
}

void AppViewModel::markUnansweredChatQuestion() {
    assertOnMain();
    if (state_.conversation.empty() || state_.conversation.back().role != MessageRole::user || isThinking_) return;
    const ChatMessage& question = state_.conversation.back();
    const ChatMessage note{.id = Uuid::random(),
                           .role = MessageRole::system,
                           .text = std::string(unansweredNote),
                           .createdAt = std::max(collaborators_.chatNow(), question.createdAt)};
    failedChatRequest_ = FailedChatRequest{.messageID = note.id, .text = question.text};
    appendMessage(note);
    publish(ViewModelField::failedChatRequest);
}

TarvikState AppViewModel::prepareChatStateForReasoning(const BrainRequest& request, Date now) {
    const std::vector<MemoryRecord> relevant =
        MemoryIndex::relevant(request.userMessage.value_or(""), state_.memories, relevantMemoryLimit, now);
    if (relevant.empty()) return state_;
    std::set<Uuid> read;
    for (const MemoryRecord& memory : relevant) read.insert(memory.id);
    for (MemoryRecord& memory : state_.memories) {
        if (read.contains(memory.id)) memory.lastAccessedAt = now;
    }
    publish(ViewModelField::state);
    // The facts live in the database only; their write is all the save there is to make.
    enqueueMemoryWrite({"memories", [memories = state_.memories](TarvikMemoryStoring& store) {
                            store.replaceMemories(memories);
                        }});
    return state_;
}

MainTask<CompanionRuntimeSnapshot> AppViewModel::runtimeSnapshot(std::optional<ScreenRuntimeState> screenRuntime,
                                                                 Date capturedAt) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    bool granted = false;
    if (collaborators_.hasAccessibilityAccess) {
        // The task's own copy: the check may outlive the view model.
        const std::function<bool()> check = collaborators_.hasAccessibilityAccess;
        const std::function<bool()>* asking = &check;
        granted = co_await runBlocking(collaborators_.runner, main_, [asking] { return (*asking)(); });
    }
    if (alive.expired()) throw Error("The view model is gone");
    const TarvikPreferences& preferences = state_.preferences;
    RuntimeSnapshotInputs inputs;
    inputs.capturedAt = capturedAt;
    inputs.permissionGranted = granted;
    inputs.screenReadingHold = screenReadingHold();
    inputs.observationPausedUntil = preferences.observationPausedUntil;
    inputs.publishedAvailability = availabilityOf(observationStatus_);
    if (const auto* own = std::get_if<ObservationStatus::OwnWindow>(&observationStatus_.value)) {
        inputs.publishedOtherAppRead = own->lastOtherAppRead;
    }
    inputs.assistantSourceRawValue = preferences.assistantSourceRawValue;
    inputs.assistantHealth = assistantHealthOf(codexHealth_);
    inputs.showsSaveError = persistenceErrorMessage_.has_value();
    inputs.showsHotKeyError = hotKeyErrorMessage_.has_value();
    inputs.automaticBackup = automaticBackupStatus_;
    inputs.loginItem = companionLoginItemStatus(loginItemStatus_);
    inputs.inputActivity = inputActivityStatus_;
    inputs.settingsSummary = companionSettingsSummary(state_, loginItemStatus_ == LoginItemStatus::enabled);
    inputs.accountsWrittenThrough = state_.accountedWindowEnd;
    if (accountBackfillProgress) inputs.accountBackfill = accountBackfillProgress();
    co_return CompanionRuntimeSnapshots::make(inputs, screenRuntime ? &*screenRuntime : nullptr);
}

MainTask<std::vector<ResolvedProvenanceEntry>> AppViewModel::resolvedProvenanceEntries(BrainStateSnapshot state) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> owner = collaborators_.memoryStore;
    TarvikMemoryStoring* store = owner.get();
    const TarvikState* resolved = state.get();
    std::vector<ResolvedProvenanceEntry> entries;
    std::exception_ptr failure;
    // Reading thousands of cited captures and cutting their excerpts is the worker's: the main
    // thread only hands the state over and takes the entries back.
    try {
        entries = co_await runBlocking(collaborators_.runner, main_, [store, resolved] {
            const std::vector<std::string> ids = ObservationProvenanceManager{}.allSourceObservationIDs(*resolved);
            std::vector<Observation> observations;
            if (store && !ids.empty()) observations = store->observationsWithIDs(ids);
            return ObservationProvenanceManager{}.resolvedEntries(*resolved, observations);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return std::vector<ResolvedProvenanceEntry>{};
    if (failure) {
        const std::exception* thrown = thrownAs<std::exception>(failure);
        log(appSubsystem, logCategory, LogLevel::notice, "Could not resolve observation provenance for chat: {}",
            {thrown ? std::string(thrown->what()) : thrownTypeName(failure)});
        co_return std::vector<ResolvedProvenanceEntry>{};
    }
    co_return entries;
}

bool AppViewModel::answerPendingQuestion(const std::string& text) {
    const std::string normalized = ObservationText::normalize(text);
    if (pendingSourcelessThreadChoice_) {
        if (isOneOf(normalized, {"stop", "stop tracking"})) {
            const std::vector<std::string> titles = pendingSourcelessThreadChoice_->threadTitles;
            appendChatLine(MessageRole::user, text, systemNow());
            stopTrackingSourcelessHistoryThreads(systemNow());
            appendChatLine(MessageRole::companion, stoppedSourcelessThreadsMessage(titles), systemNow());
            persistWithoutWaiting();
            return true;
        }
        const bool keep = isOneOf(normalized, {"keep", "keep tracking"});
        if (keep) appendChatLine(MessageRole::user, text, systemNow());
        pendingSourcelessThreadChoice_.reset();
        sourcelessHistoryThreadTitles_.clear();
        publish(ViewModelField::sourcelessHistoryThreadTitles);
        if (keep) {
            appendChatLine(MessageRole::companion, "Okay \u2014 I'll keep tracking them without stored sources.",
                           systemNow());
            persistWithoutWaiting();
            return true;
        }
    }
    if (pendingHistoryClearConfirmation_) {
        const HistoryClearPreview preview = pendingHistoryClearConfirmation_->preview;
        pendingHistoryClearConfirmation_.reset();
        if (isOneOf(normalized, {"yes", "yes please"})) {
            if (preview.through.addingSeconds(clearConfirmationSeconds) >= collaborators_.chatNow()) {
                confirmHistoryClear(preview, text);
                return true;
            }
            appendChatLine(MessageRole::user, text, systemNow());
            appendChatLine(MessageRole::companion,
                           "That deletion preview expired, so I didn't clear anything. Ask me again to prepare a "
                           "fresh one.",
                           systemNow());
            persistWithoutWaiting();
            return true;
        }
        if (isOneOf(normalized, {"no", "no thanks", "cancel"})) {
            appendChatLine(MessageRole::user, text, systemNow());
            appendChatLine(MessageRole::companion, "Okay, I didn't clear any history.", systemNow());
            persistWithoutWaiting();
            return true;
        }
    }
    return false;
}

void AppViewModel::confirmHistoryClear(HistoryClearPreview preview, const std::string& userText) {
    appendChatLine(MessageRole::user, userText, collaborators_.chatNow());
    persistWithoutWaiting();
    const Uuid requestID = Uuid::random();
    startThinking(requestID);
    [](AppViewModel* model, std::weak_ptr<bool> alive, Uuid id, HistoryClearPreview cleared,
       std::stop_token stop) -> MainTask<void> {
        std::optional<HistoryClearResult> result;
        std::exception_ptr failure;
        try {
            result = co_await model->performHistoryClear(cleared);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired()) co_return;
        if (!failure && stop.stop_requested()) failure = std::make_exception_ptr(ChatRequestCanceled());
        if (failure) {
            if (isCancellation(failure)) {
                model->finishCanceledThinkingIfNeeded(id);
            } else if (model->isCurrentRequest(id)) {
                model->appendChatLine(MessageRole::system, "Tarvik couldn't clear recent history. Try again.", systemNow());
                model->setMood(PetMood::antsy);
                model->persistWithoutWaiting();
            }
        } else if (model->isCurrentRequest(id)) {
            model->appendChatLine(MessageRole::companion,
                                  historyClearResultMessage(*result, cleared.range) +
                                      sourcelessThreadsFollowUp(cleared.sourcelessThreadTitles),
                                  model->collaborators_.chatNow());
            model->setMood(PetMood::content);
            model->persistWithoutWaiting();
        }
        model->finishThinking(id);
    }(this, alive_, requestID, std::move(preview), thinkingStop_->get_token())
                                                       .detach();
}

}  // namespace tarvik
