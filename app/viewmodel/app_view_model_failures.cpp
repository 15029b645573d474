// What failures of running model calls do to the assistant's health: key and model problems
// shown at once, the back-off before the next background pass, the Codex recovery log, and the
// capture loop's discovery retry while no brain is installed.

#include <algorithm>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";
constexpr std::string_view keyRejectedLine = "The key does not work.";
constexpr std::string_view noCreditLine = "The key has no credit left. Tarvik has stopped thinking.";

}  // namespace

bool AppViewModel::handleKeyRuntimeError(const OpenRouterError& error) {
    assertOnMain();
    if (savedSource() != AssistantSource::key) return true;
    switch (error.kind()) {
        case OpenRouterError::Case::serviceUnreachable: return false;
        case OpenRouterError::Case::keyRejected:
            setLastReadKeyStatus(OpenRouterKeyStatus::rejected());
            setBrain(nullptr);
            setCodexHealth(CodexHealthState::KeyRejected{});
            setStatusMessage(std::string(keyRejectedLine));
            scheduleDiscoveryRetry(collaborators_.currentTime());
            return true;
        case OpenRouterError::Case::noCredit:
            setLastReadKeyStatus(std::nullopt);
            setBrain(nullptr);
            setCodexHealth(CodexHealthState::KeyNoCredit{});
            setStatusMessage(std::string(noCreditLine));
            scheduleDiscoveryRetry(collaborators_.currentTime());
            return true;
        case OpenRouterError::Case::modelBlocked:
        case OpenRouterError::Case::modelRemoved: {
            // Nothing is retried: the person has to change the model or the key's rules.
            const OpenRouterModelProblem problem = error.kind() == OpenRouterError::Case::modelBlocked
                                                       ? OpenRouterModelProblem::blocked(savedModel())
                                                       : OpenRouterModelProblem::removed(savedModel());
            setBrain(nullptr);
            setCodexHealth(CodexHealthState::ModelUnavailable{problem});
            setStatusMessage(problem.line());
            shownModelProblemMessage_ = problem.line();
            return true;
        }
    }
    return false;
}

bool AppViewModel::handleAnthropicRuntimeError(const AnthropicError& error) {
    assertOnMain();
    if (error.kind() == AnthropicError::Case::requestTooLarge) {
        log(appSubsystem, logCategory, LogLevel::error,
            "Haiku request of about {} tokens exceeded the {} token limit and was not sent",
            {error.estimatedTokens(), error.limit()});
        return false;
    }
    if (savedSource() != AssistantSource::anthropic) return true;
    switch (error.kind()) {
        case AnthropicError::Case::keyRejected:
            setBrain(nullptr);
            setCodexHealth(CodexHealthState::KeyRejected{});
            setStatusMessage(std::string(keyRejectedLine));
            scheduleDiscoveryRetry(collaborators_.currentTime());
            return true;
        case AnthropicError::Case::noCredit:
            setBrain(nullptr);
            setCodexHealth(CodexHealthState::KeyNoCredit{});
            setStatusMessage(std::string(noCreditLine));
            scheduleDiscoveryRetry(collaborators_.currentTime());
            return true;
        default: return false;
    }
}

void AppViewModel::noteBackgroundReasoningFailed(Date now, std::optional<double> retryAfter) {
    assertOnMain();
    const int64_t failures = ++backgroundCodexFailureCount_;
    const double wait = std::max(codexDiscoveryRetryDelay(std::min<int64_t>(failures, 6) - 1), retryAfter.value_or(0));
    backgroundReasoningRetryAt_ = Date{now.secondsSince1970 + wait};
    if (failures >= 6 && brain_ && codexHealth_.is<CodexHealthState::Ready>()) {
        setCodexHealth(CodexHealthState::Recovering{});
    }
}

void AppViewModel::logCodexFailure(const CodexBrainError& error, bool sustained) {
    const int64_t count = backgroundCodexFailureCount_;
    const LogLevel level = sustained ? LogLevel::error : LogLevel::notice;
    switch (error.kind()) {
        case CodexBrainError::Case::commandFailed:
            log(appSubsystem, logCategory, LogLevel::error, "Codex command failed with exit status {}: {}",
                {error.exitCode(), Private{error.text()}});
            break;
        case CodexBrainError::Case::launchFailed:
            if (sustained) {
                log(appSubsystem, logCategory, level, "Codex launch failed in {} consecutive background requests: {}",
                    {count, Private{error.text()}});
            } else {
                log(appSubsystem, logCategory, level, "Codex launch failed: {}", {Private{error.text()}});
            }
            break;
        case CodexBrainError::Case::invalidResponse:
            if (sustained) {
                log(appSubsystem, logCategory, level,
                    "Codex response decoding failed in {} consecutive background requests: {}",
                    {count, Private{error.text()}});
            } else {
                log(appSubsystem, logCategory, level, "Codex response decoding failed: {}", {Private{error.text()}});
            }
            break;
        case CodexBrainError::Case::promptTooLarge:
            log(appSubsystem, logCategory, LogLevel::error,
                "Codex prompt of {} bytes exceeded the {} byte limit and was not sent", {error.bytes(), error.limit()});
            break;
        case CodexBrainError::Case::timedOut:
            if (sustained) {
                log(appSubsystem, logCategory, level, "Codex background requests have timed out {} consecutive times",
                    {count});
            } else {
                log(appSubsystem, logCategory, level, "Codex background request timed out; retrying on the next poll");
            }
            break;
        case CodexBrainError::Case::missingResponse:
            if (sustained) {
                log(appSubsystem, logCategory, level,
                    "Codex completed without a response file in {} consecutive background requests", {count});
            } else {
                log(appSubsystem, logCategory, level, "Codex completed without a response file");
            }
            break;
        case CodexBrainError::Case::executableNotFound:
        case CodexBrainError::Case::canceled: break;
    }
}

