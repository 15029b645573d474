#pragma once

// Onboarding's first look around the model call: which open windows are offered (each saying
// something beyond its own names, within a shared text budget), and what an answer is worth.

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "brain/first_result.hpp"
#include "capture/background_observation_batch.hpp"
#include "foundation/json.hpp"

namespace tarvik {

// The first row the setup page shows.
struct FirstResult {
    std::string title{};
    std::string appName{};
    std::optional<std::string> bundleIdentifier{};
    bool operator==(const FirstResult&) const = default;
};

// Why a first look shows no row.
enum class FirstResultQuietReason {
    screenLocked,
    readFailed,
    nothingReadable,
    codexNotReady,
    callTimedOut,
    callFailed,
    noWindowPicked,
    unsentWindow,
    titleRejected,
};
TARVIK_ENUM_NAMES(FirstResultQuietReason, {FirstResultQuietReason::screenLocked, "screenLocked"},
                  {FirstResultQuietReason::readFailed, "readFailed"},
                  {FirstResultQuietReason::nothingReadable, "nothingReadable"},
                  {FirstResultQuietReason::codexNotReady, "codexNotReady"},
                  {FirstResultQuietReason::callTimedOut, "callTimedOut"},
                  {FirstResultQuietReason::callFailed, "callFailed"},
                  {FirstResultQuietReason::noWindowPicked, "noWindowPicked"},
                  {FirstResultQuietReason::unsentWindow, "unsentWindow"},
                  {FirstResultQuietReason::titleRejected, "titleRejected"});

namespace FirstLook {

// The bytes of window text one request carries at most.
inline constexpr size_t textBudget = 65'536;

// The desktops' settings applications, whose windows show how the computer is set up rather than
// the person's work: the macOS one, then the Linux desktops' own by their desktop-entry ids and
// window classes.
const std::vector<std::string>& settingsApplications();

// The windows in order, without those of an excluded application (identifiers compared
// ignoring case) and those whose text has no
// line beyond their window and application names; numbered from 1 and cut to the budget.
FirstResultRequest prepared(const std::vector<BackgroundWindowSnapshot>& windows,
                            const std::set<std::string, std::less<>>& excludingBundleIdentifiers);

// The row an answer proposes, or why it proposes none.
std::variant<FirstResult, FirstResultQuietReason> checked(const FirstResultResponse& response,
                                                          const FirstResultRequest& request);

}  // namespace FirstLook

}  // namespace tarvik
