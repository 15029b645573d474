#pragma once

// The Linux answers to the questions the screen observer asks before and after every read:
// accessibility is on (the accessibility bus is there and org.a11y.Status.IsEnabled holds), secure
// entry (the focused element is a password field), the screen lock (logind's LockedHint of this
// session, else the screen saver), and the frontmost and running applications (the X server's
// active window where a window manager sets it, else the accessible application whose window is
// active).

#include <gio/gio.h>

#include <optional>
#include <string>

#include "capture/capture_providers.hpp"

namespace tarvik {

class LinuxAccessibilityPermission final : public AccessibilityPermissionProviding {
public:
    bool hasAccessibilityAccess() override;
    // Switches accessibility on for the desktop (IsEnabled), then asks again.
    bool requestAccessibilityAccess() override;
};

class LinuxSecureInputDetector final : public SecureInputDetecting {
public:
    bool isSecureInputActive() override;
};

class LinuxScreenLockState final : public ScreenLockStateProviding {
public:
    std::optional<bool> currentLockState() override;
};

class LinuxFrontmostApplicationProvider final : public FrontmostApplicationProviding {
public:
    FrontmostApplicationContext frontmostApplication() override;
};

class LinuxRunningApplicationsProvider final : public RunningApplicationsProviding {
public:
    std::vector<FrontmostApplicationContext> runningApplications() override;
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
