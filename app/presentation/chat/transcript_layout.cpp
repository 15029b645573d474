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

// Places the items of one message at the end of a layout; shared by the whole and the
// incremental layout so that they cannot drift apart.
struct Placement {
    const std::vector<ChatMessage>& messages;
    const std::vector<calendar::LocalFields>& days;
    const std::optional<Uuid>& firstUnreadID;
    Date now;
    const std::string& timeZone;
    const std::string& locale;

    // The dividers before message `i` (unless `withDividers` is false: they are already
    // there) and its row.
    void place(size_t i, bool withDividers, std::vector<TranscriptItem>& out) const {
        const ChatMessage& message = messages[i];
        const ChatMessage* previous = i > 0 ? &messages[i - 1] : nullptr;
        const ChatMessage* next = i + 1 < messages.size() ? &messages[i + 1] : nullptr;
        const bool unread = firstUnreadID && message.id == *firstUnreadID;
        const bool dayWithPrevious = previous && sameDay(days[i - 1], days[i]);
        if (withDividers && !dayWithPrevious) {
            out.push_back({TranscriptItem::DayDivider{dayLabel(message.createdAt, now, timeZone, locale), dayKey(days[i])}});
        }
        if (withDividers && unread) out.push_back({TranscriptItem::UnreadDivider{}});
        const bool first = !previous || unread || !continuesRun(*previous, message, dayWithPrevious);
        const bool nextUnread = next && firstUnreadID && next->id == *firstUnreadID;
        const bool last = !next || nextUnread || !continuesRun(message, *next, sameDay(days[i], days[i + 1]));
        out.push_back({TranscriptMessageRow{message, first, last}});
    }
};

// Byte for byte, stricter than the messages' own comparison (which reads the text by
// canonical equivalence), so a message kept is exactly the one a new layout would copy.
bool sameMessage(const ChatMessage& a, const ChatMessage& b) {
    return a.id == b.id && a.role == b.role && a.createdAt == b.createdAt && a.text == b.text &&
           a.relatedThreadID == b.relatedThreadID && a.relatedThreadIDs == b.relatedThreadIDs;
}

}  // namespace

std::vector<TranscriptItem> items(const std::vector<ChatMessage>& messages, const std::optional<Uuid>& firstUnreadID,
                                  Date now, const std::string& timeZone, const std::string& locale) {
    // Each message's local day, read once: the calendar is the costly part of the layout.
    std::vector<calendar::LocalFields> days;
    days.reserve(messages.size());
    for (const ChatMessage& message : messages) days.push_back(calendar::fields(message.createdAt, timeZone));
    const Placement placement{messages, days, firstUnreadID, now, timeZone, locale};
    std::vector<TranscriptItem> out;
    out.reserve(messages.size() + messages.size() / 4 + 2);
    for (size_t i = 0; i < messages.size(); ++i) placement.place(i, true, out);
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

bool IncrementalTranscriptLayout::onlyAppended(const std::vector<ChatMessage>& messages,
                                               const std::optional<Uuid>& firstUnreadID, const calendar::LocalFields& today,
                                               const std::string& timeZone, const std::string& locale) const {
    if (rowItems_.empty() || messages.size() < rowItems_.size()) return false;
    // Labels depend on the day of `now` alone ("Today", "Yesterday", the year shown or not).
    if (firstUnreadID != firstUnreadID_ || timeZone != timeZone_ || locale != locale_ ||
        !TranscriptLayout::sameDay(today, today_)) {
        return false;
    }
    for (size_t i = 0; i < rowItems_.size(); ++i) {
        const auto& kept = std::get<TranscriptMessageRow>(items_[rowItems_[i]].value).message;
        if (!TranscriptLayout::sameMessage(kept, messages[i])) return false;
    }
    return true;
}

size_t IncrementalTranscriptLayout::layOut(const std::vector<ChatMessage>& messages,
                                           const std::optional<Uuid>& firstUnreadID, Date now,
                                           const std::string& timeZone, const std::string& locale) {
    const calendar::LocalFields today = calendar::fields(now, timeZone);
    const TranscriptLayout::Placement placement{messages, days_, firstUnreadID, now, timeZone, locale};
    const auto place = [&](size_t i, bool withDividers) {
        placement.place(i, withDividers, items_);
        rowItems_.push_back(items_.size() - 1);
    };
    if (onlyAppended(messages, firstUnreadID, today, timeZone, locale)) {
        const size_t laid = rowItems_.size();
        if (messages.size() == laid) return items_.size();
        for (size_t i = laid; i < messages.size(); ++i) days_.push_back(calendar::fields(messages[i].createdAt, timeZone));
        // The last kept message's row is the last item; it is placed again, without the
        // dividers before it, since whether it closes its run depends on the message after it.
        items_.pop_back();
        rowItems_.pop_back();
        const size_t from = items_.size();
        place(laid - 1, false);
        for (size_t i = laid; i < messages.size(); ++i) place(i, true);
        return from;
    }
    items_.clear();
    days_.clear();
    rowItems_.clear();
    days_.reserve(messages.size());
    for (const ChatMessage& message : messages) days_.push_back(calendar::fields(message.createdAt, timeZone));
    items_.reserve(messages.size() + messages.size() / 4 + 2);
    rowItems_.reserve(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) place(i, true);
    firstUnreadID_ = firstUnreadID;
    today_ = today;
    timeZone_ = timeZone;
    locale_ = locale;
    return 0;
}

size_t IncrementalTranscriptLayout::layOut(const AppViewModel& model) {
    return layOut(model.state().conversation, model.unreadDividerAnchorID(), model.currentTime(), model.timeZone());
}

}  // namespace tarvik
