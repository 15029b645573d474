#include "mcp/tarvik_opener.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "mcp/boot_clock.hpp"

namespace tarvik {

namespace {

// How often the socket is tried while the application starts.
constexpr double pollInterval = 0.25;

// In a child of a threaded process: only calls that are safe after fork.
[[noreturn]] void execute(char* const* arguments, char* const* environment, int report) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execve(arguments[0], arguments, environment);
    const int error = errno;
    [[maybe_unused]] ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

bool TarvikOpener::start() {
    std::vector<std::string> words{command_->executable.string()};
    words.insert(words.end(), command_->arguments.begin(), command_->arguments.end());
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    std::vector<char*> environment;
    for (std::string& entry : environment_) environment.push_back(entry.data());
    environment.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const bool detach = !command_->exitsAfterLaunch;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        if (detach) {
            // The application becomes nobody's child here, so it never waits as a zombie on us.
            const pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        }
        execute(arguments.data(), environment.data(), report[1]);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int execError = 0;
    const ssize_t reported = ::read(report[0], &execError, sizeof execError);
    ::close(report[0]);
    int status = 0;
    if (detach) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return reported <= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A launcher hands over and exits; it gets the start time-out to do so.
    const double deadline = BootClock::seconds() + startTimeout_;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return false;
        if (BootClock::seconds() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        BootClock::pause(0.02);
    }
    return reported <= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool TarvikOpener::openAndWait() {
    if (!command_) return false;
    std::lock_guard lock(mutex_);
    if (connection_.answers()) return true;
    if (!start()) return false;
    const double deadline = BootClock::seconds() + startTimeout_;
    while (BootClock::seconds() < deadline) {
        if (connection_.answers()) return true;
        BootClock::pause(pollInterval);
    }
    return false;
}

}  // namespace tarvik
