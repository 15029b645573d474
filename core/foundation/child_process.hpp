#pragma once

// Child processes: started with posix_spawn from an argument vector (never a shell), each in a
// process group of its own, with standard input written and both outputs read while waiting, a
// deadline on CLOCK_BOOTTIME and a stop that ends in SIGKILL through a pidfd. SIGPIPE is ignored
// process-wide once the first child starts, so a write to a child that went away is an error
// result, not the end of this process.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/environment.hpp"
#include "foundation/error.hpp"

namespace tarvik {

// The child could not be started. what() names the executable and the system's reason.
class ChildProcessError : public Error {
public:
    ChildProcessError(const std::string& message, std::string reason) : Error(message), reason_(std::move(reason)) {}
    // The system's reason alone ("No such file or directory").
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// How one standard stream of the child is connected.
struct ChildStream {
    enum class Kind { nullDevice, pipe, file };

    static constexpr size_t defaultCaptureLimit = 16 * 1024 * 1024;

    Kind kind = Kind::nullDevice;
    // For `file`: read as standard input; created (mode 0600) or truncated for an output.
    std::filesystem::path path{};
    // For an output pipe: how many bytes are kept; the rest is read and dropped, so a child that
    // writes without end neither stalls nor fills memory.
    size_t captureLimit = defaultCaptureLimit;

    static ChildStream nullDevice() { return {}; }
    static ChildStream pipe(size_t captureLimit = defaultCaptureLimit) {
        return {.kind = Kind::pipe, .captureLimit = captureLimit};
    }
    static ChildStream file(std::filesystem::path path) { return {.kind = Kind::file, .path = std::move(path)}; }
};

struct ChildProcessOptions {
    std::filesystem::path executable;
    // The arguments after the program name; the program name is the executable's path.
    std::vector<std::string> arguments{};
    // Absent: this process's own environment.
    std::optional<Environment> environment{};
    // Absent: this process's current folder.
    std::optional<std::filesystem::path> workingDirectory{};
    ChildStream input{};
    ChildStream output{};
    ChildStream errorOutput{};
};

// How the child ended.
struct ChildExit {
    // The exit code, or the signal number when a signal ended it.
    int status = 0;
    bool signaled = false;

    bool succeeded() const { return !signaled && status == 0; }
    bool operator==(const ChildExit&) const = default;
};

// One started child. The object waits for it: a child is reaped only through `wait` or
// `terminate` (or the destructor, which kills a child still running), so its process id and
// group stay its own until then and a signal can never reach a stranger. Signals go to the
// child's whole process group; SIGKILL also through the child's pidfd.
//
// `wait`, `terminate`, `writeInput` and the output accessors belong to the one thread that
// waits; `terminateEventually` and `hasExited` may be called from any thread.
class ChildProcess {
public:
    enum class WaitEnd {
        exited,     // the child ended; its output has been read
        woken,      // `onOutput` asked to stop waiting
        timedOut,   // the deadline passed with the child still running
        stopped,    // the stop token was triggered with the child still running
    };

    // Starts the child. Throws ChildProcessError when it cannot start (no such file, not
    // executable), FileError when a file stream cannot be opened.
    static std::shared_ptr<ChildProcess> start(const ChildProcessOptions& options);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Queues bytes for the input pipe; they are written while waiting. Ignored without an input
    // pipe or after the pipe failed.
    void writeInput(std::string_view bytes);
    // Closes the input pipe once every queued byte is written.
    void closeInput();

    // Writes queued input and reads both output pipes until the child ends, `deadline` (seconds
    // on CLOCK_BOOTTIME, as SystemMonotonicClock counts them) passes, `stop` is triggered, or
    // `onOutput` (given each chunk of standard output as it arrives, and an empty chunk when the
    // output ends) returns true. Called again after `woken`, it goes on where it stopped. Never
    // throws for the child's behaviour.
    WaitEnd wait(double deadline, std::stop_token stop = {},
                 const std::function<bool(std::string_view)>& onOutput = {});

    // Stops a child that is still running: SIGTERM to its group, up to `grace` seconds for it to
    // end (still reading its output), then SIGKILL; returns once it has ended and been reaped.
    void terminate(double grace);

    // Any thread: SIGTERM now, and SIGKILL once `grace` seconds have passed with the child still
    // running. The SIGKILL is sent by the thread that waits (or the destructor); returns at once.
    void terminateEventually(double grace);

    // Any thread: SIGKILL to the child's group now, for a caller that waits for nothing of it
    // (a process that is ending). The thread that waits still reaps it.
    void kill();

    // Any thread: whether the child has ended and been reaped.
    bool hasExited() const;

    // How the child ended; absent while it runs.
    std::optional<ChildExit> exit() const;
    // The captured output of a pipe stream (empty otherwise), up to its capture limit.
    const std::string& output() const { return output_.captured; }
    const std::string& errorOutput() const { return errorOutput_.captured; }
    bool outputTruncated() const { return output_.truncated; }
    bool errorOutputTruncated() const { return errorOutput_.truncated; }
    // A write to the input pipe failed: the child closed its input or ended first.
    bool inputFailed() const { return inputFailed_; }

private:
    struct Capture {
        int fd = -1;
        size_t limit = 0;
        std::string captured;
        bool truncated = false;
    };

    ChildProcess() = default;

    bool signal(int number);
    bool signalLocked(int number);
    void wake();
    void closeInputPipe();
    void writePendingInput();
    // Reads what is there now; returns false at end of file. Each chunk of standard output goes to `onOutput`.
    bool readAvailable(Capture& capture, const std::function<bool(std::string_view)>* onOutput, bool& wakeCaller);
    bool reapIfExited();
    void killAndReap();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int wakeFd_ = -1;
    int timerFd_ = -1;
    int inputFd_ = -1;
    std::string pendingInput_;
    size_t pendingOffset_ = 0;
    bool closeInputWhenWritten_ = false;
    bool inputFailed_ = false;
    Capture output_;
    Capture errorOutput_;

    mutable std::mutex mutex_;
    bool reaped_ = false;
    ChildExit exit_{};
    std::optional<double> killAt_;
};

// One child run from start to end, for the simple case: writes `input` (when the input is a
// pipe) and closes it, reads both outputs, and stops the child (`terminate(grace)`) once
// `timeout` seconds pass or `stop` is triggered.
struct ChildRunResult {
    enum class End { exited, timedOut, stopped };
    End end = End::exited;
    // How the child ended (after the stop, for the other two ends).
    ChildExit exit{};
    std::string output;
    std::string errorOutput;
    bool inputFailed = false;
};

// Throws as ChildProcess::start does when the child cannot be started.
ChildRunResult runChildProcess(const ChildProcessOptions& options, std::string_view input, double timeout,
                               double grace, std::stop_token stop = {});

}  // namespace tarvik
