// The memory store's comparisons of captures with earlier stored captures: the line changes
// against the previous capture of the same window, and the recurrence of earlier content.

#include "capture/observation_text.hpp"
#include "foundation/log.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_change_detector.hpp"
#include "memory/observation_recurrence_detector.hpp"
#include "memory/observation_rows.hpp"

namespace tarvik {

namespace {

constexpr int64_t changeLookBackRows = 500;

std::optional<ObservationChange> immediateChange(SqliteConnection& connection, SqliteStatement& earlier,
                                                 const Observation& capture, RebuiltTextCache& cache) {
    earlier.bindAll(capture.appName, capture.timestamp.secondsSince1970 - ObservationRecurrencePolicy::historyWindow,
                    capture.timestamp.secondsSince1970, capture.id, changeLookBackRows);
    std::optional<ObservationChange> result;
    // Rows are read one by one, newest first, until the first capture of the same window.
    while (earlier.step()) {
        const std::optional<Observation> previous = decodeReadableObservationRow(connection, earlier, &cache);
        if (!previous || !ObservationChangeDetector::isSameSource(capture, *previous)) continue;
        result = ObservationChangeDetector::change(capture, *previous);
        break;
    }
    earlier.reset();
    return result;
}

std::optional<Observation> exactMatch(SqliteConnection& connection, SqliteStatement& byHash,
                                      const Observation& capture, RebuiltTextCache& cache) {
    const std::string key = ObservationText::normalize(capture.text);
    const double time = capture.timestamp.secondsSince1970;
    byHash.bindAll(ObservationText::hash(key), time - ObservationRecurrencePolicy::historyWindow, time, capture.id);
    std::optional<Observation> found;
    if (byHash.step()) found = decodeReadableObservationRow(connection, byHash, &cache);
    byHash.reset();
    if (found && ObservationText::normalize(found->text) != key) return std::nullopt;
    return found;
}

std::vector<Observation> overlapCandidates(SqliteConnection& connection, const Observation& capture) {
    std::string joined;
    for (const std::string& term : ObservationRecurrenceDetector::queryTerms(capture.text)) {
        if (!joined.empty()) joined += ' ';
        joined += term;
    }
    const std::optional<std::string> pattern = FullTextPattern::anyTokens(joined);
    if (!pattern) return {};
    const double time = capture.timestamp.secondsSince1970;
    return overlapCandidateRows(connection, *pattern, time - ObservationRecurrencePolicy::historyWindow, time,
                                capture.id, static_cast<int64_t>(ObservationRecurrencePolicy::maximumCandidateCount));
}

}  // namespace

std::vector<ObservationChange> MemoryStore::immediateChanges(const std::vector<Observation>& captures) {
    if (captures.empty()) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<ObservationChange> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement earlier = connection->prepare(
            "SELECT " + std::string(observationColumns) +
            " FROM observations WHERE app_name = ? AND captured_at >= ? AND captured_at < ? AND source_id != ? "
            "ORDER BY captured_at DESC, id DESC LIMIT ?");
        RebuiltTextCache cache;
        std::vector<ObservationChange> changes;
        for (const Observation& capture : captures) {
            if (std::optional<ObservationChange> change = immediateChange(*connection, earlier, capture, cache)) {
                changes.push_back(std::move(*change));
            }
        }
        read.commit();
        return changes;
    });
}

std::vector<ObservationRecurrence> MemoryStore::recurrences(const std::vector<Observation>& captures) {
    if (captures.empty()) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<ObservationRecurrence> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement byHash = connection->prepare(
            "SELECT " + std::string(observationColumns) +
            " FROM observations WHERE text_hash = ? AND captured_at >= ? AND captured_at < ? AND source_id != ? "
            "ORDER BY captured_at DESC, id DESC LIMIT 1");
        RebuiltTextCache cache;
        std::vector<ObservationRecurrence> found;
        for (const Observation& capture : captures) {
            const std::optional<Observation> exact = exactMatch(*connection, byHash, capture, cache);
            const std::vector<Observation> candidates =
                exact ? std::vector<Observation>{} : overlapCandidates(*connection, capture);
            if (auto recurrence = ObservationRecurrenceDetector::recurrence(capture, exact, candidates)) {
                found.push_back(std::move(*recurrence));
            }
        }
        read.commit();
        return found;
    });
}

}  // namespace tarvik
