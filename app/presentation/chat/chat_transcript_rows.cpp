#include "presentation/chat/chat_transcript_rows.hpp"

#include <string_view>
#include <unordered_set>

#include "presentation/chat/chat_column.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

bool ChatTranscriptRow::operator==(const ChatTranscriptRow& other) const {
    return id == other.id && kind == other.kind && dayLabel == other.dayLabel && role == other.role &&
           text == other.text && isFirstInRun == other.isFirstInRun && isLastInRun == other.isLastInRun &&
           time == other.time && chips == other.chips && hasUndo == other.hasUndo && canRetry == other.canRetry;
}

std::shared_ptr<const std::vector<MarkdownBlock>> ChatTranscriptRows::blocks(const ChatTranscriptRow& row) {
    if (row.kind != ChatRowKind::message || row.role == MessageRole::user) return nullptr;
    auto found = parsed_.find(row.id);
    if (found != parsed_.end() && found->second.text == row.text) return found->second.blocks;
    auto made = std::make_shared<const std::vector<MarkdownBlock>>(ReplyMarkdown::blocks(row.text));
    parsed_[row.id] = Parsed{row.text, made};
    return made;
}

const std::string& ChatTranscriptRows::time(const std::string& messageID, Date at, const std::string& timeZone,
                                            const std::string& locale) {
    if (timeZone != timesZone_ || locale != timesLocale_) {
        times_.clear();
        timesZone_ = timeZone;
        timesLocale_ = locale;
    }
    Written& written = times_[messageID];
    if (written.time.empty() || written.at != at.secondsSince1970) {
        written.at = at.secondsSince1970;
        written.time = ChatColumn::messageTime(at, timeZone, locale);
    }
    return written.time;
}

std::vector<ChatTranscriptRow> ChatTranscriptRows::rows(const Inputs& inputs) {
    std::vector<ChatTranscriptRow> rows;
    rows.reserve(inputs.items.size());
    for (const TranscriptItem& item : inputs.items) {
        ChatTranscriptRow row;
        row.id = item.id();
        if (const auto* day = std::get_if<TranscriptDayDivider>(&item.value)) {
            row.kind = ChatRowKind::dayDivider;
            row.dayLabel = day->label;
        } else if (std::holds_alternative<TranscriptUnreadDivider>(item.value)) {
            row.kind = ChatRowKind::unreadDivider;
        } else {
            const auto& message = std::get<TranscriptMessageRow>(item.value);
            row.kind = ChatRowKind::message;
            row.role = message.message.role;
            row.text = message.message.text;
            row.isFirstInRun = message.isFirstInRun;
            row.isLastInRun = message.isLastInRun;
            if (message.isLastInRun) row.time = time(row.id, message.message.createdAt, inputs.timeZone, inputs.locale);
            if (auto chips = inputs.chips.find(message.message.id); chips != inputs.chips.end()) row.chips = chips->second;
            row.hasUndo = inputs.undoMessageID == message.message.id;
            row.canRetry = inputs.failedMessageID == message.message.id;
        }
        rows.push_back(std::move(row));
    }
    // Replies and times no longer shown are dropped (and made again if they come back); only
    // once they could outnumber the shown ones, so that a conversation growing by one message
    // does not copy what it keeps.
    if (parsed_.size() > rows.size() || times_.size() > rows.size()) {
        std::unordered_set<std::string_view> shown;
        shown.reserve(rows.size());
        for (const ChatTranscriptRow& row : rows) shown.insert(row.id);
        std::erase_if(parsed_, [&](const auto& entry) { return !shown.count(entry.first); });
        std::erase_if(times_, [&](const auto& entry) { return !shown.count(entry.first); });
    }
    return rows;
}

std::vector<ChatTranscriptRow> ChatTranscriptRows::rows(const AppViewModel& model, const std::string& locale) {
    Inputs inputs;
    inputs.items = TranscriptLayout::items(model);
    for (const auto& [id, chips] : model.appliedChangesByMessageID()) {
        std::vector<std::string>& summaries = inputs.chips[id];
        for (const AppliedChangeChip& chip : chips) summaries.push_back(chip.summary);
    }
    if (model.activeUndo()) inputs.undoMessageID = model.activeUndo()->messageID;
    if (model.failedChatRequest()) inputs.failedMessageID = model.failedChatRequest()->messageID;
    inputs.timeZone = model.timeZone();
    inputs.locale = locale;
    return rows(inputs);
}

}  // namespace tarvik
