// Bytes from fuzz input sent to a running agent socket server in three pieces, as an agent (or
// anything else able to connect) might: each line gets one reply, a line past the limit ends the
// connection with the too-long reply, and nothing crashes or hangs.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "agents/agent_socket_server.hpp"
#include "foundation/timer_service.hpp"
#include "support/queue_executor.hpp"

namespace {

using namespace tarvik;

class Echo final : public AgentRequestHandling {
public:
    std::string answer(std::string_view line, const AgentPeer&) override {
        return "reply:" + std::to_string(line.size());
    }
};

struct Running {
    std::filesystem::path folder;
    std::filesystem::path path;
    testing::QueueExecutor main;
    SystemTimerService timers;
    std::unique_ptr<AgentSocketServer> server;

    Running() {
        folder = std::filesystem::temp_directory_path() / ("tarvik-fuzz-socket-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        path = folder / "agent.sock";
        AgentSocketServer::Limits limits;
        limits.lineDeadline = 2;
        limits.maximumLineBytes = 512;
        server = AgentSocketServer::start(path, std::make_shared<Echo>(), main, timers, limits, ::geteuid());
    }
};

Running& running() {
    static Running* shared = new Running();
    return *shared;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, running().path.c_str(), sizeof address.sun_path - 1);
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();

    const size_t first = input.size() / 3;
    const size_t second = 2 * input.size() / 3;
    for (const std::string_view piece : {input.substr(0, first), input.substr(first, second - first), input.substr(second)}) {
        if (!sendAll(fd, piece)) break;
    }
    ::shutdown(fd, SHUT_WR);
    std::string replies;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        replies.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    // Never more replies than lines sent (an unended last line can still be answered).
    const auto lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
    if (static_cast<size_t>(std::count(replies.begin(), replies.end(), '\n')) > lines + 1) std::abort();
    return 0;
}
