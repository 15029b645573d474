#include "backends/codex_rollout_retention.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>

#include <gtest/gtest.h>

#include "foundation/files.hpp"
#include "foundation/json.hpp"
#include "foundation/log.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr double day = 86400;
const Date now = *parseIso8601("2026-03-05T14:07:09Z");

std::mutex logMutex;
std::vector<std::string> logLines;

void recordLog(std::string_view, std::string_view category, LogLevel, std::string_view message) {
    std::lock_guard lock(logMutex);
    logLines.push_back(std::string(category) + ": " + std::string(message));
}

class RetentionTest : public ::testing::Test {
protected:
    // A rollout whose first line records `cwd`, last modified `ageDays` before now.
    std::filesystem::path rollout(const std::filesystem::path& relative, const std::string& cwd, double ageDays,
                                  const std::string& firstLine = {}) const {
        const std::filesystem::path path = sessions / relative;
        createPrivateDirectories(path.parent_path());
        const std::string line =
            firstLine.empty() ? dumpJson(Json{{"type", "session_meta"}, {"payload", {{"cwd", cwd}, {"id", "x"}}}}) : firstLine;
        writePrivateFile(path, line + "\n{\"type\":\"event\"}\n");
        age(path, ageDays);
        return path;
    }

    static void age(const std::filesystem::path& path, double ageDays) {
        const double modified = now.secondsSince1970 - ageDays * day;
        const timespec times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    std::string ownRun(const std::string& name = "Tarvik-Codex-5A1F") const {
        return (folder / "runtime" / name / "tarvik-codex-empty").string();
    }

    testing::TempDataFolder folder;
    std::filesystem::path sessions = folder / "codex-home" / "sessions";
    std::filesystem::path data = folder / "data";
    CodexRolloutRetention retention{sessions, data};
};

TEST_F(RetentionTest, RemovesOnlyOldRolloutsOfOwnRuns) {
    struct Case {
        std::string name;
        std::filesystem::path file;
        bool removed;
    } cases[] = {
        {"own run, 31 days", rollout("2026/01/01/rollout-a.jsonl", ownRun(), 31), true},
        {"own run, 29 days", rollout("2026/02/01/rollout-b.jsonl", ownRun(), 29), false},
        {"own run with a trailing separator", rollout("rollout-c.jsonl", ownRun() + "/", 40), true},
        {"the person's project", rollout("rollout-d.jsonl", (folder / "src" / "project").string(), 40), false},
        {"the data folder, written loosely", rollout("rollout-e.jsonl", (folder / "x" / ".." / "data" / ".").string(), 40),
         true},
        {"an empty folder in some other folder", rollout("rollout-f.jsonl", ownRun("Other-5A1F"), 40), false},
        {"not a rollout name", rollout("session-g.jsonl", ownRun(), 40), false},
        {"not the jsonl extension", rollout("rollout-h.json", ownRun(), 40), false},
        {"inside a hidden folder", rollout(".archive/rollout-i.jsonl", ownRun(), 40), false},
        {"a hidden rollout", rollout(".rollout-j.jsonl", ownRun(), 40), false},
        {"first line not JSON", rollout("rollout-k.jsonl", "", 40, "not json"), false},
        {"first line another event", rollout("rollout-l.jsonl", "", 40, R"({"type":"event","payload":{"cwd":"/"}})"),
         false},
    };
    EXPECT_EQ(retention.prune(now), 3u);
    for (const Case& c : cases) EXPECT_EQ(!std::filesystem::exists(c.file), c.removed) << c.name;
}

TEST_F(RetentionTest, NeverFollowsALink) {
    // An old rollout of an own run outside the sessions folder, reachable through links.
    const std::filesystem::path outside = folder / "outside";
    createPrivateDirectories(outside);
    const std::filesystem::path target = outside / "rollout-target.jsonl";
    writePrivateFile(target, dumpJson(Json{{"type", "session_meta"}, {"payload", {{"cwd", ownRun()}}}}) + "\n");
    age(target, 40);
    createPrivateDirectories(sessions);
    std::filesystem::create_symlink(target, sessions / "rollout-link.jsonl");
    age(sessions / "rollout-link.jsonl", 40);
    std::filesystem::create_directory_symlink(outside, sessions / "linked-folder");

    EXPECT_EQ(retention.prune(now), 0u);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(sessions / "rollout-link.jsonl"));
}

TEST_F(RetentionTest, AMissingSessionsFolderRemovesNothing) {
    CodexRolloutRetention missing(folder / "nowhere", data);
    EXPECT_EQ(missing.prune(now), 0u);
}

TEST_F(RetentionTest, PrunesAtMostOnceADayAndLogsTheCount) {
    setLogSinkForTesting(recordLog);
    {
        std::lock_guard lock(logMutex);
        logLines.clear();
    }
    rollout("rollout-1.jsonl", ownRun(), 40);
    rollout("rollout-2.jsonl", ownRun(), 40);
    rollout("rollout-3.jsonl", ownRun(), 40);
    retention.pruneIfDue(now);
    const std::filesystem::path later = rollout("rollout-4.jsonl", ownRun(), 40);
    retention.pruneIfDue(now.addingSeconds(10 * 3600));
    EXPECT_TRUE(std::filesystem::exists(later));
    retention.pruneIfDue(now.addingSeconds(day));
    EXPECT_FALSE(std::filesystem::exists(later));
    setLogSinkForTesting(nullptr);
    std::lock_guard lock(logMutex);
    EXPECT_EQ(logLines, (std::vector<std::string>{"codex: Removed 3 Codex rollouts older than 30 days",
                                                  "codex: Removed 1 Codex rollouts older than 30 days"}));
}

TEST(CodexRolloutRetention, SessionsFolder) {
    EXPECT_EQ(CodexRolloutRetention::defaultSessionsDirectory({{"CODEX_HOME", "/srv/codex"}, {"HOME", "/home/ann"}}),
              "/srv/codex/sessions");
    EXPECT_EQ(CodexRolloutRetention::defaultSessionsDirectory({{"HOME", "/home/ann"}}), "/home/ann/.codex/sessions");
    EXPECT_EQ(CodexRolloutRetention({}, "/data/./x/../Tarvik/").dataDirectoryPath(), "/data/Tarvik");
}

}  // namespace
}  // namespace tarvik
