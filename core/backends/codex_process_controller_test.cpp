#include "backends/codex_process_controller.hpp"

#include <signal.h>

#include <limits>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

constexpr double forever = std::numeric_limits<double>::infinity();

struct RecordingTask : CodexProcessController::DataTask {
    int resumed = 0;
    int cancelled = 0;
    void resume() override { ++resumed; }
    void cancel() override { ++cancelled; }
};

ChildProcessOptions child(std::string mode) {
    return {.executable = TARVIK_TEST_CHILD, .arguments = {std::move(mode)}, .output = ChildStream::pipe()};
}

// Lets the child get as far as its "ready" line, so its signal handling is in place.
void waitUntilReady(ChildProcess& process) {
    const auto ready = [&](std::string_view) { return process.output().find("ready") != std::string::npos; };
    ASSERT_EQ(process.wait(forever, {}, ready), ChildProcess::WaitEnd::woken);
}

class ControllerTest : public ::testing::Test {
protected:
    CodexProcessController controller{0.05};
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
};

TEST_F(ControllerTest, ACancelledRequestStartsNothing) {
    controller.begin(first);
    controller.cancel(first);
    EXPECT_EQ(controller.launch(child("hang"), first), nullptr);
    auto task = std::make_shared<RecordingTask>();
    EXPECT_FALSE(controller.launch(task, first));
    EXPECT_EQ(task->resumed, 0);
    EXPECT_EQ(controller.launch(child("hang"), Uuid::random()), nullptr) << "never begun";
}

TEST_F(ControllerTest, CancelStopsTheRunningChildWithSigkillAfterTheGrace) {
    controller.begin(first);
    const std::shared_ptr<ChildProcess> process = controller.launch(child("ignore-term"), first);
    ASSERT_NE(process, nullptr);
    waitUntilReady(*process);
    controller.cancel(first);
    EXPECT_TRUE(controller.isCancellationRequested(first));
    EXPECT_EQ(process->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_EQ(process->exit(), (ChildExit{.status = SIGKILL, .signaled = true}));
}

TEST_F(ControllerTest, CancelBeforeBeginHasNoEffect) {
    controller.cancel(first);
    controller.begin(first);
    EXPECT_FALSE(controller.isCancellationRequested(first));
    const std::shared_ptr<ChildProcess> process = controller.launch(child("exit"), first);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_TRUE(process->exit()->succeeded());
}

TEST_F(ControllerTest, CancelCurrentReachesOnlyTheNewestRequest) {
    controller.begin(first);
    controller.begin(second);
    controller.cancelCurrent();
    EXPECT_FALSE(controller.isCancellationRequested(first));
    EXPECT_TRUE(controller.isCancellationRequested(second));
    controller.finish(second);
    controller.cancelCurrent();
    EXPECT_TRUE(controller.isCancellationRequested(first));
    controller.finish(first);
    controller.cancelCurrent();  // nothing registered
}

TEST_F(ControllerTest, CancelOnStopCancelsTheCallersOwnRequest) {
    // The chat's Stop ends the chat's call even when a background call began after it.
    controller.begin(first);
    controller.begin(second);
    std::stop_source chatStop;
    {
        const auto link = controller.cancelOnStop(chatStop.get_token(), first);
        chatStop.request_stop();
    }
    EXPECT_TRUE(controller.isCancellationRequested(first));
    EXPECT_FALSE(controller.isCancellationRequested(second));
}

TEST_F(ControllerTest, CancelAllStopsChildrenAndTasksAndLaterRequestsStartFresh) {
    controller.begin(first);
    controller.begin(second);
    const std::shared_ptr<ChildProcess> process = controller.launch(child("hang"), first);
    ASSERT_NE(process, nullptr);
    waitUntilReady(*process);
    auto taskA = std::make_shared<RecordingTask>();
    auto taskB = std::make_shared<RecordingTask>();
    EXPECT_TRUE(controller.launch(taskA, second));
    EXPECT_TRUE(controller.launch(taskB, second));
    EXPECT_EQ(taskA->resumed, 1);

    controller.cancelAll();
    EXPECT_TRUE(controller.isCancellationRequested(first));
    EXPECT_TRUE(controller.isCancellationRequested(second));
    EXPECT_EQ(taskA->cancelled, 1);
    EXPECT_EQ(taskB->cancelled, 1);
    EXPECT_EQ(process->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_EQ(process->exit(), (ChildExit{.status = SIGTERM, .signaled = true}));

    const Uuid later = Uuid::random();
    controller.begin(later);
    EXPECT_NE(controller.launch(child("exit"), later), nullptr);
}

// At a quit nothing waits out a grace: a child deaf to SIGTERM ends at once, tasks are cancelled,
// and a child whose launch comes after is killed as it starts.
TEST(CodexProcessController, EndAllKillsWithoutAGrace) {
    CodexProcessController controller{3600};
    const Uuid running = Uuid::random();
    controller.begin(running);
    const std::shared_ptr<ChildProcess> process = controller.launch(child("ignore-term"), running);
    ASSERT_NE(process, nullptr);
    waitUntilReady(*process);
    auto task = std::make_shared<RecordingTask>();
    ASSERT_TRUE(controller.launch(task, running));
    const Uuid late = Uuid::random();
    controller.begin(late);

    controller.endAll();
    EXPECT_EQ(process->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_EQ(process->exit(), (ChildExit{.status = SIGKILL, .signaled = true}));
    EXPECT_EQ(task->cancelled, 1);
    EXPECT_TRUE(controller.isCancellationRequested(late));
    EXPECT_EQ(controller.launch(child("ignore-term"), late), nullptr);

    const Uuid after = Uuid::random();
    controller.begin(after);
    const std::shared_ptr<ChildProcess> started = controller.launch(child("ignore-term"), after);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->wait(forever), ChildProcess::WaitEnd::exited);
    EXPECT_EQ(started->exit(), (ChildExit{.status = SIGKILL, .signaled = true}));
}

TEST_F(ControllerTest, FinishRemovesEveryOccurrence) {
    controller.begin(first);
    controller.begin(second);
    controller.begin(first);
    controller.finish(first);
    controller.cancelCurrent();
    EXPECT_TRUE(controller.isCancellationRequested(second));
    EXPECT_FALSE(controller.isCancellationRequested(first));
}

TEST_F(ControllerTest, ALaunchFailureLeavesTheRequestAsItWas) {
    controller.begin(first);
    EXPECT_THROW(controller.launch({.executable = "/nonexistent/codex"}, first), ChildProcessError);
    EXPECT_FALSE(controller.isCancellationRequested(first));
    EXPECT_NE(controller.launch(child("exit"), first), nullptr);
}

}  // namespace
}  // namespace tarvik
