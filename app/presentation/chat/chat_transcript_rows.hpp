#pragma once

// The rows of the chat column's conversation: the transcript's dividers and messages with what
// hangs under each message (its chips, "Undo" while the undo is its own, "Try again" under the
// failed request's message, the time under the last message of a run) and each reply's
// Markdown blocks. A reply's blocks are parsed when first drawn, not for every row, and kept
// while the message is shown; so are the times written under messages.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/chat_message.hpp"
#include "presentation/chat/reply_markdown.hpp"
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

    std::vector<ChatTranscriptRow> rows(const Inputs& inputs);
    // Over the view model's transcript, chips, undo and failed request. Main thread only.
    std::vector<ChatTranscriptRow> rows(const AppViewModel& model, const std::string& locale = {});

    // A row's Markdown blocks, parsed on first use; none for the person's messages and the
    // dividers, whose text is drawn as typed.
    std::shared_ptr<const std::vector<MarkdownBlock>> blocks(const ChatTranscriptRow& row);

private:
    struct Parsed {
        std::string text;
        std::shared_ptr<const std::vector<MarkdownBlock>> blocks;
    };
    struct Written {
        double at = 0;
        std::string time;
    };
    const std::string& time(const std::string& messageID, Date at, const std::string& timeZone, const std::string& locale);

    std::unordered_map<std::string, Parsed> parsed_;
    // Times by message id, for the zone and locale they were written in.
    std::unordered_map<std::string, Written> times_;
    std::string timesZone_;
    std::string timesLocale_;
};

}  // namespace tarvik