MainTask<bool> AppViewModel::recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date now) {
    assertOnMain();
    if (const OpenRouterError* openRouter = thrownAs<OpenRouterError>(error)) {
        if (!handleKeyRuntimeError(*openRouter)) noteBackgroundReasoningFailed(now, openRouter->retryAfter());
        co_return true;
    }
    if (const AnthropicError* anthropic = thrownAs<AnthropicError>(error)) {
        if (!handleAnthropicRuntimeError(*anthropic)) noteBackgroundReasoningFailed(now, anthropic->retryAfter());
        co_return true;
    }
    const CodexBrainError* codex = thrownAs<CodexBrainError>(error);
    if (!codex) co_return false;
    if (codex->kind() == CodexBrainError::Case::canceled) co_return true;
    noteCodexCallOutcome(error);
    noteBackgroundReasoningFailed(now, std::nullopt);
    logCodexFailure(*codex, backgroundCodexFailureCount_ > 2);
    // The service named the cause: said as such, not rediscovered, since an API-key sign-in
    // passes every check of discovery and would read as ready again. A service out of reach is
    // counted, and its words shown beside the health: the tool is sound, and the count turns the
    // health to recovering in time.
    if (const std::optional<CodexServiceRefusal> refusal = codex->refusal()) {
        applyServiceRefusal(*refusal, now);
        co_return true;
    }
    const bool rediscovers = codex->kind() == CodexBrainError::Case::commandFailed ||
                             codex->kind() == CodexBrainError::Case::executableNotFound;
    if (!rediscovers || (nextFailureRediscoveryAt_ && now < *nextFailureRediscoveryAt_)) co_return true;

    nextFailureRediscoveryAt_ = Date{now.secondsSince1970 + codexDiscoveryRetryDelay(failureRediscoveryCount_)};
    ++failureRediscoveryCount_;
    log(appSubsystem, logCategory, LogLevel::notice,
        "Codex background request failed; attempting one rediscovery for error type {}",
        {codex->kind() == CodexBrainError::Case::commandFailed ? "CodexBrainError.commandFailed"
                                                               : "CodexBrainError.executableNotFound"});
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = brainDiscoveryGeneration_;
    const BrainDiscoveryResult result = co_await rediscoverBrain();
    if (alive.expired()) co_return true;
    if (brainDiscoveryGeneration_ == generation) applyCodexDiscovery(result, true);
    co_return true;
}

void AppViewModel::applyServiceRefusal(CodexServiceRefusal refusal, Date now) {
    switch (refusal) {
        case CodexServiceRefusal::signInRejected: applyCodexDiscovery(BrainDiscoveryResult::SignedOut{}, false); break;
        case CodexServiceRefusal::limitReached:
            applyCodexDiscovery(BrainDiscoveryResult::UsageLimited{std::nullopt}, false);
            scheduleDiscoveryRetry(now);
            break;
        case CodexServiceRefusal::unreachable: break;
    }
}

void AppViewModel::noteCodexCallOutcome(const std::exception_ptr& error) {
    if (!error) {
        setCodexCallTrouble(std::nullopt);
        return;
    }
    const CodexBrainError* codex = thrownAs<CodexBrainError>(error);
    // The key routes raise some of the same cases; their standing is the key's.
    if (!codex || savedSource() != AssistantSource::chatGPT) return;
    switch (codex->kind()) {
        case CodexBrainError::Case::timedOut:
            setCodexCallTrouble(CodexCallTrouble::timedOut(codex->timeLimit()));
            break;
        // The service answered, if not as asked.
        case CodexBrainError::Case::invalidResponse:
        case CodexBrainError::Case::missingResponse: setCodexCallTrouble(std::nullopt); break;
        case CodexBrainError::Case::commandFailed:
            // A failure of the tool's own that names no cause tells nothing of the service.
            if (!codex->refusal()) break;
            setCodexCallTrouble(*codex->refusal() == CodexServiceRefusal::unreachable
                                    ? std::optional(CodexCallTrouble::unreachable(callFailureReason(error)))
                                    : std::nullopt);
            break;
        default: break;
    }
}

