#pragma once

// Opening the application when the person logs in: the login item's status and the small seam
// through which the view model reads and changes it (an XDG autostart entry on Linux).

#include "brain/runtime_snapshot.hpp"

namespace tarvik {

enum class LoginItemStatus {
    enabled,
    disabled,
    // Registered, but the person must still allow it (never the case with autostart entries).
    requiresApproval,
    // The application's own login item cannot be found.
    notFound,
    // The status cannot be read.
    unavailable,
};

// The same case under the runtime snapshot's name.
CompanionLoginItemStatus companionLoginItemStatus(LoginItemStatus status);

class LoginItemManaging {
public:
    virtual ~LoginItemManaging() = default;
    // Read at every call: the person may change it outside the application.
    virtual LoginItemStatus status() const = 0;
    // True registers the application to open at login, false unregisters it; no test of the
    // current status first. Throws an Error whose text says what failed.
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace tarvik
