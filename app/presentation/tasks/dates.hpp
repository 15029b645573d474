#pragma once

// Small locale and calendar helpers the task list's wording shares.

#include <unicode/locid.h>

#include <string>
#include <string_view>

#include "foundation/date.hpp"

namespace tarvik {

// `timeZone`, or the system's zone when it is empty.
std::string resolvedTimeZone(std::string_view timeZone);
// The ICU locale named `locale`, or the person's locale when it is empty.
icu::Locale icuLocale(std::string_view locale);

// Start of the local day of many dates in a row; consecutive dates of one day cost one lookup.
class DayStarts {
public:
    explicit DayStarts(std::string timeZone) : timeZone_(std::move(timeZone)) {}
    Date of(Date date);

private:
    std::string timeZone_;
    Date start_{};
    Date next_{};
    bool known_ = false;
};

// Orders two texts as a person of the current locale would, ignoring letter case: negative
// when `a` goes first, 0 when they compare equal.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace tarvik