void AppViewModel::scheduleReachCheck() {
    assertOnMain();
    if (reachCheckTimer_ || !collaborators_.timer) return;
    const std::weak_ptr<bool> alive = alive_;
    MainExecutor* main = &main_;
    reachCheckTimer_ = collaborators_.timer->schedule(collaborators_.reachCheckInterval, [this, alive, main] {
        main->post([this, alive] {
            if (alive.expired()) return;
            reachCheckTimer_.reset();
            checkAssistantReach().detach();
        });
    });
}

MainTask<void> AppViewModel::checkAssistantReach() {
    assertOnMain();
    if (!codexCallTrouble_ || checksReach_ || savedSource() != AssistantSource::chatGPT) co_return;
    // Only the Codex tool's calls are kept as trouble; its brain is the service itself.
    std::shared_ptr<CodexBrain> brain = std::dynamic_pointer_cast<CodexBrain>(brain_);
    if (!brain) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = brainDiscoveryGeneration_;
    checksReach_ = true;
    CodexBrain* asked = brain.get();
    std::exception_ptr failure;
    try {
        co_await runBlocking(collaborators_.runner, main_, [asked] { asked->checkModel(); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    checksReach_ = false;
    // A source, key or brain changed meanwhile: the answer was about another assistant.
    if (generation != brainDiscoveryGeneration_ || brain_ != brain) co_return;
    const CodexBrainError* codex = thrownAs<CodexBrainError>(failure);
    log(appSubsystem, logCategory, LogLevel::notice, "Assistant reach check ended in {}",
        {failure ? thrownTypeName(failure) : std::string("an answer")});
    noteCodexCallOutcome(failure);
    if (codex && codex->refusal() && *codex->refusal() != CodexServiceRefusal::unreachable) {
        applyServiceRefusal(*codex->refusal(), collaborators_.currentTime());
    }
    if (codexCallTrouble_) scheduleReachCheck();
}

void AppViewModel::noteBackgroundReasoningSucceeded() {
    assertOnMain();
    noteCodexCallOutcome(nullptr);
    nextFailureRediscoveryAt_.reset();
    backgroundReasoningRetryAt_.reset();
    failureRediscoveryCount_ = 0;
    backgroundCodexFailureCount_ = 0;
    if (!brain_) return;
    if (!codexHealth_.is<CodexHealthState::Ready>()) setCodexHealth(CodexHealthState::Ready{});
    if (!isChatAvailable_) {
        isChatAvailable_ = true;
        publish(ViewModelField::isChatAvailable);
    }
    clearActionableCodexStatus();
}

MainTask<void> AppViewModel::retryCodexDiscovery(Date now, std::function<Date()> currentTime) {
    assertOnMain();
    if (brain_ || codexHealth_.is<CodexHealthState::ModelUnavailable>()) co_return;
    const bool waitsForService =
        codexHealth_.is<CodexHealthState::Recovering>() || codexHealth_.is<CodexHealthState::UsageLimited>();
    if (!waitsForService && savedSource() == AssistantSource::chatGPT) co_return;
    if (!nextCodexDiscoveryRetryAt_) {
        scheduleDiscoveryRetry(now);
        co_return;
    }
    if (now < *nextCodexDiscoveryRetryAt_) co_return;

    const AssistantSource source = savedSource();
    const std::optional<BrainDiscoveryResult> result = co_await rediscoverForCurrentSetting();
    if (!result) co_return;
    applyCodexDiscovery(*result, false);
    const bool keySource = source != AssistantSource::chatGPT;
    if (result->is<BrainDiscoveryResult::TransientFailure>() || codexHealth_.is<CodexHealthState::UsageLimited>() ||
        (keySource && !codexHealth_.is<CodexHealthState::Ready>())) {
        scheduleDiscoveryRetry(currentTime ? currentTime() : collaborators_.currentTime());
    }
}

// A background failure outside the model requests the recovery takes, shown to the person.
void AppViewModel::showBackgroundError(const std::exception_ptr& error) {
    assertOnMain();
    if (const OpenRouterError* openRouter = thrownAs<OpenRouterError>(error)) {
        handleKeyRuntimeError(*openRouter);
        return;
    }
    if (const AnthropicError* anthropic = thrownAs<AnthropicError>(error)) {
        handleAnthropicRuntimeError(*anthropic);
        return;
    }
    if (const CodexBrainError* codex = thrownAs<CodexBrainError>(error)) {
        if (codex->kind() == CodexBrainError::Case::executableNotFound) {
            setBrain(nullptr);
            if (codexHealth_.is<CodexHealthState::SignedOut>()) {
                setStatusMessage(*actionableCodexMessage(CodexHealthState::SignedOut{}));
            } else {
                setCodexHealth(CodexHealthState::NotInstalled{});
                setStatusMessage(*actionableCodexMessage(CodexHealthState::NotInstalled{}));
            }
        } else if (codex->kind() != CodexBrainError::Case::canceled) {
            logCodexFailure(*codex, false);
        }
        return;
    }
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& other) {
        setStatusMessage(std::string(other.what()));
    } catch (...) {
        setStatusMessage("Tarvik couldn't finish its background work. Try again.");
    }
}

}  // namespace tarvik
