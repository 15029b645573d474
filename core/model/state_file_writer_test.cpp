#include "model/state_file_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model/local_state_store.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;

std::string reference(const TarvikState& state) {
    return dumpJson(JsonEncoder(DateEncoding::iso8601).encode(state), JsonStyle::pretty);
}

std::string pretty(const Json& value) {
    std::string out;
    appendPrettyJson(out, value);
    return out;
}

TEST(PrettyJsonTest, WritesTheLibrarysBytes) {
    const Json cases[] = {
        Json::object(),
        Json::array(),
        Json(nullptr),
        Json(true),
        Json(std::numeric_limits<int64_t>::min()),
        Json(std::numeric_limits<uint64_t>::max()),
        Json(0.1),
        Json(-0.0),
        Json(1.0),
        Json(1e300),
        Json(std::numeric_limits<double>::quiet_NaN()),
        Json("plain / slash and \x7f delete"),
        Json("quote \" backslash \\ controls \b\f\n\r\t \x01\x1f end"),
        Json("caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xf0\x9f\x98\x80"),
        Json("bad \xff byte, cut \xe2\x80 sequence, overlong \xc0\xaf, surrogate \xed\xa0\x80 end"),
        Json::parse(R"({"b": [1, {"x": []}, [[]], {}], "a": {"nested": {"deep": ["v", null, false]}}, "\n key": 2})"),
        Json::object({{"bad \xfe key", "value"}, {"list", Json::array({Json::object(), Json::array({1, 2.5})})}}),
    };
    for (const Json& value : cases) {
        EXPECT_EQ(pretty(value), dumpJson(value, JsonStyle::pretty)) << value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

TEST(StateFileWriterTest, KeptRowsGiveTheSameBytesThroughEveryKindOfEdit) {
    PendingThread first = sampleRow("First");
    PendingThread second = sampleTypedTask("Second \xe2\x80\x94 typed");
    PendingThread third = sampleRow("Caf\xc3\xa9 plan", ThreadStatus::resolved);
    TarvikState state = sampleState({first, second, third});
    state.todoEntries.push_back({.threadID = second.id, .addedAt = Date{1'700'000'000}});

    StateFileWriter writer;
    StateFileWriter::Answer written = writer.encodeAfter(state, {}, 0);
    EXPECT_EQ(written.bytes, reference(state));

    struct Edit {
        const char* name;
        void (*apply)(TarvikState&);
    };
    const Edit edits[] = {
        {"nothing", [](TarvikState&) {}},
        {"rename a row", [](TarvikState& s) { s.pendingThreads[0].title = "First, renamed"; }},
        // Canonically equal to the old title but other bytes: the file must hold the new bytes.
        {"decompose an accent", [](TarvikState& s) { s.pendingThreads[2].title = "Cafe\xcc\x81 plan"; }},
        {"close a row", [](TarvikState& s) { s.pendingThreads[0].status = ThreadStatus::resolved; }},
        {"move a row to the front",
         [](TarvikState& s) { std::rotate(s.pendingThreads.begin(), s.pendingThreads.end() - 1, s.pendingThreads.end()); }},
        {"add a row", [](TarvikState& s) { s.pendingThreads.push_back(sampleRow("Fourth")); }},
        {"repeat a row id", [](TarvikState& s) {
             PendingThread twin = s.pendingThreads[1];
             twin.title = "Twin";
             s.pendingThreads.push_back(twin);
         }},
        {"remove a row", [](TarvikState& s) { s.pendingThreads.erase(s.pendingThreads.begin()); }},
        {"change outside the rows", [](TarvikState& s) { s.preferences.historyRetentionDays = 60; }},
        {"remove every row", [](TarvikState& s) { s.pendingThreads.clear(); }},
        {"add rows again", [](TarvikState& s) { s.pendingThreads = {sampleRow("Again \"quoted\"\n")}; }},
    };
    for (const Edit& edit : edits) {
        edit.apply(state);
        for (const char* time : {"", ", written twice"}) {
            written = writer.encodeAfter(state, written.bytes, written.number);
            EXPECT_EQ(written.bytes, reference(state)) << edit.name << time;
        }
    }
}

// The kept rows' text is copied from the bytes given only when they are named as the latest
// answer: the file of an older answer, or none, has every row encoded afresh.
TEST(StateFileWriterTest, RowsAreCopiedOnlyFromTheLatestAnswer) {
    using Answer = StateFileWriter::Answer;
    struct Case {
        const char* name;
        // The bytes and number given, from the older and the latest answer.
        std::pair<std::string, uint64_t> (*given)(const Answer& older, const Answer& latest);
    };
    const Case cases[] = {
        {"an older answer", [](const Answer& older, const Answer&) { return std::pair{older.bytes, older.number}; }},
        {"the latest answer cut short",
         [](const Answer&, const Answer& latest) { return std::pair{latest.bytes.substr(1), latest.number}; }},
        {"none", [](const Answer&, const Answer&) { return std::pair{std::string(), uint64_t{0}}; }},
    };
    for (const Case& c : cases) {
        TarvikState state = sampleState({sampleRow("First"), sampleTypedTask("Second")});
        StateFileWriter writer;
        const Answer older = writer.encodeAfter(state, {}, 0);
        // Of the same length: the older bytes are as long as the latest.
        state.pendingThreads[0].title = "Fir5t";
        const Answer latest = writer.encodeAfter(state, older.bytes, older.number);
        ASSERT_EQ(latest.bytes, reference(state)) << c.name;
        const auto [previous, number] = c.given(older, latest);
        EXPECT_EQ(writer.encodeAfter(state, previous, number).bytes, reference(state)) << c.name;
    }
}

// The rows kept with their text between saves are the state's own rows, shared, not copies: the
// writer lasts as long as the application, and a copy of every row is as large as the state.
TEST(StateFileWriterTest, KeepsTheRowsItWroteSharedWithTheState) {
    TarvikState state = sampleState({sampleRow("One"), sampleTypedTask("Two")});
    // Holders besides the state's own list.
    const auto otherHolders = [&state](size_t i) { return state.pendingThreads.sharedAt(i).use_count() - 2; };
    StateFileWriter writer;
    writer.encode(state);
    EXPECT_EQ(otherHolders(0), 1) << "the writer keeps a copy of the row";
    EXPECT_EQ(otherHolders(1), 1) << "the writer keeps a copy of the row";
    // Changed, the state's row is another one; the next save lets the old one go.
    state.pendingThreads[0].title = "One, renamed";
    EXPECT_EQ(otherHolders(0), 0);
    EXPECT_EQ(writer.encode(state), reference(state));
    EXPECT_EQ(otherHolders(0), 1);
}

TEST(StateFileWriterTest, TheStoreWritesWhatTheLibraryWould) {
    TarvikState state = sampleState({sampleRow("One"), sampleTypedTask("Two")});
    EXPECT_EQ(LocalStateStore::encode(state), reference(state));
}

}  // namespace
}  // namespace tarvik
