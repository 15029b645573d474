#include "model/local_state_store.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <regex>

#include "foundation/log.hpp"
#include "memory/memory_store.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::TempDataFolder;

std::string fixture(std::string_view name) {
    return readFile(fs::path(TARVIK_SOURCE_DIR) / "core/model/testdata" / name);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Captures the state store's log lines for the life of the object.
class LogCapture {
public:
    LogCapture() {
        loggedLines().clear();
        setLogSinkForTesting([](std::string_view, std::string_view category, LogLevel, std::string_view message) {
            if (category == "state-store") loggedLines().emplace_back(message);
        });
    }
    ~LogCapture() { setLogSinkForTesting(nullptr); }
    const std::vector<std::string>& lines() const { return loggedLines(); }
};

class LocalStateStoreTest : public ::testing::Test {
protected:
    LocalStateStoreTest()
        : clock_(std::make_shared<ManualClock>(Date{1'709'647'629})),  // 2024-03-05T14:07:09Z
          store_(folder_ / "Tarvik" / "state.json", {.clock = clock_, .timeZone = "UTC"}) {}

    fs::path stateFile() const { return store_.fileURL(); }
    void write(std::string_view bytes) const {
        createPrivateDirectories(store_.dataFolder());
        writePrivateFile(stateFile(), bytes);
    }
    StateStoreError loadError() const {
        try {
            store_.load();
        } catch (const StateStoreError& error) {
            return error;
        }
        throw std::runtime_error("load succeeded");
    }

    TempDataFolder folder_;
    std::shared_ptr<ManualClock> clock_;
    LocalStateStore store_;
};

TEST_F(LocalStateStoreTest, NoFileGivesAFreshStateAndCreatesNothing) {
    EXPECT_EQ(store_.load(), TarvikState{});
    EXPECT_EQ(store_.load().version, 41);
    EXPECT_FALSE(fs::exists(store_.dataFolder()));
}

TEST_F(LocalStateStoreTest, UnreadableFilesAreCopiedAsideAndKept) {
    const char* cases[] = {"{}", "not json", "[1,2]", R"({"version":"41"})", R"({"version":4.5})",
                           R"({"version":41,"preferences":{"petVisible":true}})"};
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        write(bytes);
        const StateStoreError error = loadError();
        ASSERT_EQ(error.kind(), StateStoreError::Kind::corruptState);
        const std::string name = error.backupPath().filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(state\.corrupt-20240305-140709-[0-9A-F-]{36}\.json)"))) << name;
        EXPECT_EQ(error.backupPath().parent_path(), store_.dataFolder());
        EXPECT_EQ(readFile(error.backupPath()), bytes);
        EXPECT_EQ(readFile(stateFile()), bytes);
        const std::string start =
            "Tarvik could not read its local state. The original was preserved at " + error.backupPath().string() + ". ";
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(start, 0), 0u);
        // The reason follows as a sentence of its own, whether or not it names a key.
        EXPECT_FALSE(message.substr(start.size()).starts_with(":")) << message;
        EXPECT_FALSE(error.reason().empty());
        fs::remove(error.backupPath());
    }
}

TEST_F(LocalStateStoreTest, TwoFailedLoadsInOneSecondMakeTwoCopies) {
    write("{}");
    const fs::path first = loadError().backupPath();
    const fs::path second = loadError().backupPath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(LocalStateStoreTest, NewerFilesAreNeitherReadNorOverwritten) {
    const std::string bytes = R"({"version": 42, "whatever": "a newer build wrote"})";
    write(bytes);
    const StateStoreError error = loadError();
    EXPECT_EQ(error, StateStoreError::unsupportedVersion(42));
    EXPECT_STREQ(error.what(), "Tarvik state version 42 is newer than this app supports.");
    EXPECT_THROW(store_.save(TarvikState{}), StateStoreError);
    EXPECT_EQ(readFile(stateFile()), bytes);
    EXPECT_EQ(namesIn(store_.dataFolder()), std::vector<std::string>{"state.json"});
}

TEST_F(LocalStateStoreTest, SaveRefusesOnlyATopLevelNewerVersion) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"version": 42})", true},
        {R"({"version": 42.0, "pendingThreads": []})", true},
        {R"({"a": 1, "version": 1, "version": 99})", true},
        {R"({"version": 41})", false},
        {R"({"version": null})", false},
        {R"({"nested": {"version": 99}, "list": [{"version": 99}]})", false},
        {R"({"version": "99"})", false},
        {R"({"version": {"major": 99}})", false},
        {R"({"version": 99.5})", false},
        {R"([{"version": 99}])", false},
        {R"({"version": 99)", false},
        {R"({"version": 99} trailing)", false},
        {"", false},
    };
    for (const auto& [bytes, refused] : cases) {
        SCOPED_TRACE(bytes);
        write(bytes);
        if (refused) {
            EXPECT_THROW(store_.save(TarvikState{}), StateStoreError);
            EXPECT_EQ(readFile(stateFile()), bytes);
        } else {
            EXPECT_NO_THROW(store_.save(TarvikState{}));
            EXPECT_EQ(store_.load(), TarvikState{});
        }
    }
}

