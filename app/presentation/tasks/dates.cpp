#include "presentation/tasks/dates.hpp"

#include <unicode/coll.h>

#include <memory>

#include "foundation/calendar.hpp"

namespace tarvik {

std::string resolvedTimeZone(std::string_view timeZone) {
    return timeZone.empty() ? calendar::currentTimeZone() : std::string(timeZone);
}

icu::Locale icuLocale(std::string_view locale) {
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
}

Date DayStarts::of(Date date) {
    if (known_ && date >= start_ && date < next_) return start_;
    start_ = calendar::startOfDay(date, timeZone_);
    next_ = calendar::addingDays(start_, 1, timeZone_);
    known_ = true;
    return start_;
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // Secondary strength tells accents apart but not letter case. One collator per thread:
    // making one loads the locale's rules.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale (LANG=C) orders every capital before every small letter, which no
        // person means: it falls back to the root order.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) made.reset();
        if (made) made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

}  // namespace tarvik
