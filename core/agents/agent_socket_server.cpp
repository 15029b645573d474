#include "agents/agent_socket_server.hpp"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "agent_protocol/agent_socket.hpp"
#include "agent_protocol/agent_socket_folder.hpp"
#include "agents/agent_socket_framing.hpp"
#include "foundation/log.hpp"

namespace tarvik {

namespace {

std::string describe(AgentSocketError::Kind kind, const std::string& path, const std::string& step, int number) {
    switch (kind) {
        case AgentSocketError::Kind::pathTooLong: return "pathTooLong(" + path + ")";
        case AgentSocketError::Kind::folderNotPrivate:
            return "folderNotPrivate(" + path + "): the socket's folder is not private: " + step;
        case AgentSocketError::Kind::system: break;
    }
    return "system(" + step + ", " + std::to_string(number) + ": " + std::strerror(number) + ")";
}

}  // namespace

AgentSocketError::AgentSocketError(Kind kind, std::string path, std::string step, int number)
    : Error(describe(kind, path, step, number)),
      kind_(kind),
      path_(std::move(path)),
      step_(std::move(step)),
      number_(number) {}

namespace {

// Connections the kernel holds before they are accepted: enough that a client waits its turn
// behind a crowd of reconnecting ones rather than racing them for a free place in the queue.
constexpr int listenBacklog = 128;
// Connections accepted in one round, so the ones already taken are read between rounds.
constexpr size_t acceptRound = 64;
constexpr size_t readChunk = 65536;
constexpr uint64_t wakeKey = 0;
constexpr uint64_t listenKey = 1;

// A request line taken from a connection. It waits for its turn at the server, then on the main
// thread, and starts there only while still waiting; the wait deadline, a closed connection or
// the server's stop abandon it first.
struct PendingRequest {
    enum State { waiting, started, abandoned };
    uint64_t connection = 0;
    std::string line;
    AgentPeer peer;
    std::atomic<int> state{waiting};
    // Handed to the main thread and not started or dropped there yet. The server's thread only.
    bool posted = false;
};

// What other threads hand to the server's thread about one request.
struct HandOver {
    std::shared_ptr<PendingRequest> request;
    // The line to write to the request's connection, if any.
    std::optional<std::string> reply;
    // The main thread has come to the request: started it, or dropped it as abandoned.
    bool turnOver = false;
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

    std::mutex mutex;
    bool stopping = false;
    // Cleared by stopTaking: a request posted to the main thread and not started yet is answered
    // busy instead.
    std::atomic<bool> taking = true;
    std::vector<HandOver> handOvers;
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

    // Any thread: hands a request's reply or the end of its main-thread turn to the server's thread.
    void deliver(HandOver handOver) {
        std::lock_guard lock(mutex);
        if (stopping) return;
        handOvers.push_back(std::move(handOver));
        wake();
    }

    void expire(uint64_t connection, uint64_t phase) {
        std::lock_guard lock(mutex);
        if (stopping) return;
        expired.emplace_back(connection, phase);
        wake();
    }

