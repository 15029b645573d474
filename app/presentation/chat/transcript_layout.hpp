#pragma once

// What the chat column draws in place of the stored conversation: a divider before the first
// message of each day, an unread divider before the first message the person has not seen, and
// one row per message that knows whether it opens and whether it closes a run of messages from
// the same sender.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/calendar.hpp"
#include "model/chat_message.hpp"

namespace tarvik {

class AppViewModel;

struct TranscriptMessageRow {
    ChatMessage message{};
    bool isFirstInRun = false;
    bool isLastInRun = false;
    bool operator==(const TranscriptMessageRow&) const = default;
};

struct TranscriptDayDivider {
    std::string label{};
    // The day as "yyyy-mm-dd" in the time zone in use.
    std::string dayKey{};
    bool operator==(const TranscriptDayDivider&) const = default;
};

struct TranscriptUnreadDivider {
    bool operator==(const TranscriptUnreadDivider&) const = default;
};

struct TranscriptItem {
    using DayDivider = TranscriptDayDivider;
    using UnreadDivider = TranscriptUnreadDivider;
    std::variant<DayDivider, TranscriptMessageRow, UnreadDivider> value{};

    // "day-" and the day key, the message's upper-case id, or "unread-divider".
    std::string id() const;
    bool operator==(const TranscriptItem&) const = default;
};

namespace TranscriptLayout {

// A gap longer than this between two messages of one sender starts a new run.
inline constexpr double runGapBreak = 300;

// The items of `messages` in the order given (never sorted). Days are those of `timeZone`
// (an Olson identifier); labels are written for `locale` (the system's when empty).
std::vector<TranscriptItem> items(const std::vector<ChatMessage>& messages, const std::optional<Uuid>& firstUnreadID,
                                  Date now, const std::string& timeZone, const std::string& locale = {});

// "Today", "Yesterday", else the abbreviated month and the day, with the year when it is not
// the year of `now`.
std::string dayLabel(Date date, Date now, const std::string& timeZone, const std::string& locale = {});

// The chat column's items over the view model's conversation and unread anchor, laid out anew
// on every call. Main thread only.
std::vector<TranscriptItem> items(const AppViewModel& model);

}  // namespace TranscriptLayout

// A transcript kept from one layout to the next. When the only change since the last layout is
// messages added at the end (a message sent, a reply come), only they and the message before
// them (whose run may now go on) are laid out, so an arriving message costs what it costs
// whatever the conversation's length. Anything else (an earlier message changed, messages
// paged in before, another unread anchor, zone or locale, or a new day for the labels) is laid
// out anew. Either way `items()` are those `TranscriptLayout::items` makes of the same inputs.
class IncrementalTranscriptLayout {
public:
    // Lays out `messages` and answers the index of the first item that may differ from the last
    // layout's: the items before it are unchanged in value and place (0 when laid out anew,
    // `items().size()` when nothing changed).
    size_t layOut(const std::vector<ChatMessage>& messages, const std::optional<Uuid>& firstUnreadID, Date now,
                  const std::string& timeZone, const std::string& locale = {});
    // Over the view model's conversation and unread anchor. Main thread only.
    size_t layOut(const AppViewModel& model);

    const std::vector<TranscriptItem>& items() const { return items_; }

private:
    bool onlyAppended(const std::vector<ChatMessage>& messages, const std::optional<Uuid>& firstUnreadID,
                      const calendar::LocalFields& today, const std::string& timeZone, const std::string& locale) const;

    std::vector<TranscriptItem> items_;
    // Per laid-out message: its local day, and the index of its row among the items.
    std::vector<calendar::LocalFields> days_;
    std::vector<size_t> rowItems_;
    // What the labels and dividers were laid out for.
    std::optional<Uuid> firstUnreadID_;
    calendar::LocalFields today_{};
    std::string timeZone_;
    std::string locale_;
};

}  // namespace tarvik
