#include "foundation/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/clock.hpp"
#include "foundation/files.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using ::testing::HasSubstr;
using End = ChildRunResult::End;

constexpr double generous = 60;  // never reached by a child that behaves
constexpr double forever = std::numeric_limits<double>::infinity();

ChildProcessOptions program(std::vector<std::string> arguments) {
    return {.executable = TARVIK_TEST_CHILD,
            .arguments = std::move(arguments),
            .output = ChildStream::pipe(),
            .errorOutput = ChildStream::pipe()};
}

double now() { return SystemMonotonicClock{}.seconds(); }

// Waits until the child has written `marker`, so a test acts only once the child is ready.
void waitFor(ChildProcess& child, std::string_view marker) {
    const auto seen = [&](std::string_view) { return child.output().find(marker) != std::string::npos; };
    ASSERT_EQ(child.wait(now() + generous, {}, seen), ChildProcess::WaitEnd::woken);
}

TEST(ChildProcess, EndsAndStatuses) {
    struct Case {
        std::vector<std::string> arguments;
        ChildExit exit;
    } cases[] = {
        {{"exit", "0"}, {.status = 0}},
        {{"exit", "3"}, {.status = 3}},
        {{"exit", "255"}, {.status = 255}},
        {{"unknown-mode"}, {.status = 2}},
    };
    for (const Case& c : cases) {
        const ChildRunResult result = runChildProcess(program(c.arguments), "", generous, 1);
        EXPECT_EQ(result.end, End::exited) << c.arguments[0];
        EXPECT_EQ(result.exit, c.exit) << c.arguments[0];
    }
}

TEST(ChildProcess, NoOutputGivesEmptyOutputs) {
    const ChildRunResult result = runChildProcess(program({"exit", "0"}), "", generous, 1);
    EXPECT_TRUE(result.exit.succeeded());
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errorOutput, "");
}

TEST(ChildProcess, DrainsBothOutputsPastWhatAPipeHolds) {
    constexpr size_t size = 4 * 1024 * 1024;
    const ChildRunResult result = runChildProcess(program({"flood", std::to_string(size)}), "", generous, 1);
    EXPECT_EQ(result.end, End::exited);
    EXPECT_TRUE(result.exit.succeeded());
    EXPECT_EQ(result.output.size(), size);
    EXPECT_EQ(result.errorOutput.size(), size);
    EXPECT_EQ(result.output.find_first_not_of('o'), std::string::npos);
}

TEST(ChildProcess, KeepsOnlyUpToTheCaptureLimitButReadsEverything) {
    ChildProcessOptions options = program({"flood", "1000000"});
    options.output = ChildStream::pipe(1000);
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(options);
    EXPECT_EQ(child->wait(now() + generous), ChildProcess::WaitEnd::exited);
    EXPECT_TRUE(child->exit()->succeeded());
    EXPECT_EQ(child->output().size(), 1000u);
    EXPECT_TRUE(child->outputTruncated());
    EXPECT_EQ(child->errorOutput().size(), 1000000u);
    EXPECT_FALSE(child->errorOutputTruncated());
}

TEST(ChildProcess, WritesInputWhileReadingOutput) {
    // The child echoes as it reads: without reading while writing both sides would stall.
    std::string input;
    for (int line = 0; input.size() < 3 * 1024 * 1024; ++line) input += "line " + std::to_string(line) + "\n";
    ChildProcessOptions options = program({"echo"});
    options.input = ChildStream::pipe();
    const ChildRunResult result = runChildProcess(options, input, generous, 1);
    EXPECT_TRUE(result.exit.succeeded());
    EXPECT_FALSE(result.inputFailed);
    EXPECT_EQ(result.output, input);
}

TEST(ChildProcess, AChildThatClosesItsInputMakesTheWriteFailNotThisProcess) {
    ChildProcessOptions options = program({"close-input"});
    options.input = ChildStream::pipe();
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(options);
    child->writeInput(std::string(2 * 1024 * 1024, 'x'));
    child->closeInput();
    waitFor(*child, "closed");
    // Everything left to write meets a closed pipe.
    EXPECT_EQ(child->wait(now() + 0.2), ChildProcess::WaitEnd::timedOut);
    EXPECT_TRUE(child->inputFailed());
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    child->terminate(1);
    EXPECT_EQ(child->exit(), (ChildExit{.status = SIGTERM, .signaled = true}));
}

TEST(ChildProcess, TimeOutStopsThePoliteChildWithSigterm) {
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(program({"hang"}));
    waitFor(*child, "ready");
    EXPECT_EQ(child->wait(now() + 0.05), ChildProcess::WaitEnd::timedOut);
    EXPECT_FALSE(child->hasExited());
    child->terminate(generous);
    EXPECT_TRUE(child->hasExited());
    EXPECT_EQ(child->exit(), (ChildExit{.status = SIGTERM, .signaled = true}));
}

