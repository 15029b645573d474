#include "presentation/chat/chat_transcript_rows.hpp"

#include "presentation/chat/chat_column.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

bool ChatTranscriptRow::operator==(const ChatTranscriptRow& other) const {
    // Blocks follow from the text, so the same text means the same blocks.
    return id == other.id && kind == other.kind && dayLabel == other.dayLabel && role == other.role &&
           text == other.text && isFirstInRun == other.isFirstInRun && isLastInRun == other.isLastInRun &&
           time == other.time && chips == other.chips && hasUndo == other.hasUndo && canRetry == other.canRetry;
}

std::shared_ptr<const std::vector<MarkdownBlock>> ChatTranscriptRows::blocks(const std::string& messageID,
                                                                              const std::string& text) {
    auto found = parsed_.find(messageID);
    if (found != parsed_.end() && found->second.text == text) return found->second.blocks;
    auto made = std::make_shared<const std::vector<MarkdownBlock>>(ReplyMarkdown::blocks(text));
    parsed_[messageID] = Parsed{text, made};
    return made;
}

std::vector<ChatTranscriptRow> ChatTranscriptRows::rows(const Inputs& inputs) {
    std::vector<ChatTranscriptRow> rows;
    rows.reserve(inputs.items.size());
    std::unordered_map<std::string, Parsed> kept;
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
            if (message.isLastInRun) row.time = ChatColumn::messageTime(message.message.createdAt, inputs.timeZone, inputs.locale);
            if (auto chips = inputs.chips.find(message.message.id); chips != inputs.chips.end()) row.chips = chips->second;
            row.hasUndo = inputs.undoMessageID == message.message.id;
            row.canRetry = inputs.failedMessageID == message.message.id;
            if (row.role != MessageRole::user) {
                row.blocks = blocks(row.id, row.text);
                kept[row.id] = parsed_[row.id];
            }
        }
        rows.push_back(std::move(row));
    }
    // Replies no longer shown are parsed again if they come back.
    parsed_ = std::move(kept);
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
