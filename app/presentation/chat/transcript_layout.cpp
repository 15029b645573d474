#include "presentation/chat/transcript_layout.hpp"

#include <cstdio>

#include "foundation/calendar.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

std::string TranscriptItem::id() const {
    if (const auto* day = std::get_if<DayDivider>(&value)) return "day-" + day->dayKey;
    if (const auto* row = std::get_if<TranscriptMessageRow>(&value)) return row->message.id.text();
    return "unread-divider";
}

namespace TranscriptLayout {
namespace {

std::string dayKey(const calendar::LocalFields& local) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year, local.month, local.day);
    return text;
}

bool sameDay(const calendar::LocalFields& a, const calendar::LocalFields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Whether `later` keeps the run of `earlier`: same sender, same day, and no gap over the
// limit (a negative gap, from messages out of order, does not break it).
bool continuesRun(const ChatMessage& earlier, const ChatMessage& later, bool sameDay) {
    return earlier.role == later.role && sameDay &&
           !(later.createdAt.secondsSince1970 - earlier.createdAt.secondsSince1970 > runGapBreak);
}

}  // namespace

std::vector<TranscriptItem> items(const std::vector<ChatMessage>& messages, const std::optional<Uuid>& firstUnreadID,
                                  Date now, const std::string& timeZone, const std::string& locale) {
    // Each message's local day, read once: the calendar is the costly part of the layout.
    std::vector<calendar::LocalFields> days;
    days.reserve(messages.size());
    for (const ChatMessage& message : messages) days.push_back(calendar::fields(message.createdAt, timeZone));
    std::vector<TranscriptItem> out;
    out.reserve(messages.size() + messages.size() / 4 + 2);
    for (size_t i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages[i];
        const ChatMessage* previous = i > 0 ? &messages[i - 1] : nullptr;
        const ChatMessage* next = i + 1 < messages.size() ? &messages[i + 1] : nullptr;
        const bool unread = firstUnreadID && message.id == *firstUnreadID;
        const bool dayWithPrevious = previous && sameDay(days[i - 1], days[i]);
        if (!dayWithPrevious) {
            out.push_back({TranscriptItem::DayDivider{dayLabel(message.createdAt, now, timeZone, locale), dayKey(days[i])}});
        }
        if (unread) out.push_back({TranscriptItem::UnreadDivider{}});
        const bool first = !previous || unread || !continuesRun(*previous, message, dayWithPrevious);
        const bool nextUnread = next && firstUnreadID && next->id == *firstUnreadID;
        const bool last = !next || nextUnread || !continuesRun(message, *next, sameDay(days[i], days[i + 1]));
        out.push_back({TranscriptMessageRow{message, first, last}});
    }
    return out;
}

std::string dayLabel(Date date, Date now, const std::string& timeZone, const std::string& locale) {
    if (calendar::isSameDay(date, now, timeZone)) return "Today";
    if (calendar::isSameDay(date, calendar::addingDays(now, -1, timeZone), timeZone)) return "Yesterday";
    const bool sameYear = calendar::fields(date, timeZone).year == calendar::fields(now, timeZone).year;
    return calendar::formatSkeleton(date, sameYear ? u"MMMd" : u"yMMMd", timeZone, locale);
}

std::vector<TranscriptItem> items(const AppViewModel& model) {
    return items(model.state().conversation, model.unreadDividerAnchorID(), model.currentTime(), model.timeZone());
}

}  // namespace TranscriptLayout
}  // namespace tarvik
