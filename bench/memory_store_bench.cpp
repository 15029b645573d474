// Capture storage and search in the memory store, beside a plain table with a full-text index;
// pruning 90 days of captures; lexical recall over messages and remembered facts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/temp_data_folder.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/memory_store.hpp"
#include "memory/observation_rows.hpp"

namespace tarvik {
namespace {

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::mt19937 random(7);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 5000; ++i) {
            std::string word;
            const int length = 3 + static_cast<int>(random() % 8);
            for (int c = 0; c < length; ++c) word += letters[random() % letters.size()];
            list.push_back(word);
        }
        return list;
    }();
    return words;
}

// Words drawn with a skewed distribution, so some are common and most are rare, as in prose.
std::string randomLine(std::mt19937& random, size_t length) {
    const auto& words = vocabulary();
    std::string line;
    while (line.size() < length) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        const auto index = static_cast<size_t>(u * u * u * static_cast<double>(words.size()));
        if (!line.empty()) line += ' ';
        line += words[std::min(index, words.size() - 1)];
    }
    return line;
}

// One window's text as it changes between polls: `lines` lines of about 60 characters, a few
// of which are rewritten each poll, either next to each other (an edited paragraph, a new
// message) or anywhere in the text.
class WindowText {
public:
    enum class Edits { adjacent, scattered };

    WindowText(unsigned seed, int lines, Edits edits = Edits::adjacent) : random_(seed), edits_(edits) {
        for (int i = 0; i < lines; ++i) lines_.push_back(randomLine(random_, 60));
    }

    std::string next(int changedLines) {
        const size_t start = random_() % (lines_.size() - static_cast<size_t>(changedLines) + 1);
        for (int i = 0; i < changedLines; ++i) {
            const size_t at = edits_ == Edits::adjacent ? start + static_cast<size_t>(i) : random_() % lines_.size();
            lines_[at] = randomLine(random_, 60);
        }
        std::string text;
        for (const std::string& line : lines_) {
            if (!text.empty()) text += '\n';
            text += line;
        }
        return text;
    }

private:
    std::mt19937 random_;
    Edits edits_;
    std::vector<std::string> lines_;
};

WindowText::Edits editsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? WindowText::Edits::adjacent : WindowText::Edits::scattered;
}

