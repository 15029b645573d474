#include "agents/agent_socket_server.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_socket_framing.hpp"
#include "foundation/log.hpp"

namespace tarvik {

AgentSocketError::AgentSocketError(Kind kind, std::string path, std::string step, int number)
    : Error(kind == Kind::pathTooLong ? "pathTooLong(" + path + ")"
                                      : "system(" + step + ", " + std::to_string(number) + ": " + std::strerror(number) + ")"),
      kind_(kind),
      path_(std::move(path)),
      step_(std::move(step)),
      number_(number) {}

namespace {

// Connections the kernel holds before they are accepted: enough that a client waits its turn
// behind a crowd of reconnecting ones rather than racing them for a free place in the queue.
constexpr int listenBacklog = 128;
constexpr size_t readChunk = 65536;
constexpr uint64_t wakeKey = 0;
constexpr uint64_t listenKey = 1;

// A request handed to the main thread. It starts there only while still waiting; the wait
// deadline, a closed connection or the server's stop abandon it first.
struct PendingRequest {
    enum State { waiting, started, abandoned };
    uint64_t connection = 0;
    std::string line;
    AgentPeer peer;
    std::atomic<int> state{waiting};
};

}  // namespace

struct AgentSocketServer::Shared {
    std::shared_ptr<AgentRequestHandling> handler;
    TimerService& timers;
    MainExecutor& mainExecutor;
    Limits limits;
    uid_t acceptedUser = 0;
    std::string path;
    int listenFd = -1;
    int epollFd = -1;
    // Stays open as long as anything may still deliver, so a late reply never writes to a reused
    // descriptor.
    int wakeFd = -1;

    std::atomic<size_t> waiting{0};
    std::mutex mutex;
    bool stopping = false;
    std::vector<std::pair<uint64_t, std::string>> replies;
    std::vector<std::pair<uint64_t, uint64_t>> expired;

    Shared(std::shared_ptr<AgentRequestHandling> handler, TimerService& timers, MainExecutor& mainExecutor, Limits limits,
           uid_t acceptedUser, std::string path)
        : handler(std::move(handler)),
          timers(timers),
          mainExecutor(mainExecutor),
          limits(limits),
          acceptedUser(acceptedUser),
          path(std::move(path)) {}

    ~Shared() {
        for (int fd : {listenFd, epollFd, wakeFd}) {
            if (fd >= 0) ::close(fd);
        }
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // Any thread: hands a reply to the server's thread.
    void deliver(uint64_t connection, std::string reply) {
        std::lock_guard lock(mutex);
        if (stopping) return;
        replies.emplace_back(connection, std::move(reply));
        wake();
    }

    void expire(uint64_t connection, uint64_t phase) {
        std::lock_guard lock(mutex);
        if (stopping) return;
        expired.emplace_back(connection, phase);
        wake();
    }

    // Moves a waiting request on; false when it had left the waiting state already.
    bool leaveWaiting(PendingRequest& request, PendingRequest::State to) {
        int expected = PendingRequest::waiting;
        if (!request.state.compare_exchange_strong(expected, to)) return false;
        waiting.fetch_sub(1);
        return true;
    }
};

namespace {

struct Connection {
    explicit Connection(size_t maximumLineBytes) : incoming(maximumLineBytes) {}

    int fd = -1;
    AgentPeer peer;
    AgentSocketFraming incoming;
    std::string outgoing;
    size_t written = 0;
    bool closeAfterWrite = false;
    std::shared_ptr<PendingRequest> request;
    // Each deadline belongs to one phase (sending a line, taking a reply); a later phase voids it.
    uint64_t phase = 0;
    std::optional<TimerService::TimerID> timer;
    // When the current wait for the client began, on the loop's own count of phases: the
    // connection that has waited longest makes room first.
    uint64_t waitingSince = 0;
    // The reply being written answers a request the handler took; such a connection keeps its
    // place until it is written.
    bool answering = false;
};

class Loop {
public:
    explicit Loop(std::shared_ptr<AgentSocketServer::Shared> shared) : shared_(std::move(shared)) {}

