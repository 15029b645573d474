#pragma once

// The input of a four-hour, day or week account: the span's child accounts, each under a dated
// head line, bounded like a window's input by leaving out the earliest children first, with the
// children's links merged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "model/account.hpp"
#include "worklog/account_window_input.hpp"

namespace tarvik::AccountRollup {

inline constexpr size_t maximumLinks = 60;

// window for four hours, four hours for a day, a day for a week; none for a window.
std::optional<AccountTier> childTier(AccountTier tier);
// "Window", "Four hours", "One day", "One week".
std::string_view spanName(AccountTier tier);

// The input of the tier's span [from, until) from the candidate accounts (any order, any tier;
// only the child tier's accounts starting in the span count), times shown in `timeZone`.
// Nothing for the window tier or when no child account lies in the span. Pure; never fails.
std::optional<AccountWindowInput> assemble(AccountTier tier, const std::vector<Account>& children, Date from,
                                           Date until, std::string_view timeZone);

}  // namespace tarvik::AccountRollup
