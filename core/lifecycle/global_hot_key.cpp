#include "global_hot_key.hpp"

#include "foundation/log.hpp"

namespace tarvik {

namespace {
constexpr std::string_view recoveryCategory = "CompanionRecovery";
}  // namespace

GlobalHotKeyManager::GlobalHotKeyManager(std::shared_ptr<HotKeyPlatform> platform) : platform_(std::move(platform)) {}

std::optional<std::string> GlobalHotKeyManager::retryRegistration() {
    registrationError_.reset();
    if (!handlerInstalled_) {
        installHandler();
        // The key is not taken without a handler to hear it.
        if (!handlerInstalled_) return registrationError_;
    }
    if (hotKeyRegistered_) return std::nullopt;
    registerHotKey();
    return registrationError_;
}

void GlobalHotKeyManager::installHandler() {
    const HotKeyPlatform::Status status = platform_->installHandler();
    handlerInstalled_ = status.succeeded();
    if (handlerInstalled_) return;
    if (status.unsupportedSession) {
        log(appSubsystem, recoveryCategory, LogLevel::error, "Global hotkey unavailable: the session grabs no keys for programs");
        registrationError_ = std::string(unsupportedSessionSentence);
        return;
    }
    log(appSubsystem, recoveryCategory, LogLevel::error, "Global hotkey handler installation failed with status {}",
        {status.code});
    registrationError_ = std::string(handlerFailedSentence);
}

void GlobalHotKeyManager::registerHotKey() {
    const HotKeyPlatform::Status status = platform_->registerHotKey();
    hotKeyRegistered_ = status.succeeded();
    if (hotKeyRegistered_) return;
    log(appSubsystem, recoveryCategory, LogLevel::error, "Global hotkey registration failed with status {}", {status.code});
    registrationError_ = std::string(registrationFailedSentence);
}

std::optional<std::string> HotKeyRecoveryCoordinator::recover(std::optional<std::string> currentError) {
    if (!currentError || failedRetryCount_ >= maximumFailedRetries_) return currentError;
    std::optional<std::string> error = attempt_ ? attempt_() : currentError;
    failedRetryCount_ = error ? failedRetryCount_ + 1 : 0;
    return error;
}

}  // namespace tarvik
