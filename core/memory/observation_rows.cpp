#include "memory/observation_rows.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "foundation/log.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_delta.hpp"

namespace tarvik {

namespace {

enum Column {
    columnID,
    columnSourceID,
    columnCapturedAt,
    columnAppName,
    columnWindowName,
    columnText,
    columnTextHash,
    columnSource,
    columnDeltaBase,
    columnDeltaPrefix,
    columnDeltaSuffix,
    columnDeltaChangedLines,
    columnChainDepth,
    columnBundleIdentifier,
    columnDocumentURL,
    columnContentLinks,
    columnLinksTruncated,
    columnSourceIdentity,
    columnTextBlocks,
    columnTextBlocksTruncated,
    columnCaptureContext,
};

std::optional<StoredCaptureText> fetchCaptureText(SqliteConnection& connection, const std::string& sourceID,
                                                  const RebuiltTextCache* cache) {
    if (cache) {
        if (const StoredCaptureText* held = cache->storedRow(sourceID)) return *held;
    }
    static const std::string query =
        "SELECT " + std::string(captureTextColumns) + " FROM observations WHERE source_id = ?";
    SqliteStatement statement = connection.prepare(query);
    statement.bind(1, sourceID);
    if (!statement.step()) return std::nullopt;
    return readCaptureText(statement, 0);
}

template <class T>
T decodeColumnText(const std::string& text) {
    // Most captures carry no links and no text blocks; their empty list needs no parser.
    if constexpr (IsVector<T>::value) {
        if (text == "[]") return T{};
    }
    const Json json = parseJson(text);
    return JsonReader(json, DecodingContext{.lossReport = nullptr, .dates = DateEncoding::secondsSince2001})
        .read<T>();
}

template <class T>
T decodeColumn(const SqliteStatement& row, int column) {
    return decodeColumnText<T>(row.text(column));
}

}  // namespace

StoredCaptureText readCaptureText(const SqliteStatement& row, int first) {
    return StoredCaptureText{
        .sourceID = row.text(first),
        .text = row.text(first + 1),
        .deltaBase = row.optionalText(first + 2),
        .deltaPrefix = row.optionalInt64(first + 3),
        .deltaSuffix = row.optionalInt64(first + 4),
        .deltaChangedLines = row.optionalInt64(first + 5),
    };
}

const std::string* RebuiltTextCache::find(const std::string& sourceID) const {
    const auto found = texts_.find(sourceID);
    return found == texts_.end() ? nullptr : &found->second;
}

void RebuiltTextCache::remember(const std::string& sourceID, const std::string& text) {
    if (text.size() > maximumBytes) return;
    if (const auto found = texts_.find(sourceID); found != texts_.end()) {
        bytes_ -= found->second.size();
        found->second = text;
        bytes_ += text.size();
    } else {
        texts_.emplace(sourceID, text);
        order_.push_back(sourceID);
        bytes_ += text.size();
    }
    while (texts_.size() > maximumEntries || bytes_ > maximumBytes) {
        const auto oldest = texts_.find(order_.front());
        bytes_ -= oldest->second.size();
        texts_.erase(oldest);
        order_.pop_front();
    }
}

void RebuiltTextCache::holdStoredRow(const StoredCaptureText& row) { storedRows_.insert_or_assign(row.sourceID, &row); }

const StoredCaptureText* RebuiltTextCache::storedRow(const std::string& sourceID) const {
    const auto found = storedRows_.find(sourceID);
    return found == storedRows_.end() ? nullptr : found->second;
}

std::string rebuildObservationText(SqliteConnection& connection, const StoredCaptureText& row,
                                   RebuiltTextCache* cache) {
    // A row the walk of a newer capture passed through was rebuilt then.
    if (cache && row.deltaBase) {
        if (const std::string* found = cache->find(row.sourceID)) return *found;
    }
    // Walk down to a full-text row (or a cached text), then apply the deltas on the way back up.
    std::vector<StoredCaptureText> chain{row};
    std::unordered_set<std::string> seen{row.sourceID};
    std::string text;
    while (true) {
        const StoredCaptureText& current = chain.back();
        if (!current.deltaBase) {
            text = current.text;
            if (cache && chain.size() > 1) cache->remember(current.sourceID, text);
            chain.pop_back();
            break;
        }
        if (!current.deltaPrefix || !current.deltaSuffix || !current.deltaChangedLines) {
            throw MemoryStoreError::observationChainBroken(current.sourceID);
        }
        if (cache) {
            if (const std::string* found = cache->find(*current.deltaBase)) {
                text = *found;
                break;
            }
        }
        std::optional<StoredCaptureText> base = fetchCaptureText(connection, *current.deltaBase, cache);
        if (!base || !seen.insert(base->sourceID).second) {
            throw MemoryStoreError::observationChainBroken(current.sourceID);
        }
        chain.push_back(std::move(*base));
    }
    while (!chain.empty()) {
        const StoredCaptureText& current = chain.back();
        const ObservationDelta::Encoded encoded{
            .prefixLines = *current.deltaPrefix,
            .suffixLines = *current.deltaSuffix,
            .changedText = current.text,
            .changedLines = *current.deltaChangedLines,
        };
        std::optional<std::string> decoded = ObservationDelta::decode(encoded, text);
        if (!decoded) throw MemoryStoreError::observationChainBroken(current.sourceID);
        text = std::move(*decoded);
        if (cache) cache->remember(current.sourceID, text);
        chain.pop_back();
    }
    return text;
}

namespace {

// A row's fields decoded, its text still as stored (a delta row's changed lines).
struct StoredObservation {
    Observation observation;
    StoredCaptureText text;
};

// The source identity a read decoded last, with its stored text: consecutive captures of a
// window mostly carry the same one, which is then decoded once.
struct DecodedIdentity {
    std::string json;
    ObservationSourceIdentity identity;
};

StoredObservation readObservationRow(const SqliteStatement& row,
                                     std::optional<DecodedIdentity>* lastIdentity = nullptr) {
    const std::string sourceID = row.text(columnSourceID);
    StoredCaptureText stored{
        .sourceID = sourceID,
        .text = row.text(columnText),
        .deltaBase = row.optionalText(columnDeltaBase),
        .deltaPrefix = row.optionalInt64(columnDeltaPrefix),
        .deltaSuffix = row.optionalInt64(columnDeltaSuffix),
        .deltaChangedLines = row.optionalInt64(columnDeltaChangedLines),
    };

    ObservationSourceMetadata metadata;
    metadata.bundleIdentifier = row.optionalText(columnBundleIdentifier);
    metadata.documentURL = row.optionalText(columnDocumentURL);
    metadata.linksTruncated = row.optionalInt64(columnLinksTruncated).value_or(0) != 0;
    metadata.textBlocksTruncated = row.optionalInt64(columnTextBlocksTruncated).value_or(0) != 0;
    try {
        if (!row.isNull(columnContentLinks)) {
            metadata.links = decodeColumn<std::vector<ObservationLink>>(row, columnContentLinks);
        }
        if (!row.isNull(columnSourceIdentity)) {
            std::string json = row.text(columnSourceIdentity);
            if (lastIdentity && *lastIdentity && (*lastIdentity)->json == json) {
                metadata.sourceIdentity = (*lastIdentity)->identity;
            } else {
                metadata.sourceIdentity = decodeColumnText<ObservationSourceIdentity>(json);
                if (lastIdentity) *lastIdentity = DecodedIdentity{std::move(json), metadata.sourceIdentity};
            }
        }
        if (!row.isNull(columnTextBlocks)) {
            metadata.textBlocks = decodeColumn<std::vector<ObservationTextBlock>>(row, columnTextBlocks);
        }
    } catch (const DecodingError&) {
        throw MemoryStoreError::invalidObservationSourceMetadata(sourceID);
    }
    if (metadata.textBlocks.size() > ObservationSourceMetadata::maximumTextBlockCount) {
        metadata.textBlocks.resize(ObservationSourceMetadata::maximumTextBlockCount);
        metadata.textBlocksTruncated = true;
    }

    std::optional<CaptureContext> captureContext;
    if (!row.isNull(columnCaptureContext)) captureContext = decodeColumn<CaptureContext>(row, columnCaptureContext);

    return StoredObservation{
        .observation =
            Observation{
                .id = sourceID,
                .timestamp = Date{row.real(columnCapturedAt)},
                .appName = row.text(columnAppName),
                .windowName = row.text(columnWindowName),
                .text = {},
                .captureContext = std::move(captureContext),
                .source = row.text(columnSource),
                .sourceMetadata = std::move(metadata),
            },
        .text = std::move(stored),
    };
}

// The rebuilt text, or nothing when the chain cannot be rebuilt (logged).
std::optional<std::string> readableText(SqliteConnection& connection, const StoredCaptureText& stored,
                                        RebuiltTextCache* cache) {
    try {
        return rebuildObservationText(connection, stored, cache);
    } catch (const MemoryStoreError& error) {
        if (error.kind() != MemoryStoreError::Case::observationChainBroken) throw;
        log(storageSubsystem, "memory-store", LogLevel::error, "Skipped a stored capture that cannot be rebuilt: {}",
            {error.payload()});
        return std::nullopt;
    }
}

}  // namespace

Observation decodeObservationRow(SqliteConnection& connection, const SqliteStatement& row, RebuiltTextCache* cache) {
    StoredObservation stored = readObservationRow(row);
    stored.observation.text = rebuildObservationText(connection, stored.text, cache);
    return std::move(stored.observation);
}

std::optional<Observation> decodeReadableObservationRow(SqliteConnection& connection, const SqliteStatement& row,
                                                        RebuiltTextCache* cache) {
    StoredObservation stored = readObservationRow(row);
    std::optional<std::string> text = readableText(connection, stored.text, cache);
    if (!text) return std::nullopt;
    stored.observation.text = std::move(*text);
    return std::move(stored.observation);
}

std::vector<Observation> decodeObservationRows(SqliteConnection& connection, SqliteStatement& statement) {
    std::vector<Observation> observations;
    RebuiltTextCache cache;
    while (statement.step()) {
        if (auto observation = decodeReadableObservationRow(connection, statement, &cache)) {
            observations.push_back(std::move(*observation));
        }
    }
    return observations;
}

namespace {

// One match of a capture search, in the order results are returned: newest capture first, then
// the better match (lower bm25), then the newest row.
struct RankedMatch {
    int64_t id;
    double capturedAt;
    double relevance;
};

bool ranksBefore(const RankedMatch& a, const RankedMatch& b) {
    if (a.capturedAt != b.capturedAt) return a.capturedAt > b.capturedAt;
    if (a.relevance != b.relevance) return a.relevance < b.relevance;
    return a.id > b.id;
}

// The rival of the matches held once `limit` are: the oldest row below `belowID` that matches
// and was captured in [from, upper], `from` being the worst time held, so that it could still
// rank. Looked for in two ways at once, answering from the first to finish: the captures of
// that time range by the time index (short when matches are dense), and the rest of the walk
// (short when they are sparse). `readAhead` reads the walk's next match, false at its end;
// once the walk has ended every match is known, and the lowest row id is answered, so that all
// of them are ranked.
template <class ReadAhead>
std::optional<int64_t> findRival(SqliteConnection& connection, const std::string& pattern, double from, double upper,
                                 int64_t belowID, ReadAhead& readAhead) {
    SqliteStatement later =
        connection.prepare("SELECT id FROM observations WHERE captured_at >= ? AND captured_at <= ?");
    later.bindAll(from, upper);
    SqliteStatement matches = connection.prepare(
        "SELECT 1 FROM observations_fts WHERE observations_fts MATCH ? AND observations_fts.rowid = ?");
    std::optional<int64_t> rival;
    // A row of the walk costs about as much as several of the time index.
    constexpr int timeRowsPerWalkRow = 8;
    while (true) {
        for (int i = 0; i < timeRowsPerWalkRow; ++i) {
            if (!later.step()) return rival;
            const int64_t id = later.int64(0);
            if (id >= belowID || (rival && id >= *rival)) continue;
            matches.bindAll(pattern, id);
            if (matches.step()) rival = id;
            matches.reset();
        }
        if (!readAhead()) return std::numeric_limits<int64_t>::min();
    }
}

// The `limit` matches that rank first, in their order, found by walking the index from the
// newest row down. Without `relevance` every match ranks as equally relevant, and nothing is
// answered once two matches of the same capture time were compared: their order needs it.
std::optional<std::vector<RankedMatch>> newestMatches(SqliteConnection& connection, const std::string& pattern,
                                                      double lower, double upper, int64_t lowestID, int64_t highestID,
                                                      int64_t limit, bool relevance) {
    SqliteStatement walk = connection.prepare(
        std::string("SELECT observations_fts.rowid, observations.captured_at, ") +
        (relevance ? "bm25(observations_fts) " : "0.0 ") +
        "FROM observations_fts CROSS JOIN observations ON observations.id = observations_fts.rowid "
        "WHERE observations_fts MATCH ? AND observations_fts.rowid >= ? AND observations_fts.rowid <= ? "
        "AND observations.captured_at >= ? AND observations.captured_at <= ? ORDER BY observations_fts.rowid DESC");
    walk.bindAll(pattern, lowestID, highestID, lower, upper);
    // The walk's rows read ahead while the rival was looked for, in walk order.
    std::deque<RankedMatch> ahead;
    bool walked = false;
    const auto readAhead = [&] {
        if (walked || !walk.step()) {
            walked = true;
            return false;
        }
        ahead.push_back(RankedMatch{walk.int64(0), walk.real(1), walk.real(2)});
        return true;
    };

    bool timesMet = false;
    const auto before = [&](const RankedMatch& a, const RankedMatch& b) {
        if (!relevance && a.capturedAt == b.capturedAt && a.id != b.id) timesMet = true;
        return ranksBefore(a, b);
    };
    std::vector<RankedMatch> best;  // a heap whose front ranks last
    std::optional<int64_t> walkDownTo;
    while (!ahead.empty() || readAhead()) {
        const RankedMatch match = ahead.front();
        ahead.pop_front();
        if (best.size() < static_cast<size_t>(limit)) {
            best.push_back(match);
            std::push_heap(best.begin(), best.end(), before);
        } else if (before(match, best.front())) {
            std::pop_heap(best.begin(), best.end(), before);
            best.back() = match;
            std::push_heap(best.begin(), best.end(), before);
        }
        if (timesMet) return std::nullopt;
        if (best.size() < static_cast<size_t>(limit)) continue;
        if (walkDownTo) {
            // Every match from the rival up has been seen; the worst time held only rose since,
            // so no older row can rank any more.
            if (match.id <= *walkDownTo) break;
            continue;
        }
        walkDownTo = findRival(connection, pattern, best.front().capturedAt, upper, match.id, readAhead);
        if (!walkDownTo) break;
    }
    std::sort(best.begin(), best.end(), before);
    if (timesMet) return std::nullopt;
    return best;
}

}  // namespace

std::optional<std::pair<int64_t, int64_t>> observationIDsWithin(SqliteConnection& connection, double lower,
                                                                double upper) {
    // Two index ends tell whether the bounds exclude anything; only then is the range scanned.
    SqliteStatement ends = connection.prepare(
        "SELECT (SELECT min(captured_at) FROM observations), (SELECT max(captured_at) FROM observations)");
    if (!ends.step() || ends.isNull(0)) return std::nullopt;
    if (ends.real(0) >= lower && ends.real(1) <= upper) return std::nullopt;
    SqliteStatement ids =
        connection.prepare("SELECT min(id), max(id) FROM observations WHERE captured_at >= ? AND captured_at <= ?");
    ids.bindAll(lower, upper);
    if (!ids.step() || ids.isNull(0)) return std::pair<int64_t, int64_t>{1, 0};
    return std::pair<int64_t, int64_t>{ids.int64(0), ids.int64(1)};
}

std::vector<Observation> searchObservationRows(SqliteConnection& connection, const std::string& pattern, double lower,
                                               double upper, int64_t limit) {
    // Only the newest matches can be returned, so the index is walked from the newest row down
    // (row ids follow insertion) and the walk stops once the `limit` best are known. Capture
    // times need not follow row ids: once `limit` matches are held, the oldest row that could
    // still rank among them is found (by the time index or by reading on), and the walk goes on
    // down to it.
    int64_t lowestID = std::numeric_limits<int64_t>::min();
    int64_t highestID = std::numeric_limits<int64_t>::max();
    if (const auto within = observationIDsWithin(connection, lower, upper)) std::tie(lowestID, highestID) = *within;
    if (lowestID > highestID) return {};

    // Relevance only orders matches of the same capture time, and bm25 costs a count of every
    // row holding each searched word before the first answer (most of a common word's search):
    // the walk goes without it first, and again with it only where two matches' times met.
    std::optional<std::vector<RankedMatch>> best =
        newestMatches(connection, pattern, lower, upper, lowestID, highestID, limit, false);
    if (!best) best = newestMatches(connection, pattern, lower, upper, lowestID, highestID, limit, true);

    // The matches are read before any text is rebuilt: consecutive captures of a window are
    // often deltas of one another, so their chains pass through rows read here already. One
    // statement reads them all, each placed back at its rank: its id's place in the list.
    std::string wanted = "[";
    for (size_t i = 0; i < best->size(); ++i) {
        if (i > 0) wanted += ',';
        wanted += std::to_string((*best)[i].id);
    }
    wanted += ']';
    constexpr int columnRank = columnCaptureContext + 1;
    SqliteStatement rows = connection.prepare(
        "SELECT " + qualifiedColumns("observations", observationColumns) +
        ", wanted.key FROM json_each(?) AS wanted CROSS JOIN observations ON observations.id = wanted.value");
    rows.bind(1, wanted);
    std::vector<std::optional<StoredObservation>> ranked(best->size());
    RebuiltTextCache cache;  // holds the rows of `ranked`, so goes first
    std::optional<DecodedIdentity> lastIdentity;
    while (rows.step()) {
        std::optional<StoredObservation>& slot = ranked[static_cast<size_t>(rows.int64(columnRank))];
        slot = readObservationRow(rows, &lastIdentity);
        cache.holdStoredRow(slot->text);
    }
    std::vector<Observation> observations;
    observations.reserve(ranked.size());
    for (std::optional<StoredObservation>& each : ranked) {
        if (!each) continue;
        if (std::optional<std::string> text = readableText(connection, each->text, &cache)) {
            each->observation.text = std::move(*text);
            observations.push_back(std::move(each->observation));
        }
    }
    return observations;
}

std::vector<Observation> overlapCandidateRows(SqliteConnection& connection, const std::string& pattern, double lower,
                                              double before, const std::string& excludedID, int64_t limit) {
    // Candidates rank by relevance first, so every match in the range is scored; the index is
    // read only over the row ids the range's captures span, not over the whole history.
    int64_t lowestID = std::numeric_limits<int64_t>::min();
    int64_t highestID = std::numeric_limits<int64_t>::max();
    if (const auto within = observationIDsWithin(connection, lower, before)) std::tie(lowestID, highestID) = *within;
    if (lowestID > highestID) return {};
    SqliteStatement statement = connection.prepare(
        "SELECT " + qualifiedColumns("observations", observationColumns) +
        " FROM observations_fts CROSS JOIN observations ON observations.id = observations_fts.rowid "
        "WHERE observations_fts MATCH ? AND observations_fts.rowid >= ? AND observations_fts.rowid <= ? "
        "AND observations.captured_at >= ? AND observations.captured_at < ? AND observations.source_id != ? "
        "ORDER BY bm25(observations_fts) ASC, observations.captured_at DESC, observations.id DESC LIMIT ?");
    statement.bindAll(pattern, lowestID, highestID, lower, before, excludedID, limit);
    return decodeObservationRows(connection, statement);
}

}  // namespace tarvik