TEST_F(LocalStateStoreTest, ANewerFileWrittenAfterASaveIsStillRefused) {
    store_.save(TarvikState{});
    writeFileAtomically(stateFile(), R"({"version": 42})");
    EXPECT_THROW(store_.save(TarvikState{}), StateStoreError);

    // A state of a newer version saved by this store is guarded the same way.
    TarvikState newer;
    newer.version = 42;
    write("{}");
    store_.save(newer);
    EXPECT_THROW(store_.save(TarvikState{}), StateStoreError);
}

// A save copies the unchanged rows' text from the file the store wrote last, and only from that
// file: after one another program wrote since (loaded or not), or a write that failed, every row
// is encoded afresh.
TEST_F(LocalStateStoreTest, ASaveCopiesRowsOnlyFromTheFileItWroteLast) {
    struct Case {
        const char* name;
        // What happens after the first save; answers the state saved next.
        std::function<TarvikState(const LocalStateStore&, TarvikState, bool& failing)> between;
    };
    const Case cases[] = {
        {"nothing", [](const LocalStateStore&, TarvikState state, bool&) {
             state.pendingThreads[1].title = "Four!";
             return state;
         }},
        {"another program's file of the same length", [this](const LocalStateStore&, TarvikState state, bool&) {
             TarvikState other = state;
             other.pendingThreads[0].title = "Tw0";
             writeFileAtomically(stateFile(), LocalStateStore::encode(other));
             state.pendingThreads[1].title = "Four!";
             return state;
         }},
        // The middle row unchanged but a byte nearer the start, and the file loaded before the save.
        {"another program's file of the same length, loaded", [this](const LocalStateStore& store, TarvikState state, bool&) {
             state.pendingThreads[0].title = "On";
             state.pendingThreads[2].title = "Five!";
             writeFileAtomically(stateFile(), LocalStateStore::encode(state));
             return store.load();
         }},
        // Saved again, as a retry would.
        {"a failed write", [](const LocalStateStore& store, TarvikState state, bool& failing) {
             state.pendingThreads[1].title = "Thr3e";
             failing = true;
             EXPECT_THROW(store.save(state), FileError);
             failing = false;
             return state;
         }},
    };
    for (const Case& c : cases) {
        bool failing = false;
        const LocalStateStore store(stateFile(), {.writeHooks = {.beforeRename = [&failing] {
                                                      if (failing) throw FileError("power cut");
                                                  }}});
        const TarvikState first = testing::sampleState({testing::sampleRow("One"), testing::sampleRow("Three"), testing::sampleRow("Five")});
        store.save(first);
        const TarvikState next = c.between(store, first, failing);
        store.save(next);
        EXPECT_EQ(readFile(stateFile()), LocalStateStore::encode(next)) << c.name;
    }
}

TEST_F(LocalStateStoreTest, ReadFailuresPassThroughWithoutACopy) {
    fs::create_directories(stateFile());
    EXPECT_THROW(store_.load(), FileError);
    EXPECT_THROW(store_.save(TarvikState{}), FileError);
    EXPECT_EQ(namesIn(store_.dataFolder()), std::vector<std::string>{"state.json"});
}

TEST_F(LocalStateStoreTest, SavingOverAnUnreadableFileReplacesIt) {
    write("garbage");
    TarvikState state;
    state.preferences.petVisible = false;
    store_.save(state);
    EXPECT_EQ(store_.load(), state);
}

