#pragma once

// The date and time forms every prompt writes, in one time zone (the machine's by default).

#include <memory>
#include <string>

#include "foundation/date.hpp"

namespace tarvik {

class PromptDates {
public:
    // An unknown zone identifier reads as UTC.
    explicit PromptDates(std::string timeZone);

    const std::string& timeZone() const { return timeZone_; }

    // "2027-03-05T14:07:09.123+0100": milliseconds (the fraction below a millisecond dropped)
    // and the zone's offset at that moment without a separator.
    std::string dateFormat(Date date) const;
    void appendDateFormat(std::string& out, Date date) const;
    // "Friday, 5 March 2027".
    std::string windowDay(Date date) const;
    // "09:10".
    std::string windowMoment(Date date) const;
    // "09:20 CET": the clock time and the zone's short name at that moment.
    std::string windowClock(Date date) const;

private:
    struct Zone;
    std::string timeZone_;
    std::shared_ptr<const Zone> zone_;
};

}  // namespace tarvik
