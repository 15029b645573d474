#include "presentation/tasks/closed_rows.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {
namespace {

template <class Entry, class IdOf>
void mergeClosed(std::vector<Entry>& list, std::string_view section, const std::vector<ClosedRow>& closedRows,
                 IdOf entryOf) {
    for (const ClosedRow& row : closedRows) {
        if (row.section != section) continue;
        const size_t place = std::min(row.index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), entryOf(row));
    }
}

}  // namespace

std::string ClosedRow::closer() const {
    if (const auto* elsewhere = std::get_if<ClosedElsewhere>(&reversal)) return elsewhere->by;
    return "Tarvik";
}

std::string ClosedRow::closerSentence() const {
    if (outcome == Outcome::done) return closer() + " marked " + title + " done";
    return closer() + " stopped tracking " + title;
}

ClosedRow::Sentence ClosedRow::sentence() const {
    if (std::holds_alternative<ClosedElsewhere>(reversal)) {
        if (outcome == Outcome::done) return {closer() + " marked ", title, " done"};
        return {closer() + " stopped tracking ", title, ""};
    }
    switch (outcome) {
        case Outcome::done: return {"", title, " marked done"};
        case Outcome::stopped: return {"Stopped tracking ", title, ""};
        case Outcome::removed: break;
    }
    return {"Removed ", title, ""};
}

std::optional<std::string> ClosedRow::actionTitle() const {
    if (std::holds_alternative<ClosedElsewhere>(reversal)) return "Put back";
    if (undoRefused) return std::nullopt;
    return "Undo";
}

std::vector<ClosedRow> ClosedRow::tarvikClosures(const TarvikState& before, const TarvikState& after,
                                                 const std::vector<ClosedRow>& existing) {
    std::unordered_set<Uuid> existingIDs;
    for (const ClosedRow& row : existing) existingIDs.insert(row.id);
    std::unordered_map<Uuid, const ClosedTodoEntry*> closedEntries;
    for (const ClosedTodoEntry& entry : after.closedTodoEntries) closedEntries.try_emplace(entry.threadID, &entry);
    // Most changes close no listed row: the rows are looked up only when one has a closed entry.
    std::vector<std::pair<Uuid, const ClosedTodoEntry*>> candidates;
    for (const TodoEntry& entry : before.todoEntries) {
        if (existingIDs.contains(entry.threadID)) continue;
        const auto closedEntry = closedEntries.find(entry.threadID);
        if (closedEntry != closedEntries.end()) candidates.emplace_back(entry.threadID, closedEntry->second);
    }
    if (candidates.empty()) return {};
    std::unordered_map<Uuid, const PendingThread*> rowsAfter;
    for (const PendingThread& row : after.pendingThreads) rowsAfter.try_emplace(row.id, &row);
    std::unordered_map<Uuid, const PendingThread*> rowsBefore;
    for (const PendingThread& row : before.pendingThreads) rowsBefore.try_emplace(row.id, &row);

    std::vector<Uuid> listed;
    for (const TodoEntry& entry : before.todoEntries) listed.push_back(entry.threadID);
    const std::vector<Uuid> merged = ClosedRows::mergedIDs(std::move(listed), "todo", existing);

    std::vector<ClosedRow> made;
    for (const auto& [id, closedEntry] : candidates) {
        const auto prior = rowsBefore.find(id);
        if (prior == rowsBefore.end() || !prior->second->isOpen()) continue;
        const auto now = rowsAfter.find(id);
        if (now == rowsAfter.end()) continue;
        const PendingThread& closed = *now->second;
        std::optional<std::string> by;
        if (closed.closedBy == RowCloseSource::tarvik) {
            by = "Tarvik";
        } else {
            by = closedEntry->closedByApp;
        }
        if (!by) continue;
        Outcome outcome;
        if (closed.status == ThreadStatus::resolved) {
            outcome = Outcome::done;
        } else if (closed.status == ThreadStatus::expired) {
            outcome = Outcome::stopped;
        } else {
            continue;
        }
        const auto place = std::find(merged.begin(), merged.end(), id);
        if (place == merged.end()) continue;
        made.push_back({.id = id,
                        .title = closed.title,
                        .outcome = outcome,
                        .section = "todo",
                        .index = static_cast<size_t>(place - merged.begin()),
                        .reversal = ClosedElsewhere{*by}});
    }
    return made;
}

Uuid RowEntry::id() const {
    if (const TaskPair* pair = item()) return pair->thread->id;
    return closed()->id;
}

const ClosedRow* RowEntry::closed() const {
    const auto* held = std::get_if<std::shared_ptr<const ClosedRow>>(&value);
    return held ? held->get() : nullptr;
}

bool RowEntry::operator==(const RowEntry& other) const {
    if (const TaskPair* pair = item()) return other.item() && *pair == *other.item();
    return !other.item() && *closed() == *other.closed();
}

namespace ClosedRows {

std::vector<RowEntry> entries(std::vector<TaskPair> items, std::string_view section,
                              const std::vector<ClosedRow>& closedRows) {
    std::vector<RowEntry> list;
    list.reserve(items.size());
    for (TaskPair& pair : items) list.push_back({std::move(pair)});
    mergeClosed(list, section, closedRows, [](const ClosedRow& row) { return RowEntry{std::make_shared<const ClosedRow>(row)}; });
    return list;
}

std::vector<Uuid> mergedIDs(std::vector<Uuid> ids, std::string_view section, const std::vector<ClosedRow>& closedRows) {
    mergeClosed(ids, section, closedRows, [](const ClosedRow& row) { return row.id; });
    return ids;
}

}  // namespace ClosedRows
}  // namespace tarvik
