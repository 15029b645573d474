// A program the agent tests start to build real process trees. With "--" among its arguments
// it runs the program after it as a child and exits with the child's status, so it can stand in
// for an agent application or an interpreter running a script (the arguments before "--" are
// not read). Without "--" it stands in for the helper: it writes its process id and a line feed,
// then waits until its standard input closes.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--") != 0 || index + 1 >= argc) continue;
        const pid_t child = ::fork();
        if (child < 0) return 125;
        if (child == 0) {
            ::execv(argv[index + 1], argv + index + 1);
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
    }
    const std::string line = std::to_string(::getpid()) + "\n";
    if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
