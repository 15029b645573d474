#include "foundation/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/clock.hpp"
#include "foundation/files.hpp"

extern char** environ;

namespace tarvik {

namespace {

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

constexpr size_t chunkSize = 65536;
// Reads per stream before the loop looks at the other streams and the clock again, so a child
// that writes without pause cannot starve the deadline.
constexpr int readsPerTurn = 16;

double bootSeconds() { return SystemMonotonicClock{}.seconds(); }

void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Resets an eventfd or timerfd that woke the loop.
void drainCounter(int fd) {
    uint64_t counter = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &counter, sizeof counter);
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int number) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

// Descriptors made for one start: the child's ends are closed once it runs (or failed to).
struct StartDescriptors {
    int childEnds[3] = {-1, -1, -1};
    int parentEnds[3] = {-1, -1, -1};
    ~StartDescriptors() {
        for (int& fd : childEnds) closeQuietly(fd);
        for (int& fd : parentEnds) closeQuietly(fd);
    }
};

[[noreturn]] void failStart(const ChildProcessOptions& options, int error) {
    const std::string reason = std::strerror(error);
    throw ChildProcessError("Could not start " + options.executable.string() + ": " + reason, reason);
}

// Connects stream `index` (0 input, 1 output, 2 error output) as asked.
void prepareStream(const ChildStream& stream, int index, StartDescriptors& descriptors,
                   const ChildProcessOptions& options) {
    const bool isInput = index == 0;
    switch (stream.kind) {
        case ChildStream::Kind::nullDevice:
            descriptors.childEnds[index] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (descriptors.childEnds[index] < 0) failStart(options, errno);
            return;
        case ChildStream::Kind::file: {
            const int flags = isInput ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
            descriptors.childEnds[index] = ::open(stream.path.c_str(), flags, 0600);
            if (descriptors.childEnds[index] < 0) {
                throw FileError("Could not open " + stream.path.string() + " for a child process: " +
                                std::strerror(errno));
            }
            return;
        }
        case ChildStream::Kind::pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) failStart(options, errno);
            const int parentEnd = isInput ? ends[1] : ends[0];
            descriptors.childEnds[index] = isInput ? ends[0] : ends[1];
            descriptors.parentEnds[index] = parentEnd;
            ::fcntl(parentEnd, F_SETFL, ::fcntl(parentEnd, F_GETFL) | O_NONBLOCK);
            return;
        }
    }
}

// The spawn attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const ChildProcessOptions& options) {
    ignoreBrokenPipeSignal();

    StartDescriptors descriptors;
    prepareStream(options.input, 0, descriptors, options);
    prepareStream(options.output, 1, descriptors, options);
    prepareStream(options.errorOutput, 2, descriptors, options);

    SpawnSetup setup;
    for (int index = 0; index < 3; ++index) {
        posix_spawn_file_actions_adddup2(&setup.actions, descriptors.childEnds[index], index);
    }
    // Nothing of this process's beyond the three streams reaches the child, whatever a library
    // opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (options.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory->c_str());
    }

    // Its own process group, so a stop reaches whatever it starts; an empty signal mask and the
    // default action for the signals this process may ignore (an ignored SIGPIPE would survive exec).
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, number);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(options.executable.string());
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentTexts;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (options.environment) {
        for (const auto& [name, value] : *options.environment) environmentTexts.push_back(name + "=" + value);
        for (std::string& text : environmentTexts) envp.push_back(text.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, options.executable.c_str(), &setup.actions, &setup.attributes,
                                         argv.data(), childEnvironment);
    if (spawnError != 0) failStart(options, spawnError);
    for (int& fd : descriptors.childEnds) closeQuietly(fd);

    std::shared_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->pidfd_ = pidfdOpen(pid);
    child->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    child->timerFd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (child->pidfd_ < 0 || child->wakeFd_ < 0 || child->timerFd_ < 0) {
        const int error = errno;
        // Without a pidfd the child cannot be waited for safely: end it by its id, which is
        // still ours because it has not been reaped.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        child->reaped_ = true;
        failStart(options, error);
    }
    child->inputFd_ = std::exchange(descriptors.parentEnds[0], -1);
    child->output_.fd = std::exchange(descriptors.parentEnds[1], -1);
    child->output_.limit = options.output.captureLimit;
    child->errorOutput_.fd = std::exchange(descriptors.parentEnds[2], -1);
    child->errorOutput_.limit = options.errorOutput.captureLimit;
    return child;
}

