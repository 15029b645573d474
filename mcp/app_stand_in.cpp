// Stands in for the application in tarvik-mcp's tests and benchmarks: it serves the agent socket
// of the data folder its environment names, answering a hello with {"result":"hello"} and a tool
// call with {"result":{"tool":…,"arguments":…}}. It writes its process id to "stand-in.pid" in
// the data folder and ends on SIGTERM, or after a minute without a connection. Like the
// application's toolkit, it ends at once with status 1 when it has no display to show on; like
// the application, it takes the data folder's lock first and, when another copy holds it, hands
// over to that copy, writes "stand-in.handed-over" in the data folder and ends with status 0.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"

namespace {

void serve(int connection) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, feed);
            pending.erase(0, feed + 1);
            const auto request = tarvik::AgentMessages::decodeRequest(line);
            std::string reply;
            if (request && request->hello) {
                reply = tarvik::AgentMessages::resultLine("hello");
            } else if (request && request->tool) {
                reply = tarvik::AgentMessages::resultLine({{"tool", *request->tool}, {"arguments", request->arguments}});
            } else {
                reply = tarvik::AgentMessages::errorLine("The request names no tool.");
            }
            reply += '\n';
            if (::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
        }
    }
}

}  // namespace

int main() {
    const tarvik::Environment environment = tarvik::currentEnvironment();
    if (tarvik::environmentValue(environment, "DISPLAY").empty() &&
        tarvik::environmentValue(environment, "WAYLAND_DISPLAY").empty()) {
        return 1;
    }
    const std::filesystem::path data = tarvik::AgentSocket::dataDirectory(environment);
    std::filesystem::create_directories(data);
    const int lock = ::open(tarvik::AgentSocket::lockPath(data).value_or("").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return 4;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return 4;
        std::ofstream(data / "stand-in.handed-over") << ::getpid() << "\n";
        return 0;
    }
    const std::string path = tarvik::AgentSocket::path(data).string();
    if (path.size() > tarvik::AgentSocket::maximumPathBytes) return 2;

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
        return 3;
    }
    std::ofstream(data / "stand-in.pid") << ::getpid() << "\n";
    for (;;) {
        pollfd entry{.fd = listener, .events = POLLIN, .revents = 0};
        if (::poll(&entry, 1, 60'000) <= 0) break;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
    ::unlink(path.c_str());
    return 0;
}