TEST(ChildProcess, AChildIgnoringSigtermGetsSigkillAfterTheGrace) {
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(program({"ignore-term"}));
    waitFor(*child, "ready");
    const double before = now();
    child->terminate(0.1);
    EXPECT_GE(now() - before, 0.1);
    EXPECT_EQ(child->exit(), (ChildExit{.status = SIGKILL, .signaled = true}));
}

TEST(ChildProcess, RunTimesOutAndStops) {
    const ChildRunResult result = runChildProcess(program({"hang"}), "", 0.05, generous);
    EXPECT_EQ(result.end, End::timedOut);
    EXPECT_TRUE(result.exit.signaled);
}

TEST(ChildProcess, StopTokenEndsTheWait) {
    std::stop_source source;
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(program({"hang"}));
    const auto stopOnReady = [&](std::string_view chunk) {
        if (chunk.find("ready") != std::string_view::npos) source.request_stop();
        return false;
    };
    EXPECT_EQ(child->wait(forever, source.get_token(), stopOnReady), ChildProcess::WaitEnd::stopped);
    child->terminate(generous);
    EXPECT_EQ(child->exit(), (ChildExit{.status = SIGTERM, .signaled = true}));

    std::stop_source already;
    already.request_stop();
    const ChildRunResult result = runChildProcess(program({"hang"}), "", generous, generous, already.get_token());
    EXPECT_EQ(result.end, End::stopped);
}

TEST(ChildProcess, TerminateEventuallyEscalatesWhileAnotherThreadWaits) {
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(program({"ignore-term"}));
    waitFor(*child, "ready");
    std::jthread canceller([child] { child->terminateEventually(0.05); });
    EXPECT_EQ(child->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_EQ(child->exit(), (ChildExit{.status = SIGKILL, .signaled = true}));
    child->terminateEventually(0.05);  // after the end: nothing to signal
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
    std::shared_ptr<ChildProcess> child = ChildProcess::start(program({"hang"}));
    const pid_t pid = child->pid();
    child.reset();
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildProcess, ArgumentsReachTheChildVerbatim) {
    const std::vector<std::string> arguments = {"two words", "$HOME", "a;rm -rf x", "\"quoted\"", "", "*"};
    std::vector<std::string> call = {"arguments"};
    call.insert(call.end(), arguments.begin(), arguments.end());
    const ChildRunResult result = runChildProcess(program(call), "", generous, 1);
    std::string expected;
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(result.output, expected);
}

TEST(ChildProcess, EnvironmentAndWorkingFolder) {
    testing::TempDataFolder folder;
    ChildProcessOptions options = program({"env", "ONLY"});
    options.environment = Environment{{"ONLY", "this"}};
    EXPECT_EQ(runChildProcess(options, "", generous, 1).output, "this");
    options.arguments = {"env", "HOME"};
    EXPECT_EQ(runChildProcess(options, "", generous, 1).output, "(unset)");

    ChildProcessOptions inFolder = program({"pwd"});
    inFolder.workingDirectory = folder.path();
    EXPECT_EQ(runChildProcess(inFolder, "", generous, 1).output, std::filesystem::canonical(folder.path()).string());
}

TEST(ChildProcess, ChildStartsCleanInItsOwnGroup) {
    // A descriptor opened without close-on-exec must not leak into the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const ChildRunResult result = runChildProcess(program({"state"}), "", generous, 1);
    ::close(leaked);
    EXPECT_EQ(result.output, "group-leader=1\nsigpipe-default=1\nblocked=0\nextra-descriptors=0\n");
}

TEST(ChildProcess, FileStreams) {
    testing::TempDataFolder folder;
    writePrivateFile(folder / "in.txt", "from a file\n");
    ChildProcessOptions options = program({"echo"});
    options.input = ChildStream::file(folder / "in.txt");
    options.output = ChildStream::file(folder / "out.txt");
    const ChildRunResult result = runChildProcess(options, "", generous, 1);
    EXPECT_TRUE(result.exit.succeeded());
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(readFile(folder / "out.txt"), "from a file\n");
    struct stat status {};
    ASSERT_EQ(::stat((folder / "out.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    ChildProcessOptions missing = program({"echo"});
    missing.input = ChildStream::file(folder / "absent.txt");
    EXPECT_THROW(runChildProcess(missing, "", generous, 1), FileError);
}

TEST(ChildProcess, LaunchFailuresNameTheReason) {
    testing::TempDataFolder folder;
    writePrivateFile(folder / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::filesystem::path executable;
        std::string reason;
    } cases[] = {
        {folder / "absent", "No such file or directory"},
        {folder / "not-executable", "Permission denied"},
        {folder.path(), "Permission denied"},
    };
    for (const Case& c : cases) {
        try {
            ChildProcess::start({.executable = c.executable});
            ADD_FAILURE() << c.executable << " started";
        } catch (const ChildProcessError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.executable;
            EXPECT_THAT(error.what(), HasSubstr(c.executable.string()));
        }
    }
}

}  // namespace
}  // namespace tarvik