    void run() {
        epoll_event events[64];
        for (;;) {
            const int count = ::epoll_wait(shared_->epollFd, events, 64, -1);
            if (count < 0 && errno != EINTR) {
                log(appSubsystem, "agents", LogLevel::error, "The agent socket stopped waiting: {}", {std::strerror(errno)});
                break;
            }
            // Hand-overs first: a deadline that passed before a new connection arrived frees its
            // place before that connection is counted.
            if (!takeHandOvers()) break;
            // Connections that have something to say are heard before new ones take places.
            bool accepting = false;
            for (int index = 0; index < std::max(count, 0); ++index) {
                const uint64_t key = events[index].data.u64;
                if (key == listenKey) accepting = true;
                else if (key != wakeKey) serve(key, events[index].events);
            }
            if (accepting) acceptSome();
        }
        for (auto& [id, connection] : connections_) release(connection);
        connections_.clear();
        ::close(shared_->listenFd);
        shared_->listenFd = -1;
        struct stat info {};
        if (::lstat(shared_->path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(shared_->path.c_str());
    }

private:
    // Replies, expired deadlines and the stop, handed over by other threads. False once stopping.
    bool takeHandOvers() {
        std::vector<std::pair<uint64_t, std::string>> replies;
        std::vector<std::pair<uint64_t, uint64_t>> expired;
        {
            std::lock_guard lock(shared_->mutex);
            // Cleared under the lock, so a hand-over made after this wakes the next wait.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(shared_->wakeFd, &count, sizeof count);
            if (shared_->stopping) return false;
            replies.swap(shared_->replies);
            expired.swap(shared_->expired);
        }
        for (auto& [id, reply] : replies) {
            auto found = connections_.find(id);
            if (found == connections_.end() || !found->second.request) continue;
            found->second.request.reset();
            queueReply(id, found->second, std::move(reply), true);
            advance(id);
        }
        for (const auto& [id, phase] : expired) {
            auto found = connections_.find(id);
            if (found != connections_.end() && found->second.phase == phase) close(id);
        }
        return true;
    }

    // Accepts a bounded number of waiting connections, so the ones already taken are read between
    // rounds; the listening socket stays ready for the rest.
    void acceptSome() {
        const size_t round = std::max<size_t>(1, shared_->limits.maximumConnections / 2);
        for (size_t accepted = 0; accepted < round; ++accepted) {
            const int fd = ::accept4(shared_->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: stop listening until a connection closes, rather than spin.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) setListening(false);
                return;
            }
            // Another user's process is refused before a byte of it is read.
            const std::optional<AgentPeer> peer = AgentPeer::of(fd);
            if (!peer || peer->uid != shared_->acceptedUser) {
                ::close(fd);
                continue;
            }
            if (connections_.size() >= shared_->limits.maximumConnections && !makeRoom()) {
                refuseBusy(fd);
                continue;
            }
            const uint64_t id = nextID_++;
            epoll_event event{.events = EPOLLIN, .data = {.u64 = id}};
            if (::epoll_ctl(shared_->epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
                ::close(fd);
                continue;
            }
            Connection& connection = connections_.try_emplace(id, shared_->limits.maximumLineBytes).first->second;
            connection.fd = fd;
            connection.peer = *peer;
            startPhase(id, connection, true);
            // A client usually writes its line as soon as it is connected: read it now, before
            // later arrivals can push this connection out.
            readSome(id, connection);
        }
    }

    // Closes the connection that has waited longest for its client, of those not waiting for
    // the main thread or writing its answer; false when there is none.
    bool makeRoom() {
        auto oldest = connections_.end();
        for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
            const Connection& connection = entry->second;
            if (connection.request || connection.answering) continue;
            if (oldest == connections_.end() || connection.waitingSince < oldest->second.waitingSince) oldest = entry;
        }
        if (oldest == connections_.end()) return false;
        close(oldest->first);
        return true;
    }

    static void refuseBusy(int fd) {
        const std::string line = std::string(AgentSocketServer::busyLine) + "\n";
        [[maybe_unused]] ssize_t sent = ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(fd);
    }

    void setListening(bool listening) {
        if (listening_ == listening) return;
        epoll_event event{.events = listening ? static_cast<uint32_t>(EPOLLIN) : 0u, .data = {.u64 = listenKey}};
        if (::epoll_ctl(shared_->epollFd, EPOLL_CTL_MOD, shared_->listenFd, &event) == 0) listening_ = listening;
    }

    void watch(uint64_t id, Connection& connection, uint32_t events) {
        epoll_event event{.events = events, .data = {.u64 = id}};
        ::epoll_ctl(shared_->epollFd, EPOLL_CTL_MOD, connection.fd, &event);
    }

    // A new phase voids the deadline of the one before; `timed` gives it a deadline of its own.
    void startPhase(uint64_t id, Connection& connection, bool timed) {
        if (connection.timer) shared_->timers.cancel(*connection.timer);
        connection.timer.reset();
        const uint64_t phase = ++connection.phase;
        connection.waitingSince = ++phases_;
        if (!timed) return;
        std::weak_ptr<AgentSocketServer::Shared> weak = shared_;
        connection.timer = shared_->timers.schedule(shared_->limits.lineDeadline, [weak, id, phase] {
            if (auto shared = weak.lock()) shared->expire(id, phase);
        });
    }

    void serve(uint64_t id, uint32_t events) {
        auto found = connections_.find(id);
        if (found == connections_.end()) return;
        Connection& connection = found->second;
        if (events & EPOLLERR) return close(id);
        if (!connection.outgoing.empty()) {
            if (events & (EPOLLOUT | EPOLLHUP)) advance(id);
            return;
        }
        // A client that goes away while its request waits takes the request with it.
        if (connection.request) {
            if (events & EPOLLHUP) close(id);
            return;
        }
        if (events & (EPOLLIN | EPOLLHUP)) readSome(id, connection);
    }

    void readSome(uint64_t id, Connection& connection) {
        char buffer[readChunk];
        const ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // End of stream or an error: an unfinished line is dropped without a reply.
        if (got <= 0) return close(id);
        connection.incoming.append(std::string_view(buffer, static_cast<size_t>(got)));
        advance(id);
    }

    // Moves a connection on as far as it can without waiting: writes the reply queued, then takes
    // the next buffered line, in a loop (never by recursion, however many lines are buffered).
    void advance(uint64_t id) {
        for (;;) {
            auto found = connections_.find(id);
            if (found == connections_.end()) return;
            Connection& connection = found->second;
            if (connection.request) return;
            if (!connection.outgoing.empty()) {
                const std::optional<bool> written = writeSome(connection);
                if (!written) return close(id);
                if (!*written) return;
                connection.outgoing.clear();
                connection.answering = false;
                if (connection.closeAfterWrite) return close(id);
                startPhase(id, connection, true);
                watch(id, connection, EPOLLIN);
                continue;
            }
            if (!takeLine(id, connection)) return;
        }
    }

    // Dispatches the next complete line, or queues the too-long reply; false when neither.
    bool takeLine(uint64_t id, Connection& connection) {
        AgentSocketFraming::Taken taken = connection.incoming.take();
        switch (taken.kind) {
            case AgentSocketFraming::Taken::Kind::waiting: return false;
            case AgentSocketFraming::Taken::Kind::line: dispatch(id, connection, std::move(taken.line)); return true;
            case AgentSocketFraming::Taken::Kind::tooLong: break;
        }
        connection.closeAfterWrite = true;
        queueReply(id, connection, std::string(AgentMessages::tooLongLine));
        return true;
    }

    void dispatch(uint64_t id, Connection& connection, std::string line) {
        // A line that is no request needs nothing of the main thread, nor a place in its queue.
        std::optional<std::string> refusal;
        try {
            refusal = shared_->handler->replyWithoutState(line);
        } catch (const std::exception& error) {
            log(appSubsystem, "agents", LogLevel::error, "The agent request handler failed: {}", {error.what()});
        }
        if (refusal) return queueReply(id, connection, std::move(*refusal));
        if (shared_->waiting.load() >= shared_->limits.maximumWaiting) {
            return queueReply(id, connection, std::string(AgentSocketServer::busyLine));
        }
        auto request = std::make_shared<PendingRequest>();
        request->connection = id;
        request->line = std::move(line);
        request->peer = connection.peer;
        connection.request = request;
        startPhase(id, connection, false);
        watch(id, connection, 0);
        shared_->waiting.fetch_add(1);
        std::shared_ptr<AgentSocketServer::Shared> shared = shared_;
        shared_->mainExecutor.post([shared, request] {
            if (!shared->leaveWaiting(*request, PendingRequest::started)) return;
            const uint64_t connection = request->connection;
            try {
                shared->handler->answer(request->line, request->peer, [shared, connection](std::string reply) {
                    shared->deliver(connection, std::move(reply));
                });
            } catch (const std::exception& error) {
                log(appSubsystem, "agents", LogLevel::error, "The agent request handler failed: {}", {error.what()});
                shared->deliver(connection, std::string(AgentMessages::failedLine));
            }
        });
        std::weak_ptr<AgentSocketServer::Shared> weak = shared_;
        shared_->timers.schedule(shared_->limits.waitDeadline, [weak, request] {
            auto shared = weak.lock();
            if (shared && shared->leaveWaiting(*request, PendingRequest::abandoned)) {
                shared->deliver(request->connection, std::string(AgentSocketServer::busyLine));
            }
        });
    }

    void queueReply(uint64_t id, Connection& connection, std::string reply, bool answering = false) {
        connection.outgoing = std::move(reply);
        connection.outgoing += '\n';
        connection.written = 0;
        connection.answering = answering;
        startPhase(id, connection, true);
        watch(id, connection, EPOLLOUT);
    }

    // True when the whole reply is written, false when the client must read first, nothing when
    // the connection failed.
    static std::optional<bool> writeSome(Connection& connection) {
        while (connection.written < connection.outgoing.size()) {
            const ssize_t sent = ::send(connection.fd, connection.outgoing.data() + connection.written,
                                        connection.outgoing.size() - connection.written, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && errno == EAGAIN) return false;
            if (sent <= 0) return std::nullopt;
            connection.written += static_cast<size_t>(sent);
        }
        return true;
    }

    void release(Connection& connection) {
        if (connection.request) shared_->leaveWaiting(*connection.request, PendingRequest::abandoned);
        if (connection.timer) shared_->timers.cancel(*connection.timer);
        ::epoll_ctl(shared_->epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
        ::close(connection.fd);
    }

    void close(uint64_t id) {
        auto found = connections_.find(id);
        if (found == connections_.end()) return;
        release(found->second);
        connections_.erase(found);
        setListening(true);
    }

    std::shared_ptr<AgentSocketServer::Shared> shared_;
    std::unordered_map<uint64_t, Connection> connections_;
    uint64_t nextID_ = 2;
    uint64_t phases_ = 0;
    bool listening_ = true;
};

// The folder the socket lies in: made 0700 when missing; it must be this user's and writable by
// nobody else, so no one else can replace the socket.
void prepareFolder(const std::filesystem::path& folder, const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::path partial;
        for (const auto& component : folder) {
            partial /= component;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                throw AgentSocketError(AgentSocketError::Kind::system, path, "folder", errno);
            }
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) throw AgentSocketError(AgentSocketError::Kind::system, path, "folder", errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw AgentSocketError(AgentSocketError::Kind::system, path, "folder", EACCES);
    }
}

}  // namespace

AgentSocketServer::AgentSocketServer(std::filesystem::path path, std::shared_ptr<Shared> shared)
    : path_(std::move(path)), shared_(std::move(shared)) {
    thread_ = std::jthread([shared = shared_] { Loop(shared).run(); });
}

AgentSocketServer::~AgentSocketServer() { stop(); }

void AgentSocketServer::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->wake();
    }
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<AgentSocketServer> AgentSocketServer::start(const std::filesystem::path& path,
                                                            std::shared_ptr<AgentRequestHandling> handler,
                                                            MainExecutor& mainExecutor, TimerService& timers) {
    return start(path, std::move(handler), mainExecutor, timers, Limits{}, ::geteuid());
}

std::unique_ptr<AgentSocketServer> AgentSocketServer::start(const std::filesystem::path& path,
                                                            std::shared_ptr<AgentRequestHandling> handler,
                                                            MainExecutor& mainExecutor, TimerService& timers,
                                                            Limits limits, uid_t acceptedUser) {
    const std::string text = path.string();
    if (text.size() > AgentSocket::maximumPathBytes) {
        throw AgentSocketError(AgentSocketError::Kind::pathTooLong, text, "", 0);
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    prepareFolder(folder, text);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.data(), text.size());

    // A socket left by an earlier run is replaced; any other file at the path stays and makes
    // binding fail.
    struct stat existing {};
    if (::lstat(text.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(text.c_str());

    auto shared = std::make_shared<Shared>(std::move(handler), timers, mainExecutor, limits, acceptedUser, text);
    shared->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    shared->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    shared->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->listenFd < 0 || shared->epollFd < 0 || shared->wakeFd < 0) {
        throw AgentSocketError(AgentSocketError::Kind::system, text, "socket", errno);
    }

    // The socket file takes the socket's own mode, owner-only before it exists, so the process
    // umask (shared with every thread) is left alone; nobody can connect before listen, by which
    // time the file is exactly 0600.
    if (::fchmod(shared->listenFd, 0600) != 0 ||
        ::bind(shared->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw AgentSocketError(AgentSocketError::Kind::system, text, "bind", errno);
    }
    if (::chmod(text.c_str(), 0600) != 0 || ::listen(shared->listenFd, listenBacklog) != 0) {
        const int number = errno;
        ::unlink(text.c_str());
        throw AgentSocketError(AgentSocketError::Kind::system, text, "bind", number);
    }
    epoll_event wake{.events = EPOLLIN, .data = {.u64 = wakeKey}};
    epoll_event listening{.events = EPOLLIN, .data = {.u64 = listenKey}};
    if (::epoll_ctl(shared->epollFd, EPOLL_CTL_ADD, shared->wakeFd, &wake) != 0 ||
        ::epoll_ctl(shared->epollFd, EPOLL_CTL_ADD, shared->listenFd, &listening) != 0) {
        const int number = errno;
        ::unlink(text.c_str());
        throw AgentSocketError(AgentSocketError::Kind::system, text, "socket", number);
    }
    return std::unique_ptr<AgentSocketServer>(new AgentSocketServer(path, std::move(shared)));
}

}  // namespace tarvik
