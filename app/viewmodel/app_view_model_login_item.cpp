// Open at login: reading and changing the login item, remembering when it was on and turned
// off, noting each launch's login session, and the reminder card on the task list.

#include "foundation/calendar.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";

// Steps 2 and 3 of remembering a status read: on to off starts a new quiet time and count.
LoginItemReminderState observed(const LoginItemReminderState& reminder, LoginItemStatus status, Date now) {
    return LoginItemReminderPolicy::observing(reminder, status == LoginItemStatus::enabled, now);
}

}  // namespace

void AppViewModel::refreshLoginItemStatus() {
    assertOnMain();
    const LoginItemStatus status =
        collaborators_.loginItemManager ? collaborators_.loginItemManager->status() : LoginItemStatus::unavailable;
    if (status != loginItemStatus_) {
        loginItemStatus_ = status;
        publish(ViewModelField::loginItemStatus);
    }
    noteLoginItemStatusForReminders();
}

void AppViewModel::noteLoginItemStatusForReminders() {
    if (loginItemStatus_ == LoginItemStatus::unavailable) return;
    const LoginItemReminderState reminder = observed(state_.loginItemReminder, loginItemStatus_, maintenanceNow());
    if (reminder == state_.loginItemReminder) return;
    state_.loginItemReminder = reminder;
    publish(ViewModelField::state);
    persist();
}

void AppViewModel::noteLaunch(std::optional<std::string> loginSessionID, bool launchedAtLogin) {
    assertOnMain();
    const Date now = maintenanceNow();
    LoginItemReminderState reminder = state_.loginItemReminder;
    if (loginSessionID) {
        if (!launchedAtLogin && LoginSession::isNew(loginSessionID, reminder.lastLoginSessionID)) {
            newLoginSessionLaunchAt_ = now;
        }
        reminder.lastLoginSessionID = loginSessionID;
    }
    if (loginItemStatus_ != LoginItemStatus::unavailable) reminder = observed(reminder, loginItemStatus_, now);
    if (reminder == state_.loginItemReminder) return;
    state_.loginItemReminder = std::move(reminder);
    publish(ViewModelField::state);
    persist();
}

int64_t AppViewModel::realOpenRowCount() const {
    assertOnMain();
    if (SampleTasks::isShown(screenReadingHold(), state_.preferences)) return 0;
    int64_t count = 0;
    for (const PendingThread& row : state_.pendingThreads) {
        count += row.status == ThreadStatus::pending || row.status == ThreadStatus::postponed;
    }
    return count;
}

void AppViewModel::dismissLoginItemReminderCard() {
    assertOnMain();
    if (!loginItemReminderCard_) return;
    loginItemReminderCard_.reset();
    publish(ViewModelField::loginItemReminderCard);
}

void AppViewModel::refreshLoginItemReminder(bool windowOpened) {
    assertOnMain();
    const Date now = maintenanceNow();
    const std::string timeZone = collaborators_.timeZone.empty() ? calendar::currentTimeZone() : collaborators_.timeZone;
    if (loginItemReminderCard_) {
        if (!calendar::isSameDay(loginItemReminderCard_->shownAt, now, timeZone) ||
            (windowOpened && loginItemStatus_ == LoginItemStatus::enabled)) {
            loginItemReminderCard_.reset();
            publish(ViewModelField::loginItemReminderCard);
        }
        return;
    }
    if (!windowOpened) return;
    const std::optional<LoginItemReminderMoment> moment = LoginItemReminderPolicy::moment(
        {.now = now,
         .loginItem = companionLoginItemStatus(loginItemStatus_),
         .realRowCount = realOpenRowCount(),
         .newLoginSessionLaunchAt = newLoginSessionLaunchAt_,
         .setupFinishedAt = state_.preferences.firstRunGuideStartedAt,
         .reminder = state_.loginItemReminder},
        timeZone);
    if (!moment) return;
    loginItemReminderCard_ = LoginItemReminderCard{*moment, now};
    publish(ViewModelField::loginItemReminderCard);
    state_.loginItemReminder = LoginItemReminderPolicy::showing(state_.loginItemReminder, now);
    publish(ViewModelField::state);
    persist();
}

void AppViewModel::setLoginItemError(std::optional<std::string> message, std::optional<bool> failedTarget) {
    failedLoginItemTarget_ = failedTarget;
    loginItemErrorMessage_ = std::move(message);
    publish(ViewModelField::loginItemErrorMessage);
}

void AppViewModel::setLaunchAtLoginEnabled(bool enabled, bool surfacesFailureInSettings) {
    assertOnMain();
    refreshLoginItemStatus();
    const bool needed = enabled ? loginItemStatus_ != LoginItemStatus::enabled
                                : loginItemStatus_ == LoginItemStatus::enabled ||
                                      loginItemStatus_ == LoginItemStatus::requiresApproval;
    if (!needed) {
        setLoginItemError(std::nullopt, std::nullopt);
        return;
    }
    try {
        if (!collaborators_.loginItemManager) throw Error("No login item manager is set up");
        collaborators_.loginItemManager->setEnabled(enabled);
    } catch (const std::exception& error) {
        log(appSubsystem, logCategory, LogLevel::error, "Launch-at-login change failed: {}", {error.what()});
        if (surfacesFailureInSettings) {
            setLoginItemError("Tarvik couldn't change the Launch at login setting.", enabled);
        } else {
            setLoginItemError(std::nullopt, std::nullopt);
        }
        return;
    }
    refreshLoginItemStatus();
    setLoginItemError(std::nullopt, std::nullopt);
    // The desktop may settle the entry a moment later; read it once more after this turn.
    main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) refreshLoginItemStatus();
    });
}

void AppViewModel::reconcileLoginItemStatus() {
    assertOnMain();
    refreshLoginItemStatus();
    if (!failedLoginItemTarget_) return;
    const bool isEnabled = loginItemStatus_ == LoginItemStatus::enabled;
    if (isEnabled == *failedLoginItemTarget_) setLoginItemError(std::nullopt, std::nullopt);
}

}  // namespace tarvik
