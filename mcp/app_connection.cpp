#include "mcp/app_connection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agent_protocol/agent_socket_folder.hpp"
#include "mcp/boot_clock.hpp"

namespace tarvik {

namespace {

// Waits until the descriptor is ready for `events` or the deadline passes (an infinite one never does).
bool waitFor(int fd, short events, double deadline) {
    for (;;) {
        int timeout = -1;
        if (std::isfinite(deadline)) {
            const double left = deadline - BootClock::seconds();
            if (left <= 0) return false;
            timeout = static_cast<int>(left * 1000) + 1;
        }
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

std::variant<int, AppConnection::Failure> AppConnection::connect() const {
    const std::string path = socketPath_.string();
    if (path.size() > AgentSocket::maximumPathBytes) return Failure::notRunning;
    if (AgentSocket::folderNotPrivate(socketPath_, ::geteuid())) return Failure::folderNotPrivate;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failure::broken;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return Failure::notRunning;
    }
    return fd;
}

AppConnection::Result AppConnection::exchange(std::string_view body) const {
    const double deadline = deadline_ ? BootClock::seconds() + *deadline_ : std::numeric_limits<double>::infinity();
    const auto connected = connect();
    if (const Failure* failure = std::get_if<Failure>(&connected)) return *failure;
    const int fd = std::get<int>(connected);
    const auto broken = [fd] {
        ::close(fd);
        return Failure::broken;
    };
    std::string line(body);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        if (!waitFor(fd, POLLOUT, deadline)) return broken();
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (sent <= 0) return broken();
        rest.remove_prefix(static_cast<size_t>(sent));
    }
    std::string reply;
    char buffer[65536];
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) return broken();
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return broken();
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        if (const size_t feed = chunk.find('\n'); feed != std::string_view::npos) {
            reply.append(chunk.substr(0, feed));
            ::close(fd);
            return reply;
        }
        reply.append(chunk);
    }
}

void AppConnection::sayHello() const { exchange(AgentMessages::helloLine); }

bool AppConnection::answers() const {
    const auto connected = connect();
    if (!std::holds_alternative<int>(connected)) return false;
    ::close(std::get<int>(connected));
    return true;
}

}  // namespace tarvik
