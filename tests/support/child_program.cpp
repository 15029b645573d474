// A small program the child-process tests start, one behaviour per first argument.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) std::_Exit(3);
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void say(const std::string& text) { writeAll(1, text.data(), text.size()); }

[[noreturn]] void waitForever() {
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit") return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "echo") {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) return got == 0 ? 0 : 4;
            writeAll(1, buffer, static_cast<size_t>(got));
        }
    }
    if (mode == "flood") {
        // Both outputs at once, far past what a pipe holds.
        const size_t total = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
        const std::string out(4096, 'o');
        const std::string err(4096, 'e');
        for (size_t sent = 0; sent < total; sent += out.size()) {
            const size_t size = std::min(out.size(), total - sent);
            writeAll(1, out.data(), size);
            writeAll(2, err.data(), size);
        }
        return 0;
    }
    if (mode == "ignore-term") {
        ::signal(SIGTERM, SIG_IGN);
        say("ready\n");
        waitForever();
    }
    if (mode == "hang") {
        say("ready\n");
        waitForever();
    }
    if (mode == "close-input") {
        ::close(0);
        say("closed\n");
        waitForever();
    }
    if (mode == "pwd") {
        char folder[4096];
        if (::getcwd(folder, sizeof folder) == nullptr) return 5;
        say(folder);
        return 0;
    }
    if (mode == "env") {
        const char* value = argc > 2 ? std::getenv(argv[2]) : nullptr;
        say(value ? value : "(unset)");
        return 0;
    }
    if (mode == "arguments") {
        for (int index = 2; index < argc; ++index) say(std::string(argv[index]) + "\n");
        return 0;
    }
    if (mode == "state") {
        // What the child inherited: its own group, SIGPIPE's action, blocked signals, extra descriptors.
        struct sigaction action {};
        ::sigaction(SIGPIPE, nullptr, &action);
        sigset_t blocked;
        ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
        int blockedCount = 0;
        for (int number = 1; number < 32; ++number) blockedCount += sigismember(&blocked, number);
        int extraDescriptors = 0;
        if (DIR* folder = ::opendir("/proc/self/fd")) {
            while (dirent* entry = ::readdir(folder)) {
                const int fd = std::atoi(entry->d_name);
                if (entry->d_name[0] != '.' && fd > 2 && fd != ::dirfd(folder)) ++extraDescriptors;
            }
            ::closedir(folder);
        }
        say("group-leader=" + std::to_string(::getpgrp() == ::getpid()) + "\n");
        say("sigpipe-default=" + std::to_string(action.sa_handler == SIG_DFL) + "\n");
        say("blocked=" + std::to_string(blockedCount) + "\n");
        say("extra-descriptors=" + std::to_string(extraDescriptors) + "\n");
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
