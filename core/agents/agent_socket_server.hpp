#pragma once

// The application's end of the agent socket: a Unix-domain stream socket beside the data folder,
// mode 0600, that tarvik-mcp connects to. Each complete request line goes, with the peer the
// kernel reported, to the request handler (the agent bridge) on the main thread, and its reply
// goes back as one line. The server knows nothing of tools, rights or JSON beyond its fixed
// error lines.
//
// One thread serves every connection with non-blocking sockets; nothing runs a thread per
// connection. Every limit is bounded: open connections (sized from the descriptors the process
// may open), the bytes of an unfinished line, the time a connection may take to send a line or
// read a reply, and the requests handed to the main thread with how long each may wait. An idle,
// slow or non-reading connection costs a descriptor and a small buffer, never a place another
// needs: when every place is taken, an idle connection of the program holding the most makes
// room. A connection that has sent a whole request keeps its place until it is answered or told
// that Tarvik is busy. The main thread's turns go round the programs at the other end (the peer
// processes): each has at most one request waiting there, and its next request waits until every
// other program with one waiting has had its turn; a connection has at most one request waiting
// or running, and a connection whose last reply is still unread gets no new turn until its client
// reads it. Lines that are no request are answered on the server's thread without queueing for
// the main thread.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent_protocol/agent_messages.hpp"
#include "agents/agent_peer.hpp"
#include "foundation/error.hpp"
#include "foundation/executor.hpp"
#include "foundation/timer_service.hpp"

namespace tarvik {

// Answers agent requests: the agent bridge.
class AgentRequestHandling {
public:
    // Takes the reply line without a line feed; called once, on the main thread.
    using Reply = std::function<void(std::string)>;

    virtual ~AgentRequestHandling() = default;
    // Runs on the main thread. Takes one request line without its line feed (possibly empty)
    // and the connection's peer; returns the reply line without a line feed. Never throws.
    virtual std::string answer(std::string_view line, const AgentPeer& peer) = 0;
    // The form the server calls: a handler whose answer must wait for other work hands the
    // reply over later instead of blocking the main thread. By default it answers at once.
    virtual void answer(std::string_view line, const AgentPeer& peer, Reply reply) { reply(answer(line, peer)); }
    // Runs on the server's thread, for every line before it goes to the main thread: the reply
    // to a line that is no request at all, or none when the line must go to `answer`. Must be
    // thread-safe, linear in the line's length, and give the reply `answer` would give.
    virtual std::optional<std::string> replyWithoutState(std::string_view) const { return std::nullopt; }
};

// The server could not start. what() gives the case with its values, for the log.
class AgentSocketError : public Error {
public:
    enum class Kind {
        pathTooLong,       // the path has more than 103 bytes
        system,            // a system call failed at `step`: "socket", "bind" or "folder"
        folderNotPrivate,  // the socket's folder is not private; `step` says why
    };
    AgentSocketError(Kind kind, std::string path, std::string step, int number);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& step() const { return step_; }
    int errorNumber() const { return number_; }

private:
    Kind kind_;
    std::string path_;
    std::string step_;
    int number_;
};

class AgentSocketServer {
public:
    // Half the descriptors the process may open (its soft RLIMIT_NOFILE), so connections never
    // take the descriptors the rest of the application needs; at least 16.
    static size_t defaultMaximumConnections();

    struct Limits {
        // Open connections. Past it, a new connection takes the place of an idle one (waiting for
        // its line, or for its client to read a reply) of the program holding the most places,
        // the one that has waited longest; it is refused with the busy line only when every
        // connection has a request waiting, running or being answered.
        size_t maximumConnections = defaultMaximumConnections();
        // Seconds a connection has to send a whole line, and to take (read) a whole reply.
        double lineDeadline = 10;
        // Requests handed to the main thread at once; later ones wait their turn at the server.
        size_t maximumWaiting = 16;
        // Seconds a request may wait for the main thread to start it.
        double waitDeadline = 10;
        size_t maximumLineBytes = AgentMessages::maximumLineBytes;
    };

    // A connection refused for being over a limit, or a request that waited past its deadline,
    // gets this line; a connection is never closed by the server while a request of its waits or
    // runs.
    static constexpr std::string_view busyLine = R"({"error":"Tarvik is busy. Try again in a moment."})";

    // Creates the socket at `path` (a stale socket there is replaced; the folder it lies in must
    // belong to this user and be writable by nobody else, and is made 0700 when missing) and
    // starts serving. `handler`, `mainExecutor` and `timers` must outlive the server's stop.
    // Only peers running as `acceptedUser` are served; others are closed before a byte is read.
    // Throws AgentSocketError.
    static std::unique_ptr<AgentSocketServer> start(const std::filesystem::path& path,
                                                    std::shared_ptr<AgentRequestHandling> handler,
                                                    MainExecutor& mainExecutor, TimerService& timers, Limits limits,
                                                    uid_t acceptedUser);
    static std::unique_ptr<AgentSocketServer> start(const std::filesystem::path& path,
                                                    std::shared_ptr<AgentRequestHandling> handler,
                                                    MainExecutor& mainExecutor, TimerService& timers);

    // Stops.
    ~AgentSocketServer();
    AgentSocketServer(const AgentSocketServer&) = delete;
    AgentSocketServer& operator=(const AgentSocketServer&) = delete;

    // From now on no request starts on the main thread: one not started yet is answered busy,
    // while those started keep their replies. The quit calls it before its last save, so nothing
    // an agent sends changes the state after it, and stop() once the saves have settled.
    void stopTaking();

    // Ends listening and serving: replies handed over already are written (as far as the socket
    // takes them at once), every connection is closed (requests not yet started on the main
    // thread are dropped), the server's thread is joined and the socket file removed. Idempotent.
    void stop();

    const std::filesystem::path& socketPath() const { return path_; }

    struct Shared;

private:
    AgentSocketServer(std::filesystem::path path, std::shared_ptr<Shared> shared);

    std::filesystem::path path_;
    std::shared_ptr<Shared> shared_;
    std::jthread thread_;
};

}  // namespace tarvik
