#pragma once

// The rows of the chat column's conversation: the transcript's dividers and messages with what
// hangs under each message (its chips, "Undo" while the undo is its own, "Try again" under the
// failed request's message, the time under the last message of a run). The times written under
// messages are kept while the message is shown.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/chat_message.hpp"
#include "presentation/chat/transcript_layout.hpp"

namespace tarvik {

class AppViewModel;
struct AppliedChangeChip;

enum class ChatRowKind { dayDivider, unreadDivider, message };

struct ChatTranscriptRow {
    // The transcript item's id: "day-…", "unread-divider" or the message's upper-case id.
    std::string id{};
    ChatRowKind kind = ChatRowKind::message;
    std::string dayLabel{};
    MessageRole role = MessageRole::user;
    std::string text{};
    bool isFirstInRun = false;
    bool isLastInRun = false;
    // Empty unless the row is the last of its run.
    std::string time{};
    std::vector<std::string> chips{};
    bool hasUndo = false;
    bool canRetry = false;

    const std::string& key() const { return id; }
    bool operator==(const ChatTranscriptRow& other) const;
};

// What an update of the rows changed, for a keyed list to apply without walking every row: the
// rows before `from` stay, but for those in `changed` (by index), and `rows` replaces every row
// from `from` on. `from` is 0 when every row was made anew.
struct ChatTranscriptChange {
    size_t from = 0;
    std::vector<ChatTranscriptRow> rows{};
    std::vector<std::pair<size_t, ChatTranscriptRow>> changed{};
};

class ChatTranscriptRows {
public:
    struct Inputs {
        std::vector<TranscriptItem> items{};
        std::map<Uuid, std::vector<std::string>> chips{};
        std::optional<Uuid> undoMessageID{};
        std::optional<Uuid> failedMessageID{};
        std::string timeZone{};
        std::string locale{};
    };

    // What `update` reads: the conversation and what hangs under its messages. The locale is
    // that of the day labels and the times (the system's when empty).
    struct Conversation {
        const std::vector<ChatMessage>& messages;
        std::optional<Uuid> firstUnreadID{};
        Date now{};
        const std::map<Uuid, std::vector<AppliedChangeChip>>& chips;
        std::optional<Uuid> undoMessageID{};
        std::optional<Uuid> failedMessageID{};
        std::string timeZone{};
        std::string locale{};
    };

    // Every row, made anew.
    std::vector<ChatTranscriptRow> rows(const Inputs& inputs);

    // The change from the rows of the last update to those of `conversation`. Applied to the
    // last update's rows as a keyed list holds them (a repeated key keeps its first row), it
    // gives that list the rows `rows` makes of the same inputs. A conversation that only grew
    // at its end costs what its new messages cost; chips, Undo and Try again that moved cost
    // their rows; anything else makes every row anew.
    ChatTranscriptChange update(const Conversation& conversation);
    // Over the view model's conversation, chips, undo and failed request. Main thread only.
    ChatTranscriptChange update(const AppViewModel& model, const std::string& locale = {});
    // Forgets the last update's rows (the list was given other rows), so the next update makes
    // every row anew.
    void forget();

private:
    struct Written {
        double at = 0;
        std::string time;
    };
    using Chips = std::map<Uuid, std::vector<std::string>>;
    const std::string& time(const std::string& messageID, Date at, const std::string& timeZone, const std::string& locale);
    ChatTranscriptRow row(const TranscriptItem& item, const Chips& chips, const std::optional<Uuid>& undoMessageID,
                          const std::optional<Uuid>& failedMessageID, const std::string& timeZone, const std::string& locale);
    // Takes the chips' summaries into `chips_`, adding the ids of messages whose chips changed.
    void takeChips(const std::map<Uuid, std::vector<AppliedChangeChip>>& chips, std::unordered_set<Uuid>& changed);
    // Drops kept times of messages not in `shown`, once they could outnumber them.
    template <class Shown>
    void prune(const Shown& shown, size_t rowCount);

    // Times by message id, for the zone and locale they were written in.
    std::unordered_map<std::string, Written> times_;
    std::string timesZone_;
    std::string timesLocale_;

    // What the last update showed.
    IncrementalTranscriptLayout layout_;
    Chips chips_;
    std::optional<Uuid> undoMessageID_;
    std::optional<Uuid> failedMessageID_;
    std::string timeZone_;
    std::string locale_;
    // Its row ids in order and as a set. While no id repeats (`aligned_`), the rows' indexes
    // are the keyed list's, and an update may keep the rows before the first that changed.
    std::vector<std::string> ids_;
    std::unordered_set<std::string> shownIDs_;
    bool aligned_ = false;
};

}  // namespace tarvik
