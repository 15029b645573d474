#pragma once

// Reading stored captures back: the full text rebuilt through its delta chain, and the whole
// row decoded into an Observation. Used inside the caller's read or write transaction.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "capture/observation.hpp"
#include "memory/sqlite.hpp"

namespace tarvik {

// The columns of `observations` that every capture read selects, in this order.
inline constexpr std::string_view observationColumns =
    "id, source_id, captured_at, app_name, window_name, text, text_hash, source, delta_base, delta_prefix, "
    "delta_suffix, delta_changed_lines, chain_depth, bundle_identifier, document_url, content_links_json, "
    "links_truncated, source_identity_json, text_blocks_json, text_blocks_truncated, capture_context";

// The delta columns of one stored capture.
struct StoredCaptureText {
    std::string sourceID;
    std::string text;
    std::optional<std::string> deltaBase;
    std::optional<int64_t> deltaPrefix;
    std::optional<int64_t> deltaSuffix;
    std::optional<int64_t> deltaChangedLines;
};

// The columns of `observations` that StoredCaptureText holds, in its order.
inline constexpr std::string_view captureTextColumns =
    "source_id, text, delta_base, delta_prefix, delta_suffix, delta_changed_lines";

// Reads StoredCaptureText from the current row of a statement that selected `captureTextColumns`
// (or the same columns of an alias) starting at column `first`.
StoredCaptureText readCaptureText(const SqliteStatement& row, int first);

// Full texts already rebuilt during one operation, by source id, so chains share their bases.
// Keeps at most `maximumEntries` texts and `maximumBytes` of text, forgetting the oldest first:
// a walk over every stored capture keeps only the recent bases its chains still need.
class RebuiltTextCache {
public:
    static constexpr size_t maximumEntries = 256;
    static constexpr size_t maximumBytes = size_t{32} << 20;

    const std::string* find(const std::string& sourceID) const;
    void remember(const std::string& sourceID, const std::string& text);

    // A row the operation has read already, so a chain that passes through it does not read it
    // again. Not copied: the row must outlive the cache and stay as it is.
    void holdStoredRow(const StoredCaptureText& row);
    const StoredCaptureText* storedRow(const std::string& sourceID) const;

    size_t size() const { return texts_.size(); }
    size_t bytes() const { return bytes_; }

private:
    std::unordered_map<std::string, std::string> texts_;
    std::deque<std::string> order_;
    size_t bytes_ = 0;
    std::unordered_map<std::string_view, const StoredCaptureText*> storedRows_;
};

// The capture's full text: its own text for a full-text row, otherwise rebuilt by walking the
// chain of bases back to a full-text row (or taken from `cache`, when the operation rebuilt it
// already; bases are read from the rows it holds before the database). Throws
// MemoryStoreError::observationChainBroken naming the row at the level where the chain broke
// (missing counts, a missing base, a delta that does not fit its base, or a chain that loops).
// Writes nothing.
std::string rebuildObservationText(SqliteConnection& connection, const StoredCaptureText& row,
                                   RebuiltTextCache* cache = nullptr);

// Decodes the current row of a statement that selected `observationColumns`. Throws
// observationChainBroken, invalidObservationSourceMetadata (unreadable links, identity or text
// blocks), or the JSON decoder's error for an unreadable capture context.
Observation decodeObservationRow(SqliteConnection& connection, const SqliteStatement& row,
                                 RebuiltTextCache* cache = nullptr);

// decodeObservationRow, but a capture whose chain cannot be rebuilt is logged and read as none.
std::optional<Observation> decodeReadableObservationRow(SqliteConnection& connection, const SqliteStatement& row,
                                                        RebuiltTextCache* cache);

// Runs a statement that selected `observationColumns` and decodes its rows. A capture whose
// chain cannot be rebuilt is left out and logged, so one damaged capture does not hide the rest.
std::vector<Observation> decodeObservationRows(SqliteConnection& connection, SqliteStatement& statement);

// The smallest and largest row ids of captures with captured_at in [lower, upper] (an empty
// range, first > second, when there is none), or nothing when the bounds exclude no stored
// capture. Lets a full-text walk skip the index outside a time range.
std::optional<std::pair<int64_t, int64_t>> observationIDsWithin(SqliteConnection& connection, double lower,
                                                                double upper);

// Captures matching an FTS5 pattern with captured_at in [lower, upper], newest first, then by
// bm25 relevance, then newest row; at most `limit`. Decoded as decodeObservationRows does.
std::vector<Observation> searchObservationRows(SqliteConnection& connection, const std::string& pattern, double lower,
                                               double upper, int64_t limit);

// Captures matching an FTS5 pattern with captured_at in [lower, before), other than
// `excludedID`: best bm25 first, then newest capture, then newest row; at most `limit`. Decoded
// as decodeObservationRows does.
std::vector<Observation> overlapCandidateRows(SqliteConnection& connection, const std::string& pattern, double lower,
                                              double before, const std::string& excludedID, int64_t limit);

}  // namespace tarvik
