#pragma once

// The global shortcut Super+Shift+P: its registration, the sentence that tells the person why it
// does not work, and the retry budget spent on activation and wake. The desktop's side (the X
// server's key grab) sits behind HotKeyPlatform, so the rules here are tested with a fake. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// The two steps of making the shortcut work on a desktop. Each answers 0 on success, else the
// desktop's error code, which is only logged.
class HotKeyPlatform {
public:
    struct Status {
        int code = 0;
        // The session gives no program a global key (Wayland): retries cannot help.
        bool unsupportedSession = false;
        bool succeeded() const { return code == 0 && !unsupportedSession; }
    };
    virtual ~HotKeyPlatform() = default;
    // Gets ready to hear presses (on X11: the connection and the key's code).
    virtual Status installHandler() = 0;
    // Takes the key combination for this application; refused when another program holds it.
    virtual Status registerHotKey() = 0;
};

class GlobalHotKeyManager {
public:
    static constexpr std::string_view handlerFailedSentence = "Super+Shift+P couldn't be set up.";
    static constexpr std::string_view registrationFailedSentence =
        "Super+Shift+P is unavailable because another app may be using it.";
    static constexpr std::string_view unsupportedSessionSentence = "Super+Shift+P is not available in this session.";

    explicit GlobalHotKeyManager(std::shared_ptr<HotKeyPlatform> platform);

    // Installs the handler when it is missing, then registers the key when it is not yet
    // registered. Answers the person-facing sentence of the failure, or none when the shortcut
    // works. Serves the first registration and every retry.
    std::optional<std::string> retryRegistration();
    const std::optional<std::string>& registrationError() const { return registrationError_; }
    bool isRegistered() const { return handlerInstalled_ && hotKeyRegistered_; }

private:
    void installHandler();
    void registerHotKey();

    std::shared_ptr<HotKeyPlatform> platform_;
    bool handlerInstalled_ = false;
    bool hotKeyRegistered_ = false;
    std::optional<std::string> registrationError_;
};

// Retries on activation and wake while a failure is shown, at most five failed retries in a row.
class HotKeyRecoveryCoordinator {
public:
    using Attempt = std::function<std::optional<std::string>()>;
    explicit HotKeyRecoveryCoordinator(Attempt attempt, int maximumFailedRetries = 5)
        : maximumFailedRetries_(maximumFailedRetries), attempt_(std::move(attempt)) {}

    // The error to publish after a recovery event, given the one published now: a retry's answer
    // while the budget lasts, else the current error unchanged.
    std::optional<std::string> recover(std::optional<std::string> currentError);
    int failedRetryCount() const { return failedRetryCount_; }

private:
    int maximumFailedRetries_;
    Attempt attempt_;
    int failedRetryCount_ = 0;
};

}  // namespace tarvik
