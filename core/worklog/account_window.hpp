#pragma once

// The input of one ten-minute account: every capture of the window as one keyed block (the
// first capture of a screen in full, later ones as line changes or a one-line note), bounded
// to 65536 UTF-8 bytes, with the ids behind the keys and the links the window's captures show.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/observation.hpp"
#include "foundation/date.hpp"
#include "model/tarvik_preferences.hpp"
#include "worklog/account_window_input.hpp"

namespace tarvik::AccountWindow {

// Characters (grapheme clusters) of a capture's page text and of its window controls shown.
inline constexpr size_t fullCaptureCharacterLimit = 6000;
inline constexpr size_t controlsCharacterLimit = 1000;

// The input of the window [from, until) from its candidate captures (any order; others are
// ignored) and the earlier captures its screens are compared with (only those before `from`
// count), with times shown in `timeZone`. Captures of an excluded application appear nowhere.
// Nothing when no capture of the window remains. Pure; never fails.
std::optional<AccountWindowInput> assemble(const std::vector<Observation>& observations, Date from, Date until,
                                           const std::vector<Observation>& earlier, std::string_view timeZone,
                                           const std::vector<BlockedApplication>& excluding);

// The capture's screen key: its application and its cleaned window title.
std::string contextKey(const Observation& observation);

struct PageAndControls {
    std::string page{};
    std::string controls{};

    bool operator==(const PageAndControls&) const = default;
};

// The capture's text split into the page and the window controls around it, by the character
// spans of its capture context; the whole text is the page without spans. A line made only of
// controls leaves no empty page line behind.
PageAndControls pageAndControls(const Observation& observation);

// Whether a line shows only a counter, a timer, a percentage or a spinner, whose change alone
// says nothing about the work.
bool isCounterLine(std::string_view line);

}  // namespace tarvik::AccountWindow
