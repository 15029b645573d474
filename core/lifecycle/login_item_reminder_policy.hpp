#pragma once

// When the task list reminds the person to let the application open at login, and how a
// launch's login session is told apart from the last one. Pure: the caller passes the moment
// and the time zone of the calendar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brain/runtime_snapshot.hpp"
#include "foundation/date.hpp"
#include "lifecycle/login_item_reminder_state.hpp"

namespace tarvik {

enum class LoginItemReminderMoment {
    // The real task list holds 5 or more open rows.
    listFilled,
    // Opened by hand today in a login session other than the last one recorded.
    newLoginSession,
};

// The reminder card the task list shows.
struct LoginItemReminderCard {
    LoginItemReminderMoment moment = LoginItemReminderMoment::listFilled;
    Date shownAt{};
    bool operator==(const LoginItemReminderCard&) const = default;
};

namespace LoginItemReminderPolicy {

inline constexpr int64_t rowThreshold = 5;
inline constexpr double gap = 604'800;
inline constexpr int64_t limit = 3;

struct Input {
    Date now{};
    CompanionLoginItemStatus loginItem = CompanionLoginItemStatus::disabled;
    // Open rows of the real list (0 while the sample list is shown).
    int64_t realRowCount = 0;
    std::optional<Date> newLoginSessionLaunchAt{};
    std::optional<Date> setupFinishedAt{};
    LoginItemReminderState reminder{};
    bool operator==(const Input&) const = default;
};

// The card due now, or none: never while open at login is on or unknown, on the day setup
// finished, within 7 days of turning it off or of the last showing, or after 3 showings.
std::optional<LoginItemReminderMoment> moment(const Input& input, std::string_view timeZone);

// The record after reading open at login as `enabled` at `at`: going from on to off starts a
// new quiet time and count.
LoginItemReminderState observing(LoginItemReminderState reminder, bool enabled, Date at);
// The record after a showing at `at`.
LoginItemReminderState showing(LoginItemReminderState reminder, Date at);

}  // namespace LoginItemReminderPolicy

namespace LoginSession {

// The identifier of a login: the session id paired with the boot it belongs to (session ids
// start again after a reboot). None without a session id.
std::optional<std::string> identifier(std::optional<std::string> sessionID, std::optional<std::string> bootID);
// This process's login: XDG_SESSION_ID and the kernel's boot id.
std::optional<std::string> currentID();
// True only when both are known and differ.
bool isNew(const std::optional<std::string>& currentID, const std::optional<std::string>& lastID);

}  // namespace LoginSession

}  // namespace tarvik
