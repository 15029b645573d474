#include "presentation/chat/chat_transcript_rows.hpp"

#include <algorithm>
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

ChatTranscriptRow ChatTranscriptRows::row(const TranscriptItem& item, const Chips& chips,
                                          const std::optional<Uuid>& undoMessageID,
                                          const std::optional<Uuid>& failedMessageID, const std::string& timeZone,
                                          const std::string& locale) {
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
        if (message.isLastInRun) row.time = time(row.id, message.message.createdAt, timeZone, locale);
        if (auto found = chips.find(message.message.id); found != chips.end()) row.chips = found->second;
        row.hasUndo = undoMessageID == message.message.id;
        row.canRetry = failedMessageID == message.message.id;
    }
    return row;
}

template <class Shown>
void ChatTranscriptRows::prune(const Shown& shown, size_t rowCount) {
    // Times no longer shown are dropped (and written again if they come back); only once they
    // could outnumber the shown ones, so that a conversation growing by one message does not
    // copy what it keeps.
    if (times_.size() <= rowCount) return;
    std::erase_if(times_, [&](const auto& entry) { return !shown.count(entry.first); });
}

std::vector<ChatTranscriptRow> ChatTranscriptRows::rows(const Inputs& inputs) {
    std::vector<ChatTranscriptRow> rows;
    rows.reserve(inputs.items.size());
    for (const TranscriptItem& item : inputs.items) {
        rows.push_back(row(item, inputs.chips, inputs.undoMessageID, inputs.failedMessageID, inputs.timeZone, inputs.locale));
    }
    if (times_.size() > rows.size()) {
        std::unordered_set<std::string_view> shown;
        shown.reserve(rows.size());
        for (const ChatTranscriptRow& row : rows) shown.insert(row.id);
        prune(shown, rows.size());
    }
    return rows;
}

void ChatTranscriptRows::takeChips(const std::map<Uuid, std::vector<AppliedChangeChip>>& chips,
                                   std::unordered_set<Uuid>& changed) {
    const auto same = [](const std::vector<std::string>& kept, const std::vector<AppliedChangeChip>& given) {
        return std::equal(kept.begin(), kept.end(), given.begin(), given.end(),
                          [](const std::string& summary, const AppliedChangeChip& chip) { return summary == chip.summary; });
    };
    const auto summaries = [](const std::vector<AppliedChangeChip>& given) {
        std::vector<std::string> out;
        out.reserve(given.size());
        for (const AppliedChangeChip& chip : given) out.push_back(chip.summary);
        return out;
    };
    // Both maps are ordered by id: one walk finds what was added, removed or changed.
    auto kept = chips_.begin();
    auto given = chips.begin();
    while (kept != chips_.end() || given != chips.end()) {
        if (given == chips.end() || (kept != chips_.end() && kept->first < given->first)) {
            changed.insert(kept->first);
            kept = chips_.erase(kept);
        } else if (kept == chips_.end() || given->first < kept->first) {
            changed.insert(given->first);
            chips_.emplace_hint(kept, given->first, summaries(given->second));
            ++given;
        } else {
            if (!same(kept->second, given->second)) {
                changed.insert(kept->first);
                kept->second = summaries(given->second);
            }
            ++kept;
            ++given;
        }
    }
}

ChatTranscriptChange ChatTranscriptRows::update(const Conversation& conversation) {
    const size_t firstItem =
        layout_.layOut(conversation.messages, conversation.firstUnreadID, conversation.now, conversation.timeZone, conversation.locale);
    std::unordered_set<Uuid> changed;
    takeChips(conversation.chips, changed);
    for (auto [kept, given] : {std::pair{&undoMessageID_, &conversation.undoMessageID},
                               std::pair{&failedMessageID_, &conversation.failedMessageID}}) {
        if (*kept == *given) continue;
        if (*kept) changed.insert(**kept);
        if (*given) changed.insert(**given);
        *kept = *given;
    }
    // Another zone or locale changes every time under a run.
    const bool sameTimes = conversation.timeZone == timeZone_ && conversation.locale == locale_;
    timeZone_ = conversation.timeZone;
    locale_ = conversation.locale;

    const std::vector<TranscriptItem>& items = layout_.items();
    ChatTranscriptChange change;
    change.from = aligned_ && sameTimes ? firstItem : 0;
    const auto make = [&](const TranscriptItem& item) {
        return row(item, chips_, undoMessageID_, failedMessageID_, timeZone_, locale_);
    };
    for (size_t i = change.from; i < items.size(); ++i) change.rows.push_back(make(items[i]));
    if (!changed.empty()) {
        for (size_t i = 0; i < change.from; ++i) {
            const auto* message = std::get_if<TranscriptMessageRow>(&items[i].value);
            if (message && changed.count(message->message.id)) change.changed.emplace_back(i, make(items[i]));
        }
    }

    if (change.from == 0) {
        shownIDs_.clear();
    } else {
        for (size_t i = change.from; i < ids_.size(); ++i) shownIDs_.erase(ids_[i]);
    }
    ids_.resize(change.from);
    aligned_ = true;
    for (const ChatTranscriptRow& row : change.rows) {
        ids_.push_back(row.id);
        if (!shownIDs_.insert(row.id).second) aligned_ = false;
    }
    prune(shownIDs_, ids_.size());
    return change;
}

ChatTranscriptChange ChatTranscriptRows::update(const AppViewModel& model, const std::string& locale) {
    std::optional<Uuid> undo;
    if (model.activeUndo()) undo = model.activeUndo()->messageID;
    std::optional<Uuid> failed;
    if (model.failedChatRequest()) failed = model.failedChatRequest()->messageID;
    return update(Conversation{.messages = model.state().conversation,
                               .firstUnreadID = model.unreadDividerAnchorID(),
                               .now = model.currentTime(),
                               .chips = model.appliedChangesByMessageID(),
                               .undoMessageID = undo,
                               .failedMessageID = failed,
                               .timeZone = model.timeZone(),
                               .locale = locale});
}

void ChatTranscriptRows::forget() {
    ids_.clear();
    shownIDs_.clear();
    aligned_ = false;
}

}  // namespace tarvik