TEST_F(LocalStateStoreTest, SaveWritesAPrivateSortedPrettyFile) {
    TarvikState state;
    state.accountedWindowEnd = Date{1'709'647'629.75};
    state.preferences.blockedDomains = {"example.com"};
    state.agentActivity.push_back({.id = Uuid::random(),
                                   .at = Date{1'709'647'629},
                                   .identity = "code",
                                   .appName = "VS Code",
                                   .tool = AgentTool::readWorkLog,
                                   .detail = "day notes, 3 days"});
    state.agentActivity.back().identity = "/usr/bin/code";
    store_.save(state);

    struct stat fileStatus {};
    ASSERT_EQ(::stat(stateFile().c_str(), &fileStatus), 0);
    EXPECT_EQ(fileStatus.st_mode & 0777, 0600u);
    struct stat folderStatus {};
    ASSERT_EQ(::stat(store_.dataFolder().c_str(), &folderStatus), 0);
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);

    const std::string bytes = readFile(stateFile());
    EXPECT_EQ(bytes.rfind("{\n  \"accountedWindowEnd\": \"2024-03-05T14:07:09Z\",\n  \"agentActivity\"", 0), 0u);
    EXPECT_NE(bytes.find("\"/usr/bin/code\""), std::string::npos);
    EXPECT_EQ(LocalStateStore::decode(bytes).state, store_.load());
}

TEST_F(LocalStateStoreTest, DatesBeyondFourDigitYearsStillLoad) {
    TarvikState state;
    state.accountedWindowEnd = Date{std::numeric_limits<double>::infinity()};
    state.dayAccountedThrough = Date{-1e18};
    state.weekAccountedThrough = Date{std::numeric_limits<double>::quiet_NaN()};
    store_.save(state);
    const TarvikState loaded = store_.load();
    EXPECT_EQ(formatIso8601(*loaded.accountedWindowEnd), "9999-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(*loaded.dayAccountedThrough), "0000-01-01T00:00:00Z");
    EXPECT_EQ(*loaded.weekAccountedThrough, Date{0});
}

TEST_F(LocalStateStoreTest, AnInterruptedSaveLeavesTheOldFile) {
    TarvikState before;
    store_.save(before);
    const std::string bytes = readFile(stateFile());

    TarvikState after;
    after.preferences.petVisible = false;
    const LocalStateStore failing(stateFile(), {.writeHooks = {.beforeRename = [] { throw FileError("power cut"); }}});
    EXPECT_THROW(failing.save(after), FileError);
    EXPECT_EQ(readFile(stateFile()), bytes);
    EXPECT_EQ(namesIn(store_.dataFolder()), std::vector<std::string>{"state.json"});
}

TEST_F(LocalStateStoreTest, LogsOneLineForAnyNumberOfLeftOutValues) {
    LogCapture capture;
    write(R"({"version":41,"preferences":{"petVisible":true},"pendingThreads":[{"id":1},{"id":2}],"rowReview":3})");
    const TarvikState state = store_.load();
    EXPECT_TRUE(state.pendingThreads.empty());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "Left out 3 unreadable state values: pendingThreads.0, pendingThreads.1, rowReview");

    write(R"({"version":41,"preferences":{"petVisible":true},"pendingThreads":[]})");
    store_.load();
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(LocalStateStoreTest, DecodeNeitherUpgradesNorLogs) {
    LogCapture capture;
    const DecodedState decoded = LocalStateStore::decode(fixture("state-v1.json"));
    EXPECT_EQ(decoded.state.version, 1);
    EXPECT_EQ(decoded.state.todoEntries.size(), 1u);
    EXPECT_EQ(decoded.droppedPaths, std::vector<std::string>{"pendingThreads.3"});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_THROW(LocalStateStore::decode("{"), DecodingError);
}

TEST_F(LocalStateStoreTest, VersionOneFileGetsEveryUpgrade) {
    write(fixture("state-v1.json"));
    const TarvikState state = store_.load();
    EXPECT_EQ(state.version, 41);
    ASSERT_EQ(state.pendingThreads.size(), 3u);
    EXPECT_EQ(state.pendingThreads[0].status, ThreadStatus::expired);   // resolved and suppressed
    EXPECT_EQ(state.pendingThreads[1].status, ThreadStatus::resolved);  // resolved and done
    EXPECT_FALSE(state.pendingThreads[2].workPresentation);
    EXPECT_TRUE(state.tracks.empty());
    EXPECT_TRUE(state.todoEntries.empty());
    EXPECT_EQ(state.memories.size(), 1u);
    EXPECT_EQ(state.conversation.size(), 1u);
    EXPECT_FALSE(state.preferences.petVisible);
    EXPECT_TRUE(state.preferences.assistantHasWorked);
    EXPECT_EQ(state.preferences.historyRetentionDays, 90);
    EXPECT_EQ(state.preferences.blockedApplications,
              (std::vector<BlockedApplication>{{std::nullopt, "1Password"}, {std::nullopt, "Keychain Access"}}));

    // Saved again, the file has the current form and no longer carries the older keys.
    store_.save(state);
    const Json saved = parseJson(readFile(stateFile()));
    EXPECT_EQ(saved["version"], 41);
    for (const char* key : {"memories", "conversation", "storylines"}) EXPECT_FALSE(saved.contains(key)) << key;
    EXPECT_FALSE(saved["preferences"].contains("blockedApplications"));
}

TEST_F(LocalStateStoreTest, OpenTracksAreRecolouredInCreationOrder) {
    write(fixture("state-v30.json"));
    const TarvikState state = store_.load();
    std::map<std::string, TrackColor> colours;
    for (const Track& track : state.tracks) colours[track.title] = track.color;
    EXPECT_EQ(colours, (std::map<std::string, TrackColor>{{"Oldest", TrackColor::blue},
                                                          {"First", TrackColor::green},
                                                          {"Second", TrackColor::teal},
                                                          {"Third", TrackColor::indigo},
                                                          {"Done", TrackColor::teal}}));
    // Open rows of version 30 keep their presentation; the To-do lists of files before 38 go.
    EXPECT_TRUE(state.pendingThreads[0].workPresentation);
    EXPECT_TRUE(state.todoEntries.empty());
    EXPECT_TRUE(state.closedTodoEntries.empty());
    EXPECT_EQ(state.accountedWindowEnd, parseIso8601("2023-06-01T12:50:00Z"));
}

TEST_F(LocalStateStoreTest, UpgradeStepsByStoredVersion) {
    struct Case {
        int64_t version;
        std::vector<std::string> tracks;
        std::vector<TrackColor> colours;
        size_t todoEntries;
    };
    const std::vector<std::string> all = {"All expired", "One done", "No rows left", "Open, expired rows"};
    const std::vector<TrackColor> stored = {TrackColor::indigo, TrackColor::mint, TrackColor::green, TrackColor::purple};
    const Case cases[] = {
        {34, {"One done", "No rows left", "Open, expired rows"}, {TrackColor::mint, TrackColor::green, TrackColor::blue}, 0},
        {35, {"One done", "No rows left", "Open, expired rows"}, {TrackColor::mint, TrackColor::green, TrackColor::purple}, 0},
        {36, all, stored, 0},
        {37, all, stored, 0},
        {38, all, stored, 1},
        {41, all, stored, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Json json = parseJson(fixture("state-v35.json"));
        json["version"] = c.version;
        write(json.dump());
        const TarvikState state = store_.load();
        std::vector<std::string> titles;
        std::vector<TrackColor> colours;
        for (const Track& track : state.tracks) {
            titles.push_back(track.title);
            colours.push_back(track.color);
        }
        EXPECT_EQ(titles, c.tracks);
        EXPECT_EQ(colours, c.colours);
        EXPECT_EQ(state.todoEntries.size(), c.todoEntries);
    }
}

TEST_F(LocalStateStoreTest, CurrentFileLoadsWhole) {
    write(fixture("state-v41.json"));
    LogCapture capture;
    const TarvikState state = store_.load();
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(state, LocalStateStore::decode(fixture("state-v41.json")).state);
    EXPECT_EQ(state.preferences.assistantSource(), AssistantSource::key);
    EXPECT_EQ(state.preferences.openRouterModel(), AssistantModel::haiku);
    ASSERT_TRUE(state.preferences.agentConnections);
    EXPECT_TRUE(state.preferences.agentConnections->front().lastRefusal);
    EXPECT_EQ(state.workstreamMap.workstreams.front().userName, "Travel");
    EXPECT_EQ(state.evidenceDelivery.stateRevision, 57u);
    ASSERT_TRUE(state.evidenceDelivery.lastAppliedReceipt);
    EXPECT_EQ(state.evidenceDelivery.lastAppliedReceipt->reconciliationAudit->decisions.front().disposition,
              ReconciliationDisposition::seen);
    EXPECT_EQ(state.rowReview.queue.size(), 1u);
    EXPECT_EQ(state.loginItemReminder.shownCount, 1);
    EXPECT_EQ(state.agentActivity.front().undo->taskID(), state.pendingThreads.front().id);
    EXPECT_EQ(state.appliedChangeReferencesByMessageID.size(), 1u);

    store_.save(state);
    EXPECT_EQ(store_.load(), state);
    // What this build writes is what it read.
    EXPECT_EQ(parseJson(readFile(stateFile())), parseJson(LocalStateStore::encode(state)));
}

TEST_F(LocalStateStoreTest, ResetMarkerLiesBesideTheDataFolder) {
    EXPECT_EQ(store_.resetMarkerURL(), folder_ / "Tarvik.reset-pending");
    store_.markResetPending();
    EXPECT_EQ(readFile(store_.resetMarkerURL()), "Tarvik reset pending\n");
    store_.clearResetMarker();
    EXPECT_FALSE(fs::exists(store_.resetMarkerURL()));
    EXPECT_NO_THROW(store_.clearResetMarker());
}

TEST_F(LocalStateStoreTest, PendingResetIsFinishedAtLaunch) {
    std::vector<fs::path> discarded;
    const LocalStateStore store(stateFile(), {.discardRestoreMaterial = [&](const fs::path& folder) {
                                                  discarded.push_back(folder);
                                              }});
    store.save(TarvikState{});

    // Without a marker nothing happens, even with a data folder in place.
    store.completePendingReset();
    EXPECT_TRUE(fs::exists(stateFile()));
    EXPECT_TRUE(discarded.empty());

    store.markResetPending();
    store.completePendingReset();
    EXPECT_EQ(discarded, std::vector<fs::path>{store.dataFolder()});
    EXPECT_FALSE(fs::exists(store.dataFolder()));
    EXPECT_FALSE(fs::exists(store.resetMarkerURL()));
}

TEST_F(LocalStateStoreTest, FailedDiscardLeavesTheMarkerAndTheData) {
    const LocalStateStore store(stateFile(), {.discardRestoreMaterial = [](const fs::path&) {
                                                  throw FileError("cannot list the parent folder");
                                              }});
    store.save(TarvikState{});
    store.markResetPending();
    EXPECT_THROW(store.completePendingReset(), FileError);
    EXPECT_TRUE(fs::exists(stateFile()));
    EXPECT_TRUE(fs::exists(store.resetMarkerURL()));
    EXPECT_THROW(store.deleteAll(), FileError);
    EXPECT_TRUE(fs::exists(stateFile()));
}

TEST_F(LocalStateStoreTest, DeleteAllRemovesOnlyWhatTarvikMade) {
    // The data folder was pointed at a folder that also holds the person's own files.
    const fs::path data = store_.dataFolder();
    fs::create_directories(data / "Photos");
    writePrivateFile(data / "Photos" / "cat.jpg", "meow");
    writePrivateFile(data / "notes.txt", "mine");
    writePrivateFile(data / "memory.txt", "mine too");
    writePrivateFile(data / "state.json.bak", "mine as well");
    store_.save(TarvikState{});
    write("{}");
    loadError();  // leaves a corrupt copy
    for (const char* own : {"memory.sqlite", "memory.sqlite-wal", "memory.sqlite-shm", "codex-usage.jsonl",
                            "last-successful-build", ".restore-migration", ".state.json.tmp-a1b2c3"}) {
        writePrivateFile(data / own, "tarvik");
    }
    fs::create_directories(data / "memory.corrupt-20240305-140709-E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    writePrivateFile(data / "memory.corrupt-20240305-140709-E621E1F8-C36C-495A-93FC-0C247A3E6E5F" / "memory.sqlite", "x");

    store_.deleteAll();
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"Photos", "memory.txt", "notes.txt", "state.json.bak"}));
    EXPECT_EQ(readFile(data / "Photos" / "cat.jpg"), "meow");

    // A folder of nothing but other files is left as it was.
    store_.deleteAll();
    EXPECT_EQ(namesIn(data).size(), 4u);
}

TEST_F(LocalStateStoreTest, DeleteAllRemovesAFolderOfTarvikOnly) {
    store_.save(TarvikState{});
    writePrivateFile(store_.dataFolder() / "memory.sqlite", "db");
    store_.deleteAll();
    EXPECT_FALSE(fs::exists(store_.dataFolder()));
    EXPECT_NO_THROW(store_.deleteAll());
}

TEST_F(LocalStateStoreTest, DeleteAllThroughALinkKeepsTheLink) {
    const fs::path target = folder_ / "real";
    fs::create_directories(target);
    fs::create_directory_symlink(target, folder_ / "linked");
    const LocalStateStore store(folder_ / "linked" / "state.json");
    store.save(TarvikState{});
    store.deleteAll();
    EXPECT_TRUE(fs::is_symlink(folder_ / "linked"));
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(LocalStateStoreTest, NeverRemovesTheRootOrTheHomeFolder) {
    const char* previousHome = std::getenv("HOME");
    const std::string savedHome = previousHome ? previousHome : "";
    const fs::path home = folder_ / "home" / "ada";
    fs::create_directories(home);
    writePrivateFile(home / "state.json", "{}");
    ::setenv("HOME", home.c_str(), 1);

    for (const fs::path& folder : {fs::path(home), home.parent_path(), fs::path("/")}) {
        SCOPED_TRACE(folder.string());
        const LocalStateStore store(folder / "state.json");
        EXPECT_THROW(store.deleteAll(), FileError);
        store.markResetPending();
        EXPECT_THROW(store.completePendingReset(), FileError);
        store.clearResetMarker();
    }
    EXPECT_TRUE(fs::exists(home / "state.json"));
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LocalStateStoreTest, AMarkerThatCannotBeInspectedIsNotTakenAsAbsent) {
    // A folder that is a link to itself cannot be looked into (ELOOP), like one without permission.
    fs::create_directory_symlink(folder_ / "loop", folder_ / "loop");
    const LocalStateStore store(folder_ / "loop" / "Tarvik" / "state.json");
    EXPECT_THROW(store.completePendingReset(), FileError);
    // Where the marker's folder is simply missing there is nothing to finish.
    EXPECT_NO_THROW(LocalStateStore(folder_ / "missing" / "Tarvik" / "state.json").completePendingReset());
}

TEST_F(LocalStateStoreTest, TheHomeFolderIsTheStoresOwn) {
    // The process's HOME is elsewhere; the store was set up for a person whose home is `home`.
    const fs::path home = folder_ / "home" / "ada";
    fs::create_directories(home);
    writePrivateFile(home / "state.json", "{}");
    const LocalStateStore store =
        LocalStateStore::forEnvironment({{"TARVIK_DATA_DIRECTORY", home.string()}, {"HOME", home.string()}});
    EXPECT_THROW(store.deleteAll(), FileError);
    EXPECT_TRUE(fs::exists(home / "state.json"));
}

// Saves in a child process that stops inside its write, with the temporary file written, and is
// then killed. Returns the child's temporary file.
fs::path killedWhileSaving(const fs::path& stateFile) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const LocalStateStore store(stateFile, {.writeHooks = {.beforeRename = [&] {
                                                    const char byte = 1;
                                                    if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
                                                    for (;;) ::pause();
                                                }}});
        store.save(TarvikState{});
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const auto& entry : fs::directory_iterator(stateFile.parent_path())) {
        if (isAtomicWriteTemporary(entry.path().filename().string(), stateFile.filename().string())) return entry.path();
    }
    ADD_FAILURE() << "the killed save left no temporary file";
    return {};
}

