#pragma once

// What the state remembers about the open-at-login reminder card: past showings, the last
// known open-at-login setting and the login session of the last launch.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace tarvik {

struct LoginItemReminderState {
    std::optional<Date> lastShownAt{};
    // Showings since the setting was last turned off.
    int64_t shownCount = 0;
    std::optional<bool> lastKnownEnabled{};
    // When open at login was last seen to go from on to off.
    std::optional<Date> turnedOffAt{};
    std::optional<std::string> lastLoginSessionID{};

    // Every key is optional ("shownCount" reads as 0); a value of the wrong type fails the record.
    static LoginItemReminderState decode(const JsonReader& reader);
    // "shownCount" always, the other keys only when set.
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const LoginItemReminderState&) const = default;
};

}  // namespace tarvik
