#pragma once

// What the desktop tells about the person's session and applications: another application came
// to the front or one ended, the machine woke, the login session was switched away from and back,
// the workspace or the displays changed, the screen locked or unlocked. The screen observation
// lifecycle, the lifecycle source and the focused-window source all listen to one center. On
// Linux it is fed by logind, the X server's root window and the accessibility registry.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "capture/frontmost_application_context.hpp"

namespace tarvik {

enum class WorkspaceNotification {
    // Carries the application now in front, when known.
    applicationActivated,
    applicationTerminated,
    didWake,
    sessionResignedActive,
    sessionBecameActive,
    activeSpaceChanged,
    screenParametersChanged,
    screenLocked,
    screenUnlocked,
};

// A listener's hold on a center; ending it (or destroying it) stops the calls. A call already
// under way may still finish, so listeners refer to their owner weakly.
class WorkspaceObservation {
public:
    WorkspaceObservation() = default;
    explicit WorkspaceObservation(std::function<void()> remove) : remove_(std::move(remove)) {}
    WorkspaceObservation(WorkspaceObservation&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    WorkspaceObservation& operator=(WorkspaceObservation&& other) noexcept;
    ~WorkspaceObservation() { end(); }
    WorkspaceObservation(const WorkspaceObservation&) = delete;
    WorkspaceObservation& operator=(const WorkspaceObservation&) = delete;

    void end();
    bool isActive() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

class WorkspaceNotificationCenter {
public:
    using Observer =
        std::function<void(WorkspaceNotification notification, const std::optional<FrontmostApplicationContext>& application)>;

    virtual ~WorkspaceNotificationCenter() = default;

    // Calls `observer` with every notification from now on, one at a time in the order the desktop
    // told them, on a thread of the center's own, until the observation ends. The observer must
    // return quickly: it hands its work on.
    virtual WorkspaceObservation observe(Observer observer) = 0;
    // The application in front now; absent when the desktop does not tell.
    virtual std::optional<FrontmostApplicationContext> frontmostApplication() = 0;
};

// The listeners of a center: registration and delivery, safe from any thread. Delivery happens
// outside the lock, so a listener may end its own observation from inside the call.
class WorkspaceObservers {
public:
    WorkspaceObservers() = default;
    WorkspaceObservers(const WorkspaceObservers&) = delete;
    WorkspaceObservers& operator=(const WorkspaceObservers&) = delete;

    WorkspaceObservation add(WorkspaceNotificationCenter::Observer observer);
    void notify(WorkspaceNotification notification, const std::optional<FrontmostApplicationContext>& application) const;
    size_t count() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::map<uint64_t, std::shared_ptr<WorkspaceNotificationCenter::Observer>> observers;
        uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tarvik