// What a fresh start of the application does with the store: run in a new process, so its own
// start comes after everything the killed one wrote.
size_t removedAtNextStart(const LocalStateStore& store) {
    int result[2];
    EXPECT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        size_t removed = 0;
        try {
            removed = store.removeStaleTemporaries();
        } catch (...) {
            ::_exit(1);
        }
        const bool written = ::write(result[1], &removed, sizeof removed) == static_cast<ssize_t>(sizeof removed);
        ::_exit(written ? 0 : 1);
    }
    ::close(result[1]);
    size_t removed = 0;
    EXPECT_EQ(::read(result[0], &removed, sizeof removed), static_cast<ssize_t>(sizeof removed));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return removed;
}

TEST_F(LocalStateStoreTest, TheNextStartRemovesTemporariesOfAKilledSave) {
    store_.save(TarvikState{});
    const std::string saved = readFile(stateFile());
    const fs::path stale = killedWhileSaving(stateFile());
    ASSERT_FALSE(stale.empty());
    // Temporaries of other files, and whatever else is in the folder, are not the store's.
    writePrivateFile(store_.dataFolder() / ".notes.txt.tmp-a1b2c3", "mine");
    writePrivateFile(store_.dataFolder() / "state.json.tmp-a1b2c3", "mine");

    // This process started before the killed save: its temporary file is not yet known to be stale.
    EXPECT_EQ(store_.removeStaleTemporaries(), 0u);
    EXPECT_TRUE(fs::exists(stale));

    // The next start comes later than the kill; the clock of process starts counts in ticks, so the
    // file is dated back rather than the test waiting out a tick.
    fs::last_write_time(stale, fs::last_write_time(stale) - std::chrono::seconds(2));
    EXPECT_EQ(removedAtNextStart(store_), 1u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(namesIn(store_.dataFolder()), (std::vector<std::string>{".notes.txt.tmp-a1b2c3", "state.json",
                                                                      "state.json.tmp-a1b2c3"}));
    EXPECT_EQ(store_.load(), TarvikState{});
    EXPECT_EQ(readFile(stateFile()), saved);
}

TEST_F(LocalStateStoreTest, EveryFileTheApplicationWritesIsOnTheDataFolderList) {
    // Each writer of the data folder, as the application runs it.
    const fs::path data = store_.dataFolder();
    store_.save(TarvikState{});
    write("{}");
    loadError();
    killedWhileSaving(stateFile());
    { MemoryStore memory(data / DataFolder::memoryDatabaseName); }
    writePrivateFile(data / DataFolder::memoryDatabaseName, "not a database");
    const MemoryStore::Recovery recovered = MemoryStore::recovering(data / DataFolder::memoryDatabaseName);
    EXPECT_TRUE(recovered.quarantineDirectory);

    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
        ++entries;
        EXPECT_TRUE(DataFolder::isOwnEntry(entry.path().filename().string())) << entry.path().filename();
    }
    EXPECT_GE(entries, 5u);
    store_.deleteAll();
    EXPECT_FALSE(fs::exists(data));
}

