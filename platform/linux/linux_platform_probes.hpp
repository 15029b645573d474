#pragma once

// The Linux answers to the questions the screen observer asks before and after every read:
// accessibility is on (the accessibility bus is there and org.a11y.Status.IsEnabled holds), secure
// entry (the focused element is a password field), the screen lock (logind's LockedHint of this
// session, else the screen saver), and the frontmost and running applications (the X server's
// active window where a window manager sets it, else the accessible application whose window is
// active).

#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "capture/capture_providers.hpp"

namespace tarvik {

class AtspiTreeClient;

// The probes given one of these share what they asked of the accessibility bus while they are
// asked one after another on a thread, as the gates before a read are and those after it: the
// application list, the front window and its state are then asked once among them instead of by
// each. Every round of gates starts with the screen lock, and the lock probe starts the sharing
// afresh, so one round never sees another's answers, even when a poll follows the last at once.
// Nothing is shared across a read either (any client `AtspiTreeClient::factory` makes ends the
// sharing), so a gate after a read sees the desktop as it is after it, nor for longer than
// `sharingLimit`. Probes without one ask afresh every time.
class LinuxProbeClients {
public:
    static constexpr std::chrono::milliseconds sharingLimit{1000};

    // The client this thread's probes share now, or a new one that they share from now on.
    std::shared_ptr<AtspiTreeClient> client();
    // This thread's next probe asks afresh.
    void startAfresh();

private:
    struct Shared {
        std::shared_ptr<AtspiTreeClient> client;
        std::chrono::steady_clock::time_point madeAt;
        uint64_t readsStarted = 0;
    };
    std::mutex mutex_;
    std::map<std::thread::id, Shared> byThread_;
};

class LinuxAccessibilityPermission final : public AccessibilityPermissionProviding {
public:
    bool hasAccessibilityAccess() override;
    // Switches accessibility on for the desktop (IsEnabled), then asks again.
    bool requestAccessibilityAccess() override;
};

class LinuxSecureInputDetector final : public SecureInputDetecting {
public:
    explicit LinuxSecureInputDetector(std::shared_ptr<LinuxProbeClients> shared = nullptr) : shared_(std::move(shared)) {}
    bool isSecureInputActive() override;

private:
    std::shared_ptr<LinuxProbeClients> shared_;
};

class LinuxScreenLockState final : public ScreenLockStateProviding {
public:
    explicit LinuxScreenLockState(std::shared_ptr<LinuxProbeClients> shared = nullptr) : shared_(std::move(shared)) {}
    // Starts the shared probes' sharing afresh on this thread: the capture asks it first in every
    // round of gates.
    std::optional<bool> currentLockState() override;

private:
    std::shared_ptr<LinuxProbeClients> shared_;
};

class LinuxFrontmostApplicationProvider final : public FrontmostApplicationProviding {
public:
    explicit LinuxFrontmostApplicationProvider(std::shared_ptr<LinuxProbeClients> shared = nullptr)
        : shared_(std::move(shared)) {}
    FrontmostApplicationContext frontmostApplication() override;

private:
    std::shared_ptr<LinuxProbeClients> shared_;
};

class LinuxRunningApplicationsProvider final : public RunningApplicationsProviding {
public:
    explicit LinuxRunningApplicationsProvider(std::shared_ptr<LinuxProbeClients> shared = nullptr)
        : shared_(std::move(shared)) {}
    std::vector<FrontmostApplicationContext> runningApplications() override;

private:
    std::shared_ptr<LinuxProbeClients> shared_;
};

// The object path of this process's login session on logind's bus, else of the session logind
// picks for the user; absent when logind does not answer.
std::optional<std::string> loginSessionPath(GDBusConnection* system);

// An application as the probes describe it: its accessible name, its desktop-entry id (else its
// window class, else its executable's name) and its start time.
FrontmostApplicationContext linuxApplicationContext(int32_t processIdentifier, const std::string& accessibleName);

// Whether the process is this one. It is never asked over the accessibility bus: its main thread
// answers, and that thread may be waiting for the one asking (a quit joins the capture's threads),
// which would then wait out the call's time-out.
bool isOwnProcess(int32_t processIdentifier);

}  // namespace tarvik
