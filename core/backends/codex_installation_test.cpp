#include "backends/codex_installation.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_codex.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Outcome = CodexDiscoveryOutcome;

const Json allowedServer = {{"rateLimits", {{"ordinaryUsageAllowed", true}, {"rateLimits", Json::object()}}},
                            {"account", {{"requiresOpenaiAuth", true}, {"account", {{"type", "chatgpt"}}}}}};

TEST(CodexInstallation, VersionComponents) {
    struct Case {
        std::string text;
        std::vector<int64_t> components;
    } cases[] = {
        {"codex-cli 0.156.1\n", {0, 156, 1}},
        {"codex 1.0 (build 20260301)", {1, 0, 20260301}},
        {"no digits", {}},
        {"", {}},
        {"v99999999999999999999.2", {2}},
        {"\xd9\xa3.4", {4}},  // an Arabic-Indic digit is a digit but not 0-9
        {"\xff 1.2", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexInstallation::versionComponents(c.text), c.components) << c.text;
}

TEST(CodexInstallation, VersionOrder) {
    const std::vector<int64_t>& minimum = CodexInstallation::minimumVersion();
    EXPECT_FALSE(CodexInstallation::isOlder({0, 156, 1}, minimum));
    EXPECT_FALSE(CodexInstallation::isOlder({0, 156, 1, 0}, minimum));
    EXPECT_TRUE(CodexInstallation::isOlder({0, 156, 0}, minimum));
    EXPECT_TRUE(CodexInstallation::isOlder({0, 156}, minimum));
    EXPECT_FALSE(CodexInstallation::isOlder({1, 0}, minimum));
    EXPECT_TRUE(CodexInstallation::isOlder({}, {0, 0, 1}));
    EXPECT_FALSE(CodexInstallation::isOlder({}, {0, 0}));
}

TEST(CodexInstallation, ChildEnvironmentPutsTheToolsFoldersFirst) {
    const CodexInstallation installation{"/opt/tools/codex"};
    const Environment inherited = {{"PATH", "/usr/bin::/opt/homebrew/bin"}, {"HOME", "/home/ann"}, {"LANG", "C"}};
    const Environment environment = installation.processEnvironment(inherited);
    EXPECT_EQ(environment.at("PATH"), "/opt/tools:/home/ann/.local/bin:/usr/local/bin:/usr/bin:/opt/homebrew/bin");
    EXPECT_EQ(environment.at("LANG"), "C");
    EXPECT_EQ(environment.size(), 3u);
    EXPECT_EQ(installation.processEnvironment({}).at("PATH"), "/opt/tools:/usr/local/bin:/usr/bin");
}

TEST(CodexInstallation, DefaultPlacesSearchPathThenTheUsualFolders) {
    const std::vector<std::filesystem::path> paths =
        CodexInstallation::defaultCandidatePaths({{"PATH", "/a:relative::/b/:/a"}, {"HOME", "/home/ann"}});
    ASSERT_GE(paths.size(), 7u);
    EXPECT_THAT(std::vector(paths.begin(), paths.begin() + 7),
                ElementsAre("/a/codex", "/b/codex", "/home/ann/.local/bin/codex", "/usr/local/bin/codex",
                            "/usr/bin/codex", "/home/ann/.volta/bin/codex", "/home/ann/.local/share/pnpm/codex"));
    EXPECT_LE(paths.size(), 8u) << "at most npm's global folder follows";
}

TEST(CodexInstallation, NodeVersionManagersFolders) {
    testing::TempDataFolder folder;
    const std::filesystem::path nvm = folder / "nvm";
    for (const char* version : {"v18.20.1", "v20.11.0", "v9.0.0"}) {
        std::filesystem::create_directories(nvm / "versions" / "node" / version / "bin");
    }
    const std::vector<std::filesystem::path> paths = CodexInstallation::defaultCandidatePaths(
        {{"HOME", "/home/ann"}, {"NVM_DIR", nvm.string()}, {"VOLTA_HOME", "/opt/volta"}, {"PNPM_HOME", "/opt/pnpm"}});
    ASSERT_GE(paths.size(), 8u);
    EXPECT_THAT(std::vector(paths.begin() + 3, paths.begin() + 8),
                ElementsAre(nvm / "versions/node/v20.11.0/bin/codex", nvm / "versions/node/v18.20.1/bin/codex",
                            nvm / "versions/node/v9.0.0/bin/codex", "/opt/volta/bin/codex", "/opt/pnpm/codex"));
}

class DiscoveryTest : public ::testing::Test {
protected:
    testing::FakeCodex& install(const std::string& folderName, Json behaviour) {
        // A folder of its own for every install, also after `fakes` was cleared.
        fakes.push_back(std::make_unique<testing::FakeCodex>(folder / (folderName + std::to_string(++installs))));
        fakes.back()->behave(behaviour);
        return *fakes.back();
    }
    std::vector<std::filesystem::path> candidates() const {
        std::vector<std::filesystem::path> paths;
        for (const auto& fake : fakes) paths.push_back(fake->executable());
        return paths;
    }
    Outcome discoverReady(double authenticationTimeout = 30) const {
        return CodexInstallation::discoverReady(environment, candidates(), authenticationTimeout, 30);
    }

    testing::TempDataFolder folder;
    std::vector<std::unique_ptr<testing::FakeCodex>> fakes;
    int installs = 0;
    Environment environment{{"HOME", folder.path().string()}};
};

Json ready(const std::string& version) { return {{"version", "codex-cli " + version}, {"appServer", allowedServer}}; }

TEST_F(DiscoveryTest, NewestVersionFirstAndOldOnesRefused) {
    install("old", ready("0.150.0"));
    EXPECT_EQ(discoverReady(), Outcome::outdated());
    EXPECT_EQ(CodexInstallation::discover(environment, candidates())->executableURL, fakes[0]->executable());

    const testing::FakeCodex& recent = install("recent", ready("0.160.2"));
    EXPECT_EQ(discoverReady(), Outcome::ready({recent.executable()}));
    EXPECT_EQ(CodexInstallation::discover(environment, candidates())->executableURL, recent.executable());
}

TEST_F(DiscoveryTest, AnUnreadableVersionIsTriedAfterTheKnownOnes) {
    const testing::FakeCodex& unreadable = install("unreadable", {{"versionExit", 1}, {"appServer", allowedServer}});
    Json signedOut = ready("0.157.0");
    signedOut["login"] = "signedOut";
    install("known", signedOut);
    EXPECT_EQ(discoverReady(), Outcome::ready({unreadable.executable()}));
}

TEST_F(DiscoveryTest, SignInOutcomesAcrossCandidates) {
    Json signedOut = ready("0.157.0");
    signedOut["login"] = "signedOut";
    Json hanging = ready("0.157.0");
    hanging["login"] = "hang";
    Json usedUp = ready("0.158.0");
    usedUp["appServer"]["rateLimits"] = {{"ordinaryUsageAllowed", false}, {"rateLimits", Json::object()}};
    Json expired = ready("0.157.0");
    expired["appServer"]["account"] = {{"requiresOpenaiAuth", true}};

    install("out", signedOut);
    const testing::FakeCodex& second = install("ok", ready("0.157.0"));
    EXPECT_EQ(discoverReady(), Outcome::ready({second.executable()})) << "the first is signed out";

    fakes.clear();
    install("out", signedOut);
    install("hang", hanging);
    EXPECT_EQ(discoverReady(0.2), Outcome::transientFailure());

    fakes.clear();
    install("expired", expired);
    EXPECT_EQ(discoverReady(), Outcome::signedOut());

    fakes.clear();
    install("limited", usedUp);
    install("ok", ready("0.157.0"));
    EXPECT_EQ(discoverReady(), Outcome::usageLimited(std::nullopt)) << "even with a ready one after it";

    fakes.clear();
    EXPECT_EQ(discoverReady(), Outcome::notInstalled());
}

// A quit stops a discovery in flight: the check running ends with its child, and no later
// candidate is tried, which the ready one after the stuck one would otherwise answer.
TEST_F(DiscoveryTest, AStopEndsTheCheckInFlightAndTriesNoOtherCandidate) {
    Json hangingSignIn = ready("0.157.0");
    hangingSignIn["login"] = "hang";
    Json silentServer = ready("0.157.0");
    silentServer["appServer"] = {{"silent", true}};
    for (const auto& [name, stuck] : {std::pair{"sign-in", hangingSignIn}, std::pair{"account", silentServer}}) {
        SCOPED_TRACE(name);
        fakes.clear();
        install("stuck", stuck);
        install("ready", ready("0.157.0"));
        std::stop_source stop;
        const std::jthread quit([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
        EXPECT_EQ(CodexInstallation::discoverReady(environment, candidates(), 60, 60, std::nullopt, stop.get_token()),
                  Outcome::transientFailure());
    }
}

TEST_F(DiscoveryTest, TheConfiguredPathAloneDecidesWithoutAVersionCheck) {
    const testing::FakeCodex& configured = install("configured", ready("0.100.0"));
    install("other", ready("0.200.0"));
    environment[std::string(CodexInstallation::pathVariable)] = configured.executable().string();
    EXPECT_EQ(discoverReady(), Outcome::ready({configured.executable()}));
    EXPECT_EQ(CodexInstallation::discover(environment, candidates())->executableURL, configured.executable());

    environment[std::string(CodexInstallation::pathVariable)] = (folder / "missing").string();
    EXPECT_EQ(discoverReady(), Outcome::notInstalled());
    EXPECT_EQ(CodexInstallation::discover(environment, candidates()), std::nullopt);

    environment[std::string(CodexInstallation::pathVariable)] = "";
    EXPECT_EQ(discoverReady(), Outcome::ready({fakes[1]->executable()})) << "empty counts as unset";
}

TEST_F(DiscoveryTest, FoundWhereNvmPutsGlobalCommands) {
    const testing::FakeCodex& managed = *fakes.emplace_back(
        std::make_unique<testing::FakeCodex>(folder / ".nvm" / "versions" / "node" / "v22.1.0" / "bin"));
    managed.behave(ready("99.0.0"));
    EXPECT_EQ(CodexInstallation::discover(environment)->executableURL, managed.executable()) << "no PATH, no variable";
}

TEST_F(DiscoveryTest, OnlyNotLoggedInMeansSignedOut) {
    Json broken = ready("0.157.0");
    broken["login"] = "brokenConfig";
    Json signedOut = ready("0.157.0");
    signedOut["login"] = "signedOut";
    const std::string line = "Error loading configuration: config.toml:1:7: invalid array";

    install("broken", broken);
    EXPECT_EQ(discoverReady(), Outcome::transientFailure(line));
    install("out", signedOut);
    EXPECT_EQ(discoverReady(), Outcome::transientFailure(line)) << "an unknown sign-in outranks a signed-out one";

    environment[std::string(CodexInstallation::pathVariable)] = fakes[0]->executable().string();
    EXPECT_EQ(discoverReady(), Outcome::transientFailure(line));
    environment[std::string(CodexInstallation::pathVariable)] = fakes[1]->executable().string();
    EXPECT_EQ(discoverReady(), Outcome::signedOut());
}

TEST_F(DiscoveryTest, FoundThroughSearchPath) {
    const testing::FakeCodex& onPath = install("on-path", ready("99.0.0"));
    environment["PATH"] = onPath.folder().string();
    EXPECT_EQ(CodexInstallation::discover(environment)->executableURL, onPath.executable());
}

TEST_F(DiscoveryTest, OnePlaceReachedThroughTwoFoldersIsProbedOnce) {
    // As /bin and /usr/bin on Debian: a folder and a link to it, both on PATH.
    const testing::FakeCodex& codex = install("usr-bin", ready("0.157.0"));
    std::filesystem::create_directory_symlink(codex.folder(), folder / "bin");
    environment["PATH"] = (folder / "bin").string() + ":" + codex.folder().string();
    EXPECT_EQ(CodexInstallation::discoverReady(environment, std::nullopt, 30, 30),
              Outcome::ready({folder / "bin" / "codex"}))
        << "the first place on PATH names it";
    EXPECT_EQ(codex.starts("--version"), 1);
    EXPECT_EQ(codex.starts("login status"), 1);
}

TEST_F(DiscoveryTest, AskingNpmWritesNothingIntoTheHomeFolder) {
    if (::access("/usr/bin/npm", X_OK) != 0) GTEST_SKIP() << "npm is not installed (scripts/install-deps installs it)";
    // A person's npm configuration that moves the global folder into their home.
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    writePrivateFile(home / ".npmrc", "prefix=" + (home / ".npm-global").string() + "\n");
    const testing::FakeCodex codex(home / ".npm-global" / "bin");
    codex.behave(ready("999.0.0"));
    // The real tool on PATH is probed too; its own files go to a Codex home outside the home folder.
    const Environment asked{{"HOME", home.string()},
                            {"PATH", "/usr/bin:/bin"},
                            {"XDG_RUNTIME_DIR", runtime.string()},
                            {"CODEX_HOME", (folder / "codex-home").string()}};

    EXPECT_EQ(CodexInstallation::discover(asked)->executableURL, codex.executable()) << "found through npm's prefix";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, ElementsAre(home / ".npm-global", home / ".npm-global" / "bin", codex.executable(),
                                  codex.executable().string() + ".calls", codex.executable().string() + ".json",
                                  home / ".npmrc"));
    EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "npm's own scratch folder is gone";
}

TEST_F(DiscoveryTest, NonExecutableCandidatesAreSkipped) {
    writePrivateFile(folder / "codex", "#!/bin/sh\n");
    EXPECT_EQ(CodexInstallation::discover(environment, {{folder / "codex", folder / "absent"}}), std::nullopt);
}

TEST_F(DiscoveryTest, BoundedRunner) {
    Json behaviour = ready("0.157.0");
    behaviour["login"] = "hang";
    const testing::FakeCodex& codex = install("codex", behaviour);
    using Finished = CodexInstallation::Finished;
    EXPECT_EQ(CodexInstallation::runProcess(codex.executable(), {"--version"}, 30, true, environment),
              CodexInstallation::ProcessResult(Finished{.status = 0, .output = "codex-cli 0.157.0\n"}));
    EXPECT_EQ(CodexInstallation::runProcess(codex.executable(), {"--version"}, 30, false, environment),
              CodexInstallation::ProcessResult(Finished{.status = 0}));
    EXPECT_EQ(CodexInstallation::runProcess(codex.executable(), {"nonsense"}, 30, false, environment),
              CodexInstallation::ProcessResult(Finished{.status = 2}));
    EXPECT_EQ(CodexInstallation::runProcess(codex.executable(), {"login", "status"}, 0.1, false, environment),
              CodexInstallation::ProcessResult(CodexInstallation::TimedOut{}));
    EXPECT_EQ(CodexInstallation::runProcess(folder / "absent", {}, 30, false, environment),
              CodexInstallation::ProcessResult(CodexInstallation::NotStarted{}));
}

}  // namespace
}  // namespace tarvik