ChildProcess::~ChildProcess() {
    if (!hasExited() && pidfd_ >= 0) {
        signal(SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) != 0 && errno == EINTR) {
        }
    }
    for (int* fd : {&pidfd_, &wakeFd_, &timerFd_, &inputFd_, &output_.fd, &errorOutput_.fd}) closeQuietly(*fd);
}

void ChildProcess::writeInput(std::string_view bytes) {
    if (inputFd_ < 0 || closeInputWhenWritten_) return;
    if (pendingOffset_ > 0) {
        pendingInput_.erase(0, pendingOffset_);
        pendingOffset_ = 0;
    }
    pendingInput_.append(bytes);
}

void ChildProcess::closeInput() {
    closeInputWhenWritten_ = true;
    if (pendingOffset_ >= pendingInput_.size()) closeInputPipe();
}

void ChildProcess::closeInputPipe() {
    closeQuietly(inputFd_);
    pendingInput_.clear();
    pendingOffset_ = 0;
}

void ChildProcess::writePendingInput() {
    while (inputFd_ >= 0 && pendingOffset_ < pendingInput_.size()) {
        const size_t size = std::min(chunkSize, pendingInput_.size() - pendingOffset_);
        const ssize_t written = ::write(inputFd_, pendingInput_.data() + pendingOffset_, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            inputFailed_ = true;
            closeInputPipe();
            return;
        }
        pendingOffset_ += static_cast<size_t>(written);
    }
    if (inputFd_ >= 0 && closeInputWhenWritten_) closeInputPipe();
}

bool ChildProcess::readAvailable(Capture& capture, const std::function<bool(std::string_view)>* onOutput,
                                 bool& wakeCaller) {
    char buffer[chunkSize];
    for (int turn = 0; turn < readsPerTurn; ++turn) {
        const ssize_t got = ::read(capture.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            return false;
        }
        if (got == 0) return false;
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        const size_t room = capture.limit - std::min(capture.limit, capture.captured.size());
        capture.captured.append(chunk.substr(0, room));
        if (chunk.size() > room) capture.truncated = true;
        if (onOutput && *onOutput && (*onOutput)(chunk)) wakeCaller = true;
    }
    return true;
}

bool ChildProcess::reapIfExited() {
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) return false;
    reaped_ = true;
    exit_ = ChildExit{.status = info.si_status, .signaled = info.si_code != CLD_EXITED};
    return true;
}

