// The program's command line, run as a person runs it in a terminal: answered there, with no
// window system to reach and nothing written into the person's folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    ChildExit exit;
    std::string output;
    std::string errorOutput;
};

// Runs the program with only a home and its XDG folders under `temp`, which do not exist yet: no
// display, no session bus, no platform for Qt. A program that started the application there
// would fail to open its window system, or run on until the deadline.
Outcome run(const char* program, const std::vector<std::string>& arguments, const fs::path& temp) {
    std::shared_ptr<ChildProcess> child = ChildProcess::start({
        .executable = program,
        .arguments = arguments,
        .environment = Environment{{"PATH", "/usr/bin:/bin"},
                                   {"HOME", (temp / "home").string()},
                                   {"XDG_CONFIG_HOME", (temp / "config").string()},
                                   {"XDG_DATA_HOME", (temp / "data").string()},
                                   {"XDG_CACHE_HOME", (temp / "cache").string()},
                                   {"XDG_RUNTIME_DIR", (temp / "runtime").string()}},
        .output = ChildStream::pipe(),
        .errorOutput = ChildStream::pipe(),
    });
    if (child->wait(SystemMonotonicClock().seconds() + 10) != ChildProcess::WaitEnd::exited) child->terminate(1);
    return {child->exit().value_or(ChildExit{.status = -1}), child->output(), child->errorOutput()};
}

// Empty: the text must be empty too.
bool startsAs(const std::string& text, const std::string& start) { return start.empty() ? text.empty() : text.starts_with(start); }

TEST(CommandLineTest, HelpVersionAndUnknownArgumentsAreAnsweredWithoutStartingTheApplication) {
    const std::string usage = "Usage: tarvik [--autostart]\n";
    // The build number the General tab shows goes with the version; a development build has none.
    const std::string build = TARVIK_APP_BUILD;
    const std::string version = std::string("Tarvik ") + TARVIK_VERSION + (build.empty() ? "" : " (" + build + ")") + "\n";
    struct Case {
        std::vector<std::string> arguments;
        const char* program;
        int status;
        // How standard output and standard error begin.
        std::string output;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"--version"}, TARVIK_APP_PROGRAM, 0, version, ""},
        {{"--autostart", "--version"}, TARVIK_APP_PROGRAM, 0, version, ""},
        {{"--help"}, TARVIK_APP_PROGRAM, 0, usage, ""},
        {{"-h", "--bogus"}, TARVIK_APP_PROGRAM, 0, usage, ""},
        {{"--bogus"}, TARVIK_APP_PROGRAM, 2, "", "tarvik: unknown option '--bogus'\n\n" + usage},
        {{"--autostart", "-v"}, TARVIK_APP_PROGRAM, 2, "", "tarvik: unknown option '-v'\n\n" + usage},
        {{"notes.txt", "--help"}, TARVIK_APP_PROGRAM, 2, "", "tarvik: unexpected argument 'notes.txt'\n\n" + usage},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.arguments) + " of " + c.program;
        testing::TempDataFolder temp;
        const Outcome result = run(c.program, c.arguments, temp.path());
        EXPECT_EQ(result.exit, (ChildExit{.status = c.status})) << what << "\n" << result.errorOutput;
        EXPECT_TRUE(startsAs(result.output, c.output)) << what << "\n" << result.output;
        EXPECT_TRUE(startsAs(result.errorOutput, c.errorOutput)) << what << "\n" << result.errorOutput;
        EXPECT_TRUE(fs::is_empty(temp.path())) << what << ": it left files in the person's folders";
    }
}

TEST(CommandLineTest, TheUsageNamesEveryOptionAndTheVariablesThisBuildReads) {
    testing::TempDataFolder temp;
    const std::string plain = run(TARVIK_APP_PROGRAM, {"--help"}, temp.path()).output;
    const std::string withAnalytics = run(TARVIK_APP_WITH_ANALYTICS, {"--help"}, temp.path()).output;
    for (const char* named : {"--autostart", "--help", "--version", "TARVIK_DATA_DIRECTORY", "TARVIK_POLL_INTERVAL_SECONDS",
                              "TARVIK_CODEX_PATH"}) {
        EXPECT_NE(plain.find(named), std::string::npos) << named;
    }
    // A build without an analytics token sends nothing, so nothing redirects it.
    EXPECT_EQ(plain.find("TARVIK_QA_ANALYTICS_HOST"), std::string::npos);
    EXPECT_NE(withAnalytics.find("TARVIK_QA_ANALYTICS_HOST"), std::string::npos);
}

}  // namespace
}  // namespace tarvik