Observation capture(int index, const std::string& window, std::string text) {
    Observation observation;
    observation.id = "capture-" + std::to_string(index);
    observation.timestamp = Date{1'700'000'000.0 + index * 15.0};
    observation.appName = "Browser";
    observation.windowName = window;
    observation.text = std::move(text);
    observation.source = "accessibility";
    observation.sourceMetadata.bundleIdentifier = "org.mozilla.firefox";
    observation.sourceMetadata.sourceIdentity = {4242, Date{1'699'990'000}, "window-1"};
    return observation;
}

uintmax_t bytesOnDisk(const std::filesystem::path& database) {
    uintmax_t total = 0;
    for (const auto& file : MemoryStore::databaseFiles(database)) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (!error) total += size;
    }
    return total;
}

constexpr int capturesPerRun = 2000;

// 5,000-character window text, three lines changed per poll (argument 0: adjacent lines,
// 1: lines anywhere), one capture per call.
void StoreCapturesAsDeltas(benchmark::State& state) {
    testing::TempDataFolder folder;
    const auto path = folder.path() / "memory.sqlite";
    auto store = std::make_unique<MemoryStore>(path);
    WindowText window(1, 83, editsOf(state));
    std::vector<std::string> texts;
    for (int i = 0; i < capturesPerRun; ++i) texts.push_back(window.next(3));
    int index = 0;
    for (auto _ : state) {
        store->storeObservations({capture(index, "Quarterly plan", texts[static_cast<size_t>(index)])});
        ++index;
    }
    const int64_t deltas = store->withConnection([](SqliteConnection* connection) {
        connection->execute("PRAGMA wal_checkpoint(TRUNCATE)");
        SqliteStatement statement = connection->prepare("SELECT COUNT(*) FROM observations WHERE delta_base IS NOT NULL");
        statement.step();
        return statement.int64(0);
    });
    state.counters["bytes_per_capture"] = static_cast<double>(bytesOnDisk(path)) / index;
    state.counters["text_bytes_per_capture"] = static_cast<double>(texts.front().size());
    state.counters["delta_share"] = static_cast<double>(deltas) / index;
}
BENCHMARK(StoreCapturesAsDeltas)->Arg(0)->Arg(1)->Iterations(capturesPerRun)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The same texts in full, into a plain table and a full-text table, one transaction each.
void StoreFullTextsInPlainTable(benchmark::State& state) {
    testing::TempDataFolder folder;
    const auto path = folder.path() / "plain.sqlite";
    SqliteConnection connection(path);
    connection.execute(
        "PRAGMA journal_mode = WAL;"
        "CREATE TABLE captures (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, captured_at REAL NOT NULL, "
        "app_name TEXT NOT NULL, window_name TEXT NOT NULL, text TEXT NOT NULL);"
        "CREATE VIRTUAL TABLE captures_fts USING fts5(text, app_name, window_name);");
    SqliteStatement insert = connection.prepare(
        "INSERT INTO captures (source_id, captured_at, app_name, window_name, text) VALUES (?, ?, ?, ?, ?)");
    SqliteStatement index = connection.prepare(
        "INSERT INTO captures_fts (rowid, text, app_name, window_name) VALUES (?, ?, ?, ?)");
    WindowText window(1, 83, editsOf(state));
    std::vector<std::string> texts;
    for (int i = 0; i < capturesPerRun; ++i) texts.push_back(window.next(3));
    int count = 0;
    for (auto _ : state) {
        const Observation observation = capture(count, "Quarterly plan", texts[static_cast<size_t>(count)]);
        SqliteTransaction transaction(connection);
        insert.bindAll(observation.id, observation.timestamp.secondsSince1970, observation.appName,
                       observation.windowName, observation.text);
        insert.run();
        insert.reset();
        index.bindAll(connection.lastInsertRowid(), observation.text, observation.appName, observation.windowName);
        index.run();
        index.reset();
        transaction.commit();
        ++count;
    }
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    state.counters["bytes_per_capture"] = static_cast<double>(bytesOnDisk(path)) / count;
}
BENCHMARK(StoreFullTextsInPlainTable)->Arg(0)->Iterations(capturesPerRun)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// 100,000 captures of 40 windows (1,000-character texts, two lines changed per poll), built once.
class SearchCorpus {
public:
    static SearchCorpus& shared() {
        static SearchCorpus corpus;
        return corpus;
    }
    MemoryStore& store() { return *store_; }

private:
    SearchCorpus() {
        store_ = std::make_unique<MemoryStore>(folder_.path() / "memory.sqlite");
        std::vector<WindowText> windows;
        for (unsigned w = 0; w < 40; ++w) windows.emplace_back(100 + w, 17);
        std::vector<Observation> batch;
        for (int i = 0; i < 100'000; ++i) {
            const int w = (i / 20) % 40;  // a window stays in front for 20 polls
            batch.push_back(capture(i, "Window " + std::to_string(w), windows[static_cast<size_t>(w)].next(2)));
            if (batch.size() == 1000) {
                store_->storeObservations(batch);
                batch.clear();
            }
        }
    }

    testing::TempDataFolder folder_;
    std::unique_ptr<MemoryStore> store_;
};


void SearchAllTokens(benchmark::State& state) {
    MemoryStore& store = SearchCorpus::shared().store();
    const std::vector<std::string>& words = vocabulary();
    // A common word, two mid-frequency words, and three rare ones.
    const std::string text = state.range(0) == 0   ? words[3]
                             : state.range(0) == 1 ? words[400] + " " + words[900]
                                                   : words[3000] + " " + words[4000] + " " + words[4500];
    size_t found = 0;
    for (auto _ : state) {
        found = store.searchObservations(text, std::nullopt, std::nullopt, 50).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(SearchAllTokens)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The any-token pattern over the same index, newest first as the capture search orders.
void SearchAnyToken(benchmark::State& state) {
    MemoryStore& store = SearchCorpus::shared().store();
    const std::vector<std::string>& words = vocabulary();
    const std::string text = state.range(0) == 0   ? words[3]
                             : state.range(0) == 1 ? words[400] + " " + words[900]
                                                   : words[3000] + " " + words[4000] + " " + words[4500];
    const std::string pattern = *FullTextPattern::anyTokens(text);
    size_t found = 0;
    for (auto _ : state) {
        found = store.withConnection([&](SqliteConnection* connection) {
            SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
            return searchObservationRows(*connection, pattern, -1e308, 1e308, 50).size();
        });
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(SearchAnyToken)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The recurrence search for one capture of common words at the end of the corpus: the exact
// match by hash, then the candidate query (bm25 over the week before it, 500 candidates) and
// the detector over the candidates.
void RecurrenceOfACapture(benchmark::State& state) {
    MemoryStore& store = SearchCorpus::shared().store();
    std::mt19937 random(5);
    std::string text;
    for (int line = 0; line < 17; ++line) text += randomLine(random, 60) + "\n";
    Observation probe = capture(200'000, "Probe", text);
    probe.timestamp = Date{1'700'000'000.0 + 100'000 * 15.0};
    size_t found = 0;
    for (auto _ : state) {
        found = store.recurrences({probe}).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["recurrences"] = static_cast<double>(found);
}
BENCHMARK(RecurrenceOfACapture)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// 30,000 captures of 40 windows stored as deltas (1,000-character texts, two lines changed per
// poll, 15 s apart: about five days), built once through the store.
class DeltaDays {
public:
    static constexpr int captureCount = 30'000;
    static constexpr double firstCapture = 1'700'000'000;

    static DeltaDays& shared() {
        static DeltaDays days;
        return days;
    }
    const std::filesystem::path& file() const { return file_; }
    double end() const { return firstCapture + captureCount * 15.0; }

private:
    DeltaDays() : file_(folder_.path() / "template.sqlite") {
        MemoryStore store(file_);
        std::vector<WindowText> windows;
        for (unsigned w = 0; w < 40; ++w) windows.emplace_back(300 + w, 17);
        std::vector<Observation> batch;
        for (int i = 0; i < captureCount; ++i) {
            const int w = (i / 20) % 40;
            batch.push_back(capture(i, "Window " + std::to_string(w), windows[static_cast<size_t>(w)].next(2)));
            if (batch.size() == 1000) {
                store.storeObservations(batch);
                batch.clear();
            }
        }
        store.withConnection([](SqliteConnection* connection) { connection->execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    }

    testing::TempDataFolder folder_;
    std::filesystem::path file_;
};

// Pruning captures stored as deltas. Argument 0: a catch-up (all but the last day goes);
// 1: a daily pruning (the oldest day goes). Each run prunes a fresh copy.
void PruneDeltaCaptures(benchmark::State& state) {
    DeltaDays& days = DeltaDays::shared();
    testing::TempDataFolder folder;
    const auto path = folder.path() / "memory.sqlite";
    const double cut = state.range(0) == 0 ? days.end() - 86'400.0 : DeltaDays::firstCapture + 86'400.0;
    int64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& file : MemoryStore::databaseFiles(path)) std::filesystem::remove(file);
        std::filesystem::copy_file(days.file(), path);
        auto store = std::make_unique<MemoryStore>(path);
        const int64_t before = store->observationCount(Date{0}, Date{days.end() + 1});
        state.ResumeTiming();
        store->pruneHistory(Date{cut}, Date{cut});
        state.PauseTiming();
        removed = before - store->observationCount(Date{0}, Date{days.end() + 1});
        store.reset();
        state.ResumeTiming();
    }
    state.counters["captures_removed"] = static_cast<double>(removed);
}
BENCHMARK(PruneDeltaCaptures)->Arg(0)->Arg(1)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// 90 days of captures at the default poll interval (15 s): 518,400 captures of about 300
// characters in 40 windows, with one input action per capture, half of them pending.
class NinetyDays {
public:
    static constexpr double pollInterval = 15;
    static constexpr int64_t captureCount = 90 * 86'400 / 15;
    static constexpr double firstCapture = 1'700'000'000;

    static NinetyDays& shared() {
        static NinetyDays days;
        return days;
    }
    const std::filesystem::path& file() const { return file_; }
    double end() const { return firstCapture + captureCount * pollInterval; }

private:
    NinetyDays() : file_(folder_.path() / "template.sqlite") {
        { MemoryStore store(file_); }
        SqliteConnection connection(file_);
        {
        SqliteTransaction transaction(connection);
        SqliteStatement captures = connection.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delivery_generation, delivery_status) "
            "SELECT 'capture-' || i, ? + i * ?, 'Browser', 'Window ' || (i / 20 % 40), "
            "printf('Quarterly plan %d draft\nreview notes for item %d and owner %d\nstatus line %d of the "
            "project tracker with budget figure %d\nmeeting summary %d and follow up %d\ncomment thread "
            "%d reply %d', i % 97, i % 1013, i % 37, i, i % 5003, i % 211, i % 89, i % 7919, i), "
            "i, 'accessibility', 'generation', CASE WHEN i % 2 = 0 THEN 'pending' ELSE 'analyzed' END FROM n");
        captures.bindAll(captureCount, firstCapture, pollInterval);
        captures.run();
        SqliteStatement events = connection.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
            "INSERT INTO activity_events (source_id, occurred_at, kind, app_name, window_title, "
            "delivery_generation, delivery_status) "
            "SELECT 'event-' || i, ? + i * ? + 3, 'mouse.click', 'Browser', 'Window ' || (i / 20 % 40), "
            "'generation', CASE WHEN i % 2 = 0 THEN 'pending' ELSE 'analyzed' END FROM n");
        events.bindAll(captureCount, firstCapture, pollInterval);
        events.run();
        transaction.commit();
        }
        connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        connection.close();
    }

    testing::TempDataFolder folder_;
    std::filesystem::path file_;
};

// Argument 0: the first pruning after the work log caught up (raw captures kept for 3 days,
// 87 days of captures and events go). Argument 1: a daily pruning under the 90-day retention
// (one day of everything goes). Each run prunes a fresh copy of the same database.
void PruneNinetyDaysOfCaptures(benchmark::State& state) {
    NinetyDays& days = NinetyDays::shared();
    testing::TempDataFolder folder;
    const auto path = folder.path() / "memory.sqlite";
    const double end = days.end();
    const double general = state.range(0) == 0 ? end - 90 * 86'400.0 : end - 89 * 86'400.0;
    const double screens = state.range(0) == 0 ? end - 3 * 86'400.0 : general;
    int64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& file : MemoryStore::databaseFiles(path)) std::filesystem::remove(file);
        std::filesystem::copy_file(days.file(), path);
        auto store = std::make_unique<MemoryStore>(path);
        const int64_t before = store->observationCount(Date{0}, Date{end + 1});
        state.ResumeTiming();
        store->pruneHistory(Date{general}, Date{screens});
        state.PauseTiming();
        removed = before - store->observationCount(Date{0}, Date{end + 1});
        store.reset();
        state.ResumeTiming();
    }
    state.counters["captures_removed"] = static_cast<double>(removed);
    state.counters["captures_stored"] = static_cast<double>(NinetyDays::captureCount);
}
BENCHMARK(PruneNinetyDaysOfCaptures)->Arg(0)->Arg(1)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

Uuid numberedUuid(int64_t number) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012lld", static_cast<long long>(number));
    return *Uuid::parse(text);
}

// 10,000 messages and 10,000 remembered facts of prose-like words over 90 days.
class RecallCorpus {
public:
    static constexpr double now = 1'700'000'000;

    static RecallCorpus& shared() {
        static RecallCorpus corpus;
        return corpus;
    }
    MemoryStore& store() { return *store_; }

private:
    RecallCorpus() {
        store_ = std::make_unique<MemoryStore>(folder_.path() / "memory.sqlite");
        std::mt19937 random(11);
        std::vector<ChatMessage> messages;
        std::vector<MemoryRecord> facts;
        for (int64_t i = 0; i < 10'000; ++i) {
            const Date at{now - static_cast<double>(i) * 777};
            messages.push_back(ChatMessage{.id = numberedUuid(i),
                                           .role = i % 2 == 0 ? MessageRole::user : MessageRole::companion,
                                           .text = randomLine(random, 200),
                                           .createdAt = at});
            facts.push_back(MemoryRecord({.id = numberedUuid(100'000 + i),
                                         .kind = MemoryKind::preference,
                                         .text = randomLine(random, 80),
                                         .confidence = 0.7,
                                         .importance = 0.5,
                                         .source = "conversation",
                                         .createdAt = at,
                                         .updatedAt = at}));
        }
        store_->storeMessages(messages, "bench");
        store_->replaceMemories(facts);
    }

    testing::TempDataFolder folder_;
    std::unique_ptr<MemoryStore> store_;
};

// Argument 0: one common term; 1: two mid-frequency terms; 2: three rare terms; 3: a common
// term inside a named day. At most 12 snippets, as a chat lookup asks.
void LexicalRecallOverMessagesAndFacts(benchmark::State& state) {
    RecallCorpus& corpus = RecallCorpus::shared();
    const std::vector<std::string>& words = vocabulary();
    const std::string terms = state.range(0) == 0 || state.range(0) == 3 ? words[3]
                              : state.range(0) == 1                    ? words[400] + " " + words[900]
                                                                       : words[3000] + " " + words[4000] + " " + words[4500];
    std::optional<RecallTimeRange> range;
    if (state.range(0) == 3) range = RecallTimeRange{Date{RecallCorpus::now - 2 * 86'400}, Date{RecallCorpus::now - 86'400}};
    const RecallQuery query("question", terms, range);
    size_t found = 0;
    for (auto _ : state) {
        found = corpus.store().lexicalRecall(query, Date{RecallCorpus::now}, 12).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(LexicalRecallOverMessagesAndFacts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