ChildProcess::WaitEnd ChildProcess::wait(double deadline, std::stop_token stop,
                                         const std::function<bool(std::string_view)>& onOutput) {
    std::optional<std::stop_callback<std::function<void()>>> wakeOnStop;
    if (stop.stop_possible()) wakeOnStop.emplace(stop, std::function<void()>([this] { wake(); }));

    bool wakeCaller = false;
    for (;;) {
        if (hasExited()) return WaitEnd::exited;
        if (stop.stop_requested()) return WaitEnd::stopped;

        const double now = bootSeconds();
        std::optional<double> killAt;
        {
            std::lock_guard lock(mutex_);
            killAt = killAt_;
        }
        if (killAt && now >= *killAt) {
            signal(SIGKILL);
            std::lock_guard lock(mutex_);
            killAt_.reset();
            killAt.reset();
        }
        if (now >= deadline) return WaitEnd::timedOut;

        double wakeAt = deadline;
        if (killAt) wakeAt = std::min(wakeAt, *killAt);
        itimerspec timer{};
        if (std::isfinite(wakeAt)) {
            const double whole = std::floor(wakeAt);
            timer.it_value.tv_sec = static_cast<time_t>(whole);
            timer.it_value.tv_nsec = std::max(1L, static_cast<long>((wakeAt - whole) * 1e9));
        }
        ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &timer, nullptr);

        pollfd fds[6];
        nfds_t count = 0;
        const auto add = [&](int fd, short events) -> pollfd* {
            if (fd < 0) return nullptr;
            fds[count] = pollfd{.fd = fd, .events = events, .revents = 0};
            return &fds[count++];
        };
        pollfd* exited = add(pidfd_, POLLIN);
        pollfd* woken = add(wakeFd_, POLLIN);
        pollfd* timerFired = add(timerFd_, POLLIN);
        pollfd* input = add(pendingOffset_ < pendingInput_.size() ? inputFd_ : -1, POLLOUT);
        pollfd* output = add(output_.fd, POLLIN);
        pollfd* errorOutput = add(errorOutput_.fd, POLLIN);

        if (::poll(fds, count, -1) < 0) continue;

        if (woken->revents) drainCounter(wakeFd_);
        if (timerFired->revents) drainCounter(timerFd_);
        if (input && input->revents) writePendingInput();
        const auto outputEnded = [&] {
            closeQuietly(output_.fd);
            if (onOutput && onOutput({})) wakeCaller = true;
        };
        if (output && output->revents && !readAvailable(output_, &onOutput, wakeCaller)) outputEnded();
        if (errorOutput && errorOutput->revents && !readAvailable(errorOutput_, nullptr, wakeCaller)) {
            closeQuietly(errorOutput_.fd);
        }
        if (exited->revents && reapIfExited()) {
            // What it wrote before it ended is in the pipes; whatever it left running may hold
            // them open, so this reads what is there and does not wait for their end.
            if (output_.fd >= 0 && !readAvailable(output_, &onOutput, wakeCaller)) outputEnded();
            if (errorOutput_.fd >= 0 && !readAvailable(errorOutput_, nullptr, wakeCaller)) closeQuietly(errorOutput_.fd);
            closeInputPipe();
            return WaitEnd::exited;
        }
        if (wakeCaller) return WaitEnd::woken;
    }
}

void ChildProcess::terminate(double grace) {
    if (hasExited()) return;
    signal(SIGTERM);
    closeInputPipe();
    if (wait(bootSeconds() + grace) == WaitEnd::exited) return;
    signal(SIGKILL);
    wait(std::numeric_limits<double>::infinity());
}

void ChildProcess::terminateEventually(double grace) {
    {
        std::lock_guard lock(mutex_);
        if (!signalLocked(SIGTERM)) return;
        const double killAt = bootSeconds() + grace;
        killAt_ = killAt_ ? std::min(*killAt_, killAt) : killAt;
    }
    wake();
}

void ChildProcess::kill() {
    if (signal(SIGKILL)) wake();
}

bool ChildProcess::hasExited() const {
    std::lock_guard lock(mutex_);
    return reaped_;
}

std::optional<ChildExit> ChildProcess::exit() const {
    std::lock_guard lock(mutex_);
    if (!reaped_) return std::nullopt;
    return exit_;
}

bool ChildProcess::signal(int number) {
    std::lock_guard lock(mutex_);
    return signalLocked(number);
}

bool ChildProcess::signalLocked(int number) {
    // Under the lock that reaping takes: while the child is not reaped its id and its group id
    // cannot belong to anyone else.
    if (reaped_) return false;
    pidfdSendSignal(pidfd_, number);
    ::kill(-pid_, number);
    return true;
}

void ChildProcess::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof one);
}

ChildRunResult runChildProcess(const ChildProcessOptions& options, std::string_view input, double timeout,
                               double grace, std::stop_token stop) {
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(options);
    child->writeInput(input);
    child->closeInput();

    ChildRunResult result;
    switch (child->wait(bootSeconds() + timeout, stop)) {
        case ChildProcess::WaitEnd::exited:
        case ChildProcess::WaitEnd::woken:
            result.end = ChildRunResult::End::exited;
            break;
        case ChildProcess::WaitEnd::timedOut:
            result.end = ChildRunResult::End::timedOut;
            break;
        case ChildProcess::WaitEnd::stopped:
            result.end = ChildRunResult::End::stopped;
            break;
    }
    if (result.end != ChildRunResult::End::exited) child->terminate(grace);
    result.exit = child->exit().value_or(ChildExit{});
    result.output = child->output();
    result.errorOutput = child->errorOutput();
    result.inputFailed = child->inputFailed();
    return result;
}

}  // namespace tarvik