    // Moves a waiting request on; false when it had left the waiting state already.
    static bool leaveWaiting(PendingRequest& request, PendingRequest::State to) {
        int expected = PendingRequest::waiting;
        return request.state.compare_exchange_strong(expected, to);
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
    // The line taken and not answered yet: waiting for its turn, or on the main thread.
    std::shared_ptr<PendingRequest> request;
    std::optional<TimerService::TimerID> waitTimer;
    // Each deadline belongs to one phase (sending a line, taking a reply); a later phase voids it.
    uint64_t phase = 0;
    std::optional<TimerService::TimerID> timer;
    // When the current wait began (for the client, or for a turn), on the loop's own count of
    // phases: of a program's connections, the one that has waited longest makes room first.
    uint64_t waitingSince = 0;
    // The reply is written and its client has not read it all yet: no further line is taken.
    bool replyUnread = false;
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
            giveTurns();
        }
        for (auto& [id, connection] : connections_) release(connection);
        connections_.clear();
        ::close(shared_->listenFd);
        shared_->listenFd = -1;
        struct stat info {};
        if (::lstat(shared_->path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(shared_->path.c_str());
    }

private:
    // Replies, ended turns, expired deadlines and the stop, handed over by other threads. False
    // once stopping.
    bool takeHandOvers() {
        std::vector<HandOver> handOvers;
        std::vector<std::pair<uint64_t, uint64_t>> expired;
        bool stopping = false;
        {
            std::lock_guard lock(shared_->mutex);
            // Cleared under the lock, so a hand-over made after this wakes the next wait.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(shared_->wakeFd, &count, sizeof count);
            // A reply handed over before the stop is written still: an agent whose change was
            // saved is told so, and does not make it again after the next start.
            stopping = shared_->stopping;
            handOvers.swap(shared_->handOvers);
            if (!stopping) expired.swap(shared_->expired);
        }
        for (HandOver& handOver : handOvers) {
            PendingRequest& request = *handOver.request;
            if (handOver.turnOver && request.posted) {
                request.posted = false;
                --posted_;
                postedPeers_.erase(request.peer.pid);
                // The program's next request waits behind those of every program already waiting.
                if (waitingByPeer_.contains(request.peer.pid)) turnOrder_.push_back(request.peer.pid);
            }
            if (!handOver.reply) continue;
            auto found = connections_.find(request.connection);
            if (found == connections_.end() || found->second.request != handOver.request) continue;
            Connection& connection = found->second;
            connection.request.reset();
            if (connection.waitTimer) shared_->timers.cancel(*connection.waitTimer);
            connection.waitTimer.reset();
            queueReply(request.connection, connection, std::move(*handOver.reply));
            advance(request.connection);
        }
        for (const auto& [id, phase] : expired) {
            auto found = connections_.find(id);
            if (found != connections_.end() && found->second.phase == phase) close(id);
        }
        return !stopping;
    }

    // Accepts a bounded number of waiting connections, so the ones already taken are read between
    // rounds; the listening socket stays ready for the rest.
    void acceptSome() {
        for (size_t accepted = 0; accepted < acceptRound; ++accepted) {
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
            if (connections_.size() >= shared_->limits.maximumConnections && !makeRoom(peer->pid)) {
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
            ++placesByPeer_[peer->pid];
            startPhase(id, connection, true);
            // A client usually writes its line as soon as it is connected: read it now, before
            // later arrivals can push this connection out.
            readSome(id, connection);
        }
    }

    // Closes an idle connection (one waiting for its line, or for its client to read a reply) of
    // the program that holds the most places, `arriving` counted with the connection it brings:
    // the one that has waited longest. A connection with a request waiting, running or being
    // answered keeps its place. False when there is none.
    bool makeRoom(int32_t arriving) {
        auto chosen = connections_.end();
        size_t chosenPlaces = 0;
        for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
            const Connection& connection = entry->second;
            if (connection.request || !connection.outgoing.empty()) continue;
            const size_t places = placesByPeer_[connection.peer.pid] + (connection.peer.pid == arriving ? 1 : 0);
            if (chosen == connections_.end() || places > chosenPlaces ||
                (places == chosenPlaces && connection.waitingSince < chosen->second.waitingSince)) {
                chosen = entry;
                chosenPlaces = places;
            }
        }
        if (chosen == connections_.end()) return false;
        close(chosen->first);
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
        if (connection.replyUnread) {
            if (events & EPOLLHUP) return close(id);
            if (!replyTaken(connection)) return;
            connection.replyUnread = false;
            startPhase(id, connection, true);
            watch(id, connection, EPOLLIN);
            return advance(id);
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

    // Whether the client has read every byte written to it: the kernel counts the memory of what
    // was sent and not yet read by the other end. While it wakes this thread for a read, it still
    // counts one unit of the buffer just freed, and wakes it no more; a reply not read counts its
    // whole buffer, far more than one.
    static bool replyTaken(const Connection& connection) {
        int unread = 0;
        return ::ioctl(connection.fd, SIOCOUTQ, &unread) != 0 || unread <= 1;
    }

    // Moves a connection on as far as it can without waiting: writes the reply queued, waits
    // for its client to read it, then takes the next buffered line, in a loop (never by
    // recursion, however many lines are buffered).
    void advance(uint64_t id) {
        for (;;) {
            auto found = connections_.find(id);
            if (found == connections_.end()) return;
            Connection& connection = found->second;
            if (connection.request || connection.replyUnread) return;
            if (!connection.outgoing.empty()) {
                const std::optional<bool> written = writeSome(connection);
                if (!written) return close(id);
                if (!*written) return;
                connection.outgoing.clear();
                if (connection.closeAfterWrite) return close(id);
                startPhase(id, connection, true);
                if (!replyTaken(connection)) {
                    // Each read of the client frees send space and wakes an edge-triggered watch.
                    connection.replyUnread = true;
                    watch(id, connection, EPOLLOUT | EPOLLET);
                    return;
                }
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

    // A request line waits for its turn; a line that is no request is answered at once.
    void dispatch(uint64_t id, Connection& connection, std::string line) {
        // A line that is no request needs nothing of the main thread, nor a turn there.
        std::optional<std::string> refusal;
        try {
            refusal = shared_->handler->replyWithoutState(line);
        } catch (const std::exception& error) {
            log(appSubsystem, "agents", LogLevel::error, "The agent request handler failed: {}", {error.what()});
        }
        if (refusal) return queueReply(id, connection, std::move(*refusal));
        auto request = std::make_shared<PendingRequest>();
        request->connection = id;
        request->line = std::move(line);
        request->peer = connection.peer;
        connection.request = request;
        startPhase(id, connection, false);
        watch(id, connection, 0);
        std::deque<std::shared_ptr<PendingRequest>>& waiting = waitingByPeer_[connection.peer.pid];
        if (waiting.empty() && !postedPeers_.contains(connection.peer.pid)) turnOrder_.push_back(connection.peer.pid);
        waiting.push_back(request);
        std::weak_ptr<AgentSocketServer::Shared> weak = shared_;
        connection.waitTimer = shared_->timers.schedule(shared_->limits.waitDeadline, [weak, request] {
            auto shared = weak.lock();
            if (shared && AgentSocketServer::Shared::leaveWaiting(*request, PendingRequest::abandoned)) {
                shared->deliver({.request = request, .reply = std::string(AgentSocketServer::busyLine)});
            }
        });
    }

    // Hands waiting requests to the main thread, going round the programs that have one waiting
    // and none there: each program's in the order their lines were taken.
    void giveTurns() {
        while (posted_ < shared_->limits.maximumWaiting && !turnOrder_.empty()) {
            const int32_t peer = turnOrder_.front();
            turnOrder_.pop_front();
            auto found = waitingByPeer_.find(peer);
            if (found == waitingByPeer_.end()) continue;
            std::deque<std::shared_ptr<PendingRequest>>& waiting = found->second;
            // Requests abandoned (their deadline passed, their client went) are dropped on the way.
            while (!waiting.empty() && waiting.front()->state.load() != PendingRequest::waiting) waiting.pop_front();
            if (waiting.empty()) {
                waitingByPeer_.erase(found);
                continue;
            }
            const std::shared_ptr<PendingRequest> request = std::move(waiting.front());
            waiting.pop_front();
            if (waiting.empty()) waitingByPeer_.erase(found);
            post(request);
        }
    }

    void post(const std::shared_ptr<PendingRequest>& request) {
        request->posted = true;
        ++posted_;
        postedPeers_.insert(request->peer.pid);
        std::shared_ptr<AgentSocketServer::Shared> shared = shared_;
        shared_->mainExecutor.post([shared, request] {
            if (!shared->taking.load()) {
                // Not started: answered busy, unless it had been abandoned already.
                const bool busy = AgentSocketServer::Shared::leaveWaiting(*request, PendingRequest::abandoned);
                shared->deliver({.request = request,
                                 .reply = busy ? std::optional(std::string(AgentSocketServer::busyLine)) : std::nullopt,
                                 .turnOver = true});
                return;
            }
            const bool starts = AgentSocketServer::Shared::leaveWaiting(*request, PendingRequest::started);
            // The program's next request may queue behind this one now; a handler that answers
            // later holds no turn while it waits for other work.
            shared->deliver({.request = request, .reply = std::nullopt, .turnOver = true});
            if (!starts) return;
            try {
                shared->handler->answer(request->line, request->peer, [shared, request](std::string reply) {
                    shared->deliver({.request = request, .reply = std::move(reply)});
                });
            } catch (const std::exception& error) {
                log(appSubsystem, "agents", LogLevel::error, "The agent request handler failed: {}", {error.what()});
                shared->deliver({.request = request, .reply = std::string(AgentMessages::failedLine)});
            }
        });
    }

    void queueReply(uint64_t id, Connection& connection, std::string reply) {
        connection.outgoing = std::move(reply);
        connection.outgoing += '\n';
        connection.written = 0;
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
        if (connection.request) AgentSocketServer::Shared::leaveWaiting(*connection.request, PendingRequest::abandoned);
        if (connection.waitTimer) shared_->timers.cancel(*connection.waitTimer);
        if (connection.timer) shared_->timers.cancel(*connection.timer);
        ::epoll_ctl(shared_->epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
        ::close(connection.fd);
    }

    void close(uint64_t id) {
        auto found = connections_.find(id);
        if (found == connections_.end()) return;
        release(found->second);
        if (auto places = placesByPeer_.find(found->second.peer.pid); places != placesByPeer_.end() && --places->second == 0) {
            placesByPeer_.erase(places);
        }
        connections_.erase(found);
        setListening(true);
    }

    std::shared_ptr<AgentSocketServer::Shared> shared_;
    std::unordered_map<uint64_t, Connection> connections_;
    // Open connections by peer process.
    std::unordered_map<int32_t, size_t> placesByPeer_;
    // Requests waiting for their turn, by peer process, in the order their lines were taken.
    std::unordered_map<int32_t, std::deque<std::shared_ptr<PendingRequest>>> waitingByPeer_;
    // Peer processes with a request waiting and none handed to the main thread, in the order of
    // their turns.
    std::deque<int32_t> turnOrder_;
    // Requests handed to the main thread and not come to yet, and the peer processes they are of.
    size_t posted_ = 0;
    std::unordered_set<int32_t> postedPeers_;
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
    if (std::optional<std::string> why = AgentSocket::folderNotPrivate(path, ::geteuid())) {
        throw AgentSocketError(AgentSocketError::Kind::folderNotPrivate, path, std::move(*why), EACCES);
    }
}

}  // namespace

size_t AgentSocketServer::defaultMaximumConnections() {
    constexpr size_t least = 16;
    // The kernel allows no more than this many descriptors to a process by default.
    constexpr rlim_t most = 1 << 20;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) return least;
    return std::max<size_t>(least, static_cast<size_t>(std::min(descriptors.rlim_cur, most) / 2));
}

AgentSocketServer::AgentSocketServer(std::filesystem::path path, std::shared_ptr<Shared> shared)
    : path_(std::move(path)), shared_(std::move(shared)) {
    thread_ = std::jthread([shared = shared_] { Loop(shared).run(); });
}

AgentSocketServer::~AgentSocketServer() { stop(); }

void AgentSocketServer::stopTaking() { shared_->taking = false; }

void AgentSocketServer::stop() {
    stopTaking();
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