TEST(DataFolder, Location) {
    const std::pair<Environment, std::string> cases[] = {
        {{{"TARVIK_DATA_DIRECTORY", "/srv/tarvik"}, {"HOME", "/home/ada"}}, "/srv/tarvik"},
        {{{"TARVIK_DATA_DIRECTORY", ""}, {"HOME", "/home/ada"}}, "/home/ada/.local/share/Tarvik"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data/ada"}}, "/data/ada/Tarvik"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "relative/share"}}, "/home/ada/.local/share/Tarvik"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", ""}}, "/home/ada/.local/share/Tarvik"},
        {{{"TARVIK_DATA_DIRECTORY", "data"}}, "data"},
    };
    for (const auto& [environment, expected] : cases) EXPECT_EQ(DataFolder::location(environment), expected);
}

TEST(DataFolder, SiblingsAreNamedAfterTheFolder) {
    EXPECT_EQ(DataFolder::sibling("/home/ada/.local/share/Tarvik", ".reset-pending"),
              "/home/ada/.local/share/Tarvik.reset-pending");
    EXPECT_EQ(DataFolder::sibling("/srv/data/", ".lock"), "/srv/data.lock");
    EXPECT_EQ(DataFolder::sibling("/srv/a/../data", ".lock"), "/srv/data.lock");
}

TEST(DataFolder, StoreForTheEnvironment) {
    TempDataFolder folder;
    const LocalStateStore configured = LocalStateStore::forEnvironment({{"TARVIK_DATA_DIRECTORY", (folder / "d").string()}});
    EXPECT_EQ(configured.fileURL(), folder / "d" / "state.json");
    EXPECT_FALSE(fs::exists(folder / "d"));

    const LocalStateStore byDefault =
        LocalStateStore::forEnvironment({{"HOME", folder.path().string()}, {"XDG_DATA_HOME", (folder / "xdg").string()}});
    EXPECT_EQ(byDefault.fileURL(), folder / "xdg" / "Tarvik" / "state.json");
    EXPECT_TRUE(fs::is_directory(folder / "xdg"));
    EXPECT_FALSE(fs::exists(folder / "xdg" / "Tarvik"));
}

}  // namespace
}  // namespace tarvik
