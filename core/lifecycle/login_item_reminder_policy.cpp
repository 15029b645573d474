#include "lifecycle/login_item_reminder_policy.hpp"

#include <cstdlib>

#include "foundation/calendar.hpp"
#include "foundation/files.hpp"
#include "foundation/text.hpp"

namespace tarvik {

std::optional<LoginItemReminderMoment> LoginItemReminderPolicy::moment(const Input& input, std::string_view timeZone) {
    using S = CompanionLoginItemStatus;
    if (input.loginItem == S::enabled || input.loginItem == S::unavailable) return std::nullopt;
    if (input.setupFinishedAt && calendar::isSameDay(*input.setupFinishedAt, input.now, timeZone)) return std::nullopt;
    const auto quiet = [&](const std::optional<Date>& since) {
        return since && input.now.secondsSince1970 < since->secondsSince1970 + gap;
    };
    if (quiet(input.reminder.turnedOffAt) || quiet(input.reminder.lastShownAt)) return std::nullopt;
    if (input.reminder.shownCount >= limit) return std::nullopt;
    if (input.newLoginSessionLaunchAt && calendar::isSameDay(*input.newLoginSessionLaunchAt, input.now, timeZone)) {
        return LoginItemReminderMoment::newLoginSession;
    }
    if (input.realRowCount >= rowThreshold) return LoginItemReminderMoment::listFilled;
    return std::nullopt;
}

LoginItemReminderState LoginItemReminderPolicy::observing(LoginItemReminderState reminder, bool enabled, Date at) {
    if (reminder.lastKnownEnabled == true && !enabled) {
        reminder.turnedOffAt = at;
        reminder.shownCount = 0;
    }
    reminder.lastKnownEnabled = enabled;
    return reminder;
}

LoginItemReminderState LoginItemReminderPolicy::showing(LoginItemReminderState reminder, Date at) {
    reminder.lastShownAt = at;
    reminder.shownCount += 1;
    return reminder;
}

std::optional<std::string> LoginSession::identifier(std::optional<std::string> sessionID,
                                                    std::optional<std::string> bootID) {
    if (!sessionID || sessionID->empty()) return std::nullopt;
    return "session-" + (bootID && !bootID->empty() ? *bootID : std::string("unknown-boot")) + "-" + *sessionID;
}

std::optional<std::string> LoginSession::currentID() {
    const char* session = std::getenv("XDG_SESSION_ID");
    std::optional<std::string> boot;
    try {
        if (const std::optional<std::string> read = readFileIfExists("/proc/sys/kernel/random/boot_id")) {
            boot = text::trimmingWhiteSpaceAndNewlines(*read);
        }
    } catch (const FileError&) {
        boot.reset();
    }
    return identifier(session ? std::optional<std::string>(session) : std::nullopt, boot);
}

bool LoginSession::isNew(const std::optional<std::string>& currentID, const std::optional<std::string>& lastID) {
    return currentID && lastID && *currentID != *lastID;
}

}  // namespace tarvik
