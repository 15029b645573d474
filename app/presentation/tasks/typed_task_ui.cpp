#include "presentation/tasks/typed_task_ui.hpp"

#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "presentation/tasks/dates.hpp"

namespace tarvik::TypedTaskUI {

Date date(const PendingThread& row) {
    if (!row.isTypedTask()) return row.lastObservedAt;
    const PersonTaskEntry& entry = *row.personEntry;
    if (entry.lastSeenAt) return *entry.lastSeenAt;
    if (entry.addedAt) return *entry.addedAt;
    return row.detectedAt;
}

std::string ageTooltip(const PendingThread& row, std::string_view timeZone, std::string_view locale) {
    const std::string zone = resolvedTimeZone(timeZone);
    if (row.isTypedTask() && !row.personEntry->lastSeenAt) {
        return "Added " + calendar::formatSkeleton(date(row), u"jmm", zone, locale);
    }
    return calendar::formatMediumDateShortTime(date(row), zone, locale);
}

std::string preview(const PendingThread& row, Date now) {
    if (!text::trimmingWhiteSpaceAndNewlines(row.context).empty()) return row.summaryText(now);
    if (row.workPresentation && !row.workPresentation->summary.empty()) return row.summaryText(now);
    if (row.personEntry && row.personEntry->description) {
        return text::lines(*row.personEntry->description).front();
    }
    return "";
}

}  // namespace tarvik::TypedTaskUI
