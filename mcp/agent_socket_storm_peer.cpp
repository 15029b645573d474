// One program of a storm on the agent socket, for the storm tests: it holds its connections open
// without a byte ("hold"), or sends request lines as fast as the socket takes them and never reads
// a reply ("unread"), and connects again the moment a connection of its is closed. It ends with
// the process that started it.
//
// Usage: agent_socket_storm_peer SOCKET hold|unread CONNECTIONS

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view request = R"({"tool":"list_todo","arguments":{}})"
                                     "\n";

struct Place {
    int fd = -1;
    size_t sent = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 0;
    ::signal(SIGPIPE, SIG_IGN);
    const std::string path = argv[1];
    const bool reads = std::string_view(argv[2]) == "hold";
    const int count = std::atoi(argv[3]);
    if (path.size() >= sizeof(sockaddr_un::sun_path) || count <= 0) return 2;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    std::string requests;
    for (int index = 0; index < 2000; ++index) requests += request;

    std::vector<Place> places(static_cast<size_t>(count));
    std::vector<pollfd> watched(places.size());
    for (;;) {
        bool waiting = false;
        for (Place& place : places) {
            if (place.fd >= 0) continue;
            place.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            place.sent = 0;
            if (place.fd >= 0 && ::connect(place.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                // The server's queue is full, or it is not there yet: again in a moment.
                ::close(place.fd);
                place.fd = -1;
                waiting = true;
            }
        }
        for (Place& place : places) {
            if (place.fd < 0 || reads) continue;
            const std::string_view rest = std::string_view(requests).substr(place.sent % requests.size());
            const ssize_t sent = ::send(place.fd, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) place.sent += static_cast<size_t>(sent);
        }
        for (size_t index = 0; index < places.size(); ++index) {
            const short events = reads ? POLLIN | POLLRDHUP : POLLRDHUP | POLLOUT;
            watched[index] = {.fd = places[index].fd, .events = events, .revents = 0};
        }
        if (::poll(watched.data(), watched.size(), waiting ? 5 : 1000) < 0 && errno != EINTR) return 1;
        for (size_t index = 0; index < places.size(); ++index) {
            Place& place = places[index];
            if (place.fd < 0 || watched[index].revents == 0) continue;
            bool ended = (watched[index].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
            if (reads && (watched[index].revents & POLLIN)) {
                char buffer[4096];
                const ssize_t got = ::recv(place.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                ended |= got == 0 || (got < 0 && errno != EAGAIN);
            }
            if (ended) {
                ::close(place.fd);
                place.fd = -1;
            }
        }
    }
}
