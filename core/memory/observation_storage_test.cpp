#include <thread>

#include <gtest/gtest.h>

#include "capture/capture_policy_delivery_rejection.hpp"
#include "capture/observation_text.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_rows.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::numberedLines;
using testing::sampleObservation;
using testing::TempDataFolder;

struct StoredRow {
    std::string text;
    std::optional<std::string> deltaBase;
    int64_t chainDepth = 0;
    int64_t textHash = 0;
    std::optional<std::string> deliveryStatus;
};

class ObservationStorage : public ::testing::Test {
protected:
    StoredRow row(const std::string& id) {
        return store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare(
                "SELECT text, delta_base, chain_depth, text_hash, delivery_status FROM observations WHERE source_id = ?");
            statement.bind(1, id);
            EXPECT_TRUE(statement.step()) << id;
            return StoredRow{statement.text(0), statement.optionalText(1), statement.int64(2), statement.int64(3),
                             statement.optionalText(4)};
        });
    }

    int64_t count(const std::string& sql) {
        return store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare(sql);
            statement.step();
            return statement.int64(0);
        });
    }

    // Capture `index` of one window: 40 lines, of which line 20 changes each time.
    static Observation poll(int index, const std::string& window = "Notes") {
        std::string text = numberedLines(20, "stable") + "\nchanging line " + std::to_string(index) + "\n" +
                           numberedLines(19, "tail");
        return sampleObservation("obs-" + window + "-" + std::to_string(index), 1000 + index, "Editor", window, text);
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(ObservationStorage, StoresRepeatedCapturesAsDeltas) {
    store.storeObservations({poll(0), poll(1)});
    EXPECT_EQ(row("obs-Notes-0").chainDepth, 0);
    EXPECT_FALSE(row("obs-Notes-0").deltaBase);
    const StoredRow delta = row("obs-Notes-1");
    EXPECT_EQ(delta.chainDepth, 1);
    EXPECT_EQ(delta.deltaBase, "obs-Notes-0");
    EXPECT_EQ(delta.text, "changing line 1");
    EXPECT_EQ(delta.textHash, ObservationText::hash(ObservationText::normalize(poll(1).text)));
    EXPECT_EQ(store.observationsWithIDs({"obs-Notes-1"}), std::vector{poll(1)});
}

TEST_F(ObservationStorage, ChainsStopAtTwentyDeltas) {
    std::vector<Observation> batch;
    for (int i = 0; i <= 22; ++i) batch.push_back(poll(i));
    store.storeObservations(batch);
    EXPECT_EQ(row("obs-Notes-20").chainDepth, 20);
    EXPECT_EQ(row("obs-Notes-21").chainDepth, 0);
    EXPECT_FALSE(row("obs-Notes-21").deltaBase);
    EXPECT_EQ(row("obs-Notes-22").chainDepth, 1);
    EXPECT_EQ(store.observations(Date{0}, Date{1e9}), batch);
}

TEST_F(ObservationStorage, StoresInFullWhenMostOfTheTextChanged) {
    Observation first = sampleObservation("a", 1, "Editor", "Notes", "short\nheader");
    Observation second = sampleObservation("b", 2, "Editor", "Notes", "short\nentirely different and longer text");
    store.storeObservations({first, second});
    EXPECT_FALSE(row("b").deltaBase);
    EXPECT_EQ(row("b").text, second.text);
}

TEST_F(ObservationStorage, FullTextSearchSeesTheWholeTextOfADelta) {
    Observation first = poll(0);
    first.text = "zebrafish report\n" + first.text;
    Observation second = poll(1);
    second.text = "zebrafish report\n" + second.text + "\nkingfisher";
    store.storeObservations({first, second});
    ASSERT_TRUE(row("obs-Notes-1").deltaBase);

    const auto ids = [](const std::vector<Observation>& list) {
        std::vector<std::string> result;
        for (const Observation& observation : list) result.push_back(observation.id);
        return result;
    };
    const std::vector<std::string> both = {"obs-Notes-1", "obs-Notes-0"};
    EXPECT_EQ(ids(store.searchObservations("ZEBRAFISH", std::nullopt, std::nullopt, 10)), both);
    EXPECT_EQ(ids(store.searchObservations("editor notes", std::nullopt, std::nullopt, 10)), both);
    EXPECT_EQ(ids(store.searchObservations("kingfisher", std::nullopt, std::nullopt, 10)),
              std::vector<std::string>{"obs-Notes-1"});
}

TEST_F(ObservationStorage, StoringTheSameBatchTwiceChangesNothing) {
    const std::vector<Observation> batch = {poll(0), poll(1), poll(0, "Other")};
    store.storeObservations(batch);
    store.storeObservations(batch);
    EXPECT_EQ(count("SELECT COUNT(*) FROM observations"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM observations_fts"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM observations_fts WHERE observations_fts MATCH 'stable'"), 3);
    EXPECT_EQ(row("obs-Notes-1").chainDepth, 1);
}

TEST_F(ObservationStorage, MarksCapturesPendingUnderAGeneration) {
    store.storeObservations({poll(0)});
    store.storeObservations({poll(1)}, "G1");
    EXPECT_FALSE(row("obs-Notes-0").deliveryStatus);
    EXPECT_EQ(row("obs-Notes-1").deliveryStatus, "pending");
    EXPECT_EQ(count("SELECT COUNT(*) FROM observations WHERE delivery_generation = 'G1'"), 1);
}

TEST_F(ObservationStorage, AChangedCapturePolicyStoresNothing) {
    for (const int turnsFalseAt : {1, 2, 3}) {
        int asked = 0;
        const auto check = [&] { return ++asked < turnsFalseAt; };
        EXPECT_THROW(store.storeObservations({poll(0), poll(1)}, std::nullopt, check), CapturePolicyDeliveryRejection)
            << turnsFalseAt;
        EXPECT_EQ(asked, turnsFalseAt);
        EXPECT_EQ(count("SELECT COUNT(*) FROM observations"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM observations_fts"), 0);
    }
    // The check comes first, also for an empty batch and during a reset.
    store.deleteAllMemory();
    EXPECT_THROW(store.storeObservations({}, std::nullopt, [] { return false; }), CapturePolicyDeliveryRejection);
    EXPECT_NO_THROW(store.storeObservations({}, std::nullopt, [] { return true; }));
}

TEST_F(ObservationStorage, RoundTripsEveryField) {
    Observation observation = poll(0);
    observation.source = "accessibility-background";
    observation.captureContext = CaptureContext{
        .spans = {{.start = 0, .length = 5, .kind = CaptureContext::Kind::surroundingUI}},
        .limitations = {CaptureContext::Limitation::characterLimit}};
    ObservationSourceMetadata& metadata = observation.sourceMetadata;
    metadata.bundleIdentifier = "org.gnome.TextEditor";
    metadata.documentURL = "file:///home/p/notes.txt";
    metadata.links = {{.url = "https://example.com", .label = "Example", .origin = ObservationLinkOrigin::literalText}};
    metadata.linksTruncated = true;
    metadata.sourceIdentity = {4321, Date{1'700'000'000.5}, "window-7"};
    ObservationTextBlock block;
    block.localID = "b0";
    block.length = 5;
    block.exposedAttribute = "AXValue";
    block.authoredAt = Date{1'600'000'000};
    metadata.textBlocks = {block};
    store.storeObservations({observation});

    EXPECT_EQ(store.observationsWithIDs({observation.id}), std::vector{observation});
    store.withConnection([](SqliteConnection* connection) {
        SqliteStatement statement = connection->prepare(
            "SELECT source_process_id, source_process_started_at, source_window_id, source_identity_json "
            "FROM observations");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.int64(0), 4321);
        EXPECT_DOUBLE_EQ(statement.real(1), 1'700'000'000.5);
        EXPECT_EQ(statement.text(2), "window-7");
        EXPECT_EQ(statement.text(3), R"({"processIdentifier":4321,"processStartedAt":721692800.5,"windowIdentifier":"window-7"})");
    });
}

TEST_F(ObservationStorage, ReadsBackAtMost256TextBlocks) {
    Observation observation = poll(0);
    for (int i = 0; i < 300; ++i) {
        ObservationTextBlock block;
        block.localID = std::to_string(i);
        block.exposedAttribute = "AXValue";
        observation.sourceMetadata.textBlocks.push_back(block);
    }
    store.storeObservations({observation});
    const Observation read = store.observationsWithIDs({observation.id}).at(0);
    EXPECT_EQ(read.sourceMetadata.textBlocks.size(), 256u);
    EXPECT_TRUE(read.sourceMetadata.textBlocksTruncated);
    EXPECT_EQ(read.sourceMetadata.textBlocks.back().localID, "255");
}

TEST_F(ObservationStorage, ReplacesIllFormedUtf8BeforeHashingAndStoring) {
    Observation observation = sampleObservation("bad", 1, "Edit\xFFor", "Notes", "caf\xC3 menu\nline");
    store.storeObservations({observation});
    const Observation read = store.observationsWithIDs({"bad"}).at(0);
    EXPECT_EQ(read.appName, "Edit\xEF\xBF\xBDor");
    EXPECT_EQ(read.text, "caf\xEF\xBF\xBD menu\nline");
    EXPECT_EQ(row("bad").textHash, ObservationText::hash(ObservationText::normalize(read.text)));
}

TEST_F(ObservationStorage, ABaseThatCannotBeRebuiltGivesAFullTextCapture) {
    store.storeObservations({poll(0), poll(1)});
    store.withConnection([](SqliteConnection* connection) {
        connection->execute("UPDATE observations SET delta_prefix = 99 WHERE source_id = 'obs-Notes-1'");
    });
    store.storeObservations({poll(2)});
    EXPECT_FALSE(row("obs-Notes-2").deltaBase);
    EXPECT_EQ(row("obs-Notes-2").chainDepth, 0);
}

TEST_F(ObservationStorage, ReadsSkipACaptureWhoseChainIsBroken) {
    store.storeObservations({poll(0), poll(1), poll(2), poll(0, "Other")});
    store.withConnection([](SqliteConnection* connection) {
        // Removing the base without rebuilding its dependants breaks obs-Notes-1 and obs-Notes-2.
        connection->execute("DELETE FROM observations WHERE source_id = 'obs-Notes-0'");
    });
    const std::vector<Observation> read = store.observations(Date{0}, Date{1e9});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, "obs-Other-0");
    EXPECT_EQ(store.searchObservations("stable", std::nullopt, std::nullopt, 10).size(), 1u);
}

TEST_F(ObservationStorage, CallersOnSeveralThreadsAreSerialised) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) store.storeObservations({poll(i, "Window " + std::to_string(t))});
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(store.observationCount(Date{0}, Date{1e9}), 100);
    // Each window starts a chain at its first capture and again after twenty deltas.
    EXPECT_EQ(count("SELECT COUNT(*) FROM observations WHERE chain_depth = 0"), 8);
    for (const Observation& observation : store.observations(Date{0}, Date{1e9})) {
        EXPECT_EQ(observation.text, poll(std::stoi(observation.id.substr(observation.id.rfind('-') + 1))).text);
    }
}

TEST_F(ObservationStorage, UnreadableProvenanceFailsTheRead) {
    store.storeObservations({poll(0)});
    for (const char* column : {"content_links_json", "source_identity_json", "text_blocks_json"}) {
        store.withConnection([&](SqliteConnection* connection) {
            connection->execute(std::string("UPDATE observations SET ") + column + " = '[{\"broken\":1}'");
        });
        try {
            store.observations(Date{0}, Date{1e9});
            ADD_FAILURE() << column;
        } catch (const MemoryStoreError& error) {
            EXPECT_EQ(error, MemoryStoreError::invalidObservationSourceMetadata("obs-Notes-0")) << column;
        }
        store.withConnection([&](SqliteConnection* connection) {
            connection->execute(std::string("UPDATE observations SET ") + column + " = NULL");
        });
    }
    store.withConnection(
        [](SqliteConnection* connection) { connection->execute("UPDATE observations SET capture_context = '{}'"); });
    EXPECT_THROW(store.observations(Date{0}, Date{1e9}), DecodingError);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// Rebuilding every stored capture (migrations, removals, long reads) keeps only recent texts.
TEST(RebuiltTextCache, KeepsABoundedNumberOfTextsAndBytes) {
    RebuiltTextCache cache;
    for (int i = 0; i < 1000; ++i) cache.remember("c" + std::to_string(i), "text " + std::to_string(i));
    EXPECT_EQ(cache.size(), RebuiltTextCache::maximumEntries);
    EXPECT_EQ(cache.find("c0"), nullptr);
    ASSERT_NE(cache.find("c999"), nullptr);
    EXPECT_EQ(*cache.find("c999"), "text 999");

    const std::string large(RebuiltTextCache::maximumBytes / 4, 'x');
    for (int i = 0; i < 10; ++i) cache.remember("large" + std::to_string(i), large);
    EXPECT_LE(cache.bytes(), RebuiltTextCache::maximumBytes);
    EXPECT_NE(cache.find("large9"), nullptr);
    EXPECT_EQ(cache.find("large0"), nullptr);
    cache.remember("huge", std::string(RebuiltTextCache::maximumBytes + 1, 'y'));
    EXPECT_EQ(cache.find("huge"), nullptr);
}

}  // namespace
}  // namespace tarvik
