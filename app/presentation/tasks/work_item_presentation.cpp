#include "presentation/tasks/work_item_presentation.hpp"

#include <unicode/reldatefmt.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/calendar.hpp"
#include "presentation/tasks/dates.hpp"

namespace tarvik::WorkItemPresentation {
namespace {

bool newerRowFirst(const RowRef& a, const RowRef& b) {
    if (a->lastObservedAt != b->lastObservedAt) return a->lastObservedAt > b->lastObservedAt;
    return a->id < b->id;
}

// The locale's formatter, reused by the calling thread: making one loads the locale's data, far
// dearer than the phrase. None when the locale has no data for it.
const icu::RelativeDateTimeFormatter* threadFormatter(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>, std::less<>> formatters;
    // By the locale's resolved name: the system's is the one at the time of the call.
    const icu::Locale named = icuLocale(locale);
    const std::string_view name = named.getName();
    if (auto found = formatters.find(name); found != formatters.end()) return found->second.get();
    // A person's locales are few; past this the table simply starts over.
    if (formatters.size() >= 16) formatters.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::RelativeDateTimeFormatter>(named, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) made.reset();
    return formatters.emplace(std::string(name), std::move(made)).first->second.get();
}

}  // namespace

std::vector<RowRef> historyThreads(const TarvikState& state) {
    std::vector<RowRef> rows;
    for (const PendingThread& row : state.pendingThreads) {
        if (!row.isOpen()) rows.push_back(RowRef::borrowing(row));
    }
    std::stable_sort(rows.begin(), rows.end(), newerRowFirst);
    return rows;
}

std::vector<Track> historyTracks(const TarvikState& state) {
    std::vector<Track> tracks;
    for (const Track& track : state.tracks) {
        if (track.status != TrackStatus::completed || !track.completedAt) continue;
        Track shown = track;
        shown.title = state.workstreamMap.displayTitle(track);
        tracks.push_back(std::move(shown));
    }
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
        if (*a.completedAt != *b.completedAt) return *a.completedAt > *b.completedAt;
        return a.id < b.id;
    });
    return tracks;
}

std::vector<WorkHistoryGroup> historyGroups(const TarvikState& state, std::string_view timeZone) {
    const std::string zone = resolvedTimeZone(timeZone);
    // Keyed by the day's start; the map's reverse order is the newest day first.
    std::map<Date, WorkHistoryGroup> days;
    DayStarts starts(zone);
    for (RowRef& row : historyThreads(state)) {
        const Date day = starts.of(row->lastObservedAt);
        WorkHistoryGroup& group = days[day];
        group.day = day;
        group.threads.push_back(std::move(row));
    }
    for (Track& track : historyTracks(state)) {
        const Date day = starts.of(*track.completedAt);
        WorkHistoryGroup& group = days[day];
        group.day = day;
        group.tracks.push_back(std::move(track));
    }
    std::vector<WorkHistoryGroup> groups;
    groups.reserve(days.size());
    for (auto it = days.rbegin(); it != days.rend(); ++it) groups.push_back(std::move(it->second));
    return groups;
}

std::vector<EvidenceFact> evidenceFacts(const PendingThread& row, Date now, std::string_view timeZone,
                                        std::string_view locale) {
    std::vector<EvidenceFact> facts;
    const bool typed = row.isTypedTask();
    if (typed && !row.personEntry->lastSeenAt) {
        facts.push_back({"Added", stamped(*row.personEntry->addedAt, now, timeZone, locale)});
        return facts;
    }
    if (row.sourceApp && !row.sourceApp->empty()) facts.push_back({"Seen in", *row.sourceApp});
    if (typed) {
        facts.push_back({"Checked", stamped(*row.personEntry->lastSeenAt, now, timeZone, locale)});
        return facts;
    }
    facts.push_back({"Noticed", stamped(row.detectedAt, now, timeZone, locale)});
    facts.push_back({"Checked", stamped(row.lastObservedAt, now, timeZone, locale)});
    return facts;
}

std::string stamped(Date date, Date now, std::string_view timeZone, std::string_view locale) {
    return relativePhrase(date, now, locale) + " \u00B7 " +
           calendar::formatMediumDateShortTime(date, resolvedTimeZone(timeZone), locale);
}

std::string relativePhrase(Date date, Date now, std::string_view locale) {
    // The largest whole unit of the distance, as a person would say it.
    const double seconds = date.secondsSince(now);
    const double distance = std::fabs(seconds);
    const double sign = seconds < 0 ? -1 : 1;
    struct Unit {
        double length;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH}, {7 * 86400.0, UDAT_REL_UNIT_WEEK},
        {86400.0, UDAT_REL_UNIT_DAY},        {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
    };
    double count = std::trunc(distance);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit& candidate : units) {
        if (distance >= candidate.length) {
            count = std::trunc(distance / candidate.length);
            unit = candidate.unit;
            break;
        }
    }
    const icu::RelativeDateTimeFormatter* formatter = threadFormatter(locale);
    std::string out;
    if (!formatter) return out;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    formatter->format(sign * count, unit, text, status);
    if (U_FAILURE(status)) return out;
    return text.toUTF8String(out);
}

}  // namespace tarvik::WorkItemPresentation
