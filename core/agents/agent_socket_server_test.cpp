#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "agents/agent_caller.hpp"
#include "agents/agent_socket_server.hpp"
#include "foundation/timer_service.hpp"
#include "support/manual_timer_service.hpp"
#include "support/queue_executor.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

// Answers every line with "reply:" and the line, and remembers what it was given.
class RecordingHandler final : public AgentRequestHandling {
public:
    std::string answer(std::string_view line, const AgentPeer& peer) override {
        lines.emplace_back(line);
        peers.push_back(peer);
        return "reply:" + std::string(line.substr(0, 32));
    }
    std::optional<std::string> replyWithoutState(std::string_view line) const override {
        if (line.starts_with("no request")) return "refused";
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::vector<AgentPeer> peers;
};

// A blocking client socket that gives up on reads after a few seconds instead of hanging a test.
class Client {
public:
    explicit Client(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        timeval limit{.tv_sec = 10, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(Client&& other) noexcept : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}

    bool connected() const { return connected_; }
    // Sends everything it can; false once the server has gone.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }
    // The next line without its line feed; absent at the end of the stream.
    std::optional<std::string> line() {
        for (;;) {
            if (const size_t feed = buffer_.find('\n'); feed != std::string::npos) {
                std::string line = buffer_.substr(0, feed);
                buffer_.erase(0, feed + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

class AgentSocketServerTest : public ::testing::Test {
protected:
    std::unique_ptr<AgentSocketServer> start(AgentSocketServer::Limits limits = {}, uid_t user = ::geteuid()) {
        return AgentSocketServer::start(path, handler, mainThread, timers, limits, user);
    }
    // Sends, lets the main thread answer, and reads the reply line.
    std::optional<std::string> exchange(Client& client, std::string_view bytes) {
        client.send(bytes);
        mainThread.drainWaiting(10);
        return client.line();
    }

    testing::TempDataFolder temp;
    std::filesystem::path path = temp / "Tarvik.mcp.sock";
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    ManualExecutor mainThread;
    testing::ManualTimerService timers;
};

TEST_F(AgentSocketServerTest, SocketFileLifecycle) {
    std::ofstream(path) << "";
    // Another kind of file at the path is kept, and binding fails.
    try {
        start();
        FAIL() << "started over a plain file";
    } catch (const AgentSocketError& error) {
        EXPECT_EQ(error.kind(), AgentSocketError::Kind::system);
        EXPECT_EQ(error.step(), "bind");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    std::filesystem::remove(path);

    auto server = start();
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A socket left behind by a process that ended without removing it is replaced.
    server->stop();
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ASSERT_TRUE(std::filesystem::is_socket(std::filesystem::symlink_status(path)));
    server = start();
    Client client(path);
    EXPECT_EQ(exchange(client, "{}\n"), "reply:{}");
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    server = start();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

// The process umask as another thread sees it.
std::string umaskLine() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) return line;
    }
    return "";
}

TEST_F(AgentSocketServerTest, TheSocketIsOwnerOnlyWithoutTouchingTheProcessUmask) {
    // A loose umask, which other threads creating files rely on staying as it is.
    const mode_t previous = ::umask(0);
    const std::string loose = umaskLine();
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread watcher([&] {
        while (!done) {
            if (umaskLine() != loose) ++changes;
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto server = start();
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        server->stop();
    }
    done = true;
    watcher.join();
    ::umask(previous);
    EXPECT_EQ(changes, 0);
}

TEST_F(AgentSocketServerTest, PathLengthAndFolder) {
    const std::string base = (temp.path() / "").string();
    const std::filesystem::path longest = base + std::string(103 - base.size(), 's');
    path = longest;
    EXPECT_NO_THROW(start()->stop());
    path = longest.string() + "x";
    std::ofstream(path) << "kept";
    try {
        start();
        FAIL();
    } catch (const AgentSocketError& error) {
        EXPECT_EQ(error.kind(), AgentSocketError::Kind::pathTooLong);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // A missing folder is made owner-only; a folder others may write to is refused.
    path = temp / "new" / "Tarvik.mcp.sock";
    start()->stop();
    EXPECT_EQ(std::filesystem::status(temp / "new").permissions(), std::filesystem::perms::owner_all);
    ::chmod((temp / "new").c_str(), 0777);
    EXPECT_THROW(start(), AgentSocketError);
}

TEST_F(AgentSocketServerTest, LineFraming) {
    auto server = start();
    {
        Client client(path);
        EXPECT_EQ(exchange(client, "\n"), "reply:");
        // Two lines in one write: two replies, in order; the second is handled only once the
        // client has read the first.
        client.send("one\ntwo\n");
        mainThread.drainWaiting(10);
        mainThread.drainWaiting(0.3);
        EXPECT_EQ(handler->lines.back(), "one") << "the second line waited for the first reply to be read";
        EXPECT_EQ(client.line(), "reply:one");
        mainThread.drainWaiting(10);
        EXPECT_EQ(client.line(), "reply:two");
        // A full line and part of another, then the end: one reply, the part dropped.
        client.send("three\nfou");
        client.finishSending();
        mainThread.drainWaiting(10);
        EXPECT_EQ(client.line(), "reply:three");
    }
    EXPECT_EQ(handler->lines, (std::vector<std::string>{"", "one", "two", "three"}));
    EXPECT_EQ(handler->peers.front().pid, ::getpid());
    EXPECT_EQ(handler->peers.front().uid, ::getuid());
}

TEST_F(AgentSocketServerTest, LongestLine) {
    auto server = start();
    const std::string longest(AgentMessages::maximumLineBytes, 'x');
    Client waited(path);
    waited.send(longest);
    Client refused(path);
    refused.send(longest + "y");
    EXPECT_EQ(refused.line(), std::string(AgentMessages::tooLongLine));
    EXPECT_EQ(refused.line(), std::nullopt);
    EXPECT_EQ(exchange(waited, "\n"), "reply:" + longest.substr(0, 32));
    EXPECT_EQ(handler->lines.back().size(), AgentMessages::maximumLineBytes);
}

TEST_F(AgentSocketServerTest, AnotherUserIsRefusedBeforeReading) {
    // The check through its seam: this process counts as another user.
    {
        auto server = start({}, ::geteuid() + 1);
        Client client(path);
        client.send("{\"hello\":true}\n");
        EXPECT_EQ(client.line(), std::nullopt);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "switching user needs root; the seam above covers the check";
    // A real process of another user, reaching a socket it is allowed to open.
    auto server = start();
    ::chmod(temp.path().c_str(), 0711);
    ::chmod(path.c_str(), 0666);
    // The child of a threaded process uses plain system calls only.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    static constexpr char hello[] = "{\"hello\":true}\n";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        // The server may already have closed the refused connection: no SIGPIPE, and a failed
        // write is as good a refusal as an end of stream.
        (void)::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL);
        char byte = 0;
        ::_exit(::read(fd, &byte, 1) > 0 ? 4 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(mainThread.drain(), 0u);
    EXPECT_TRUE(handler->lines.empty());
}

TEST_F(AgentSocketServerTest, WaitingForTheMainThreadIsBounded) {
    AgentSocketServer::Limits limits;
    limits.maximumWaiting = 1;
    auto server = start(limits);
    Client first(path);
    first.send("first\n");
    timers.waitForScheduled(2);
    // The second of the same program waits for the first's turn to be over.
    Client second(path);
    second.send("second\n");
    timers.waitForScheduled(4);
    // Each waits until its deadline, then gets the busy reply; the main thread never runs them.
    timers.advance(limits.waitDeadline);
    EXPECT_EQ(first.line(), std::string(AgentSocketServer::busyLine));
    EXPECT_EQ(second.line(), std::string(AgentSocketServer::busyLine));
    mainThread.drain();
    EXPECT_TRUE(handler->lines.empty());
    EXPECT_EQ(exchange(first, "again\n"), "reply:again");
}

// Another program of the same user: a child process that connects, waits for the word to send
// its line, and hands the reply line (or nothing at the end of the stream) back through a pipe.
// The child of a threaded process uses plain system calls only.
class OtherProgram {
public:
    OtherProgram(const std::filesystem::path& path, const char* line) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::pipe(connected_) != 0 || ::pipe(go_) != 0 || ::pipe(result_) != 0) throw std::runtime_error("no pipes");
        const size_t length = std::strlen(line);
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
            char byte = 1;
            if (::write(connected_[1], &byte, 1) != 1 || ::read(go_[0], &byte, 1) != 1) ::_exit(3);
            if (::send(fd, line, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) ::_exit(4);
            char reply[256];
            size_t got = 0;
            while (got < sizeof reply && (got == 0 || reply[got - 1] != '\n')) {
                const ssize_t count = ::read(fd, reply + got, sizeof reply - got);
                if (count <= 0) break;
                got += static_cast<size_t>(count);
            }
            if (::write(result_[1], reply, got) != static_cast<ssize_t>(got)) ::_exit(5);
            ::_exit(0);
        }
        for (int fd : {connected_[1], go_[0], result_[1]}) ::close(fd);
    }
    ~OtherProgram() {
        for (int fd : {connected_[0], go_[1], result_[0]}) ::close(fd);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }

    bool waitConnected() {
        char byte = 0;
        return ::read(connected_[0], &byte, 1) == 1;
    }
    void go() {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(go_[1], &byte, 1);
    }
    // The reply line, without its line feed; empty when the server closed the connection.
    std::string reply() {
        std::string reply;
        char buffer[256];
        for (ssize_t got; (got = ::read(result_[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(got));
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }

private:
    pid_t child_ = -1;
    int connected_[2]{};
    int go_[2]{};
    int result_[2]{};
};

// A program that floods the socket with requests it never reads has one turn on the main thread
// at a time; another program's request goes to the main thread as soon as its line arrives.
TEST_F(AgentSocketServerTest, EachProgramHasOneTurnAtATime) {
    auto server = start();
    std::vector<Client> flood;
    for (int index = 0; index < 20; ++index) {
        flood.emplace_back(path);
        ASSERT_TRUE(flood.back().send("flood\n"));
        // Its place's deadline, then its request's.
        timers.waitForScheduled(2 * flood.size());
    }
    EXPECT_EQ(mainThread.pending(), 1u);
    OtherProgram other(path, "other\n");
    ASSERT_TRUE(other.waitConnected());
    other.go();
    // Handed to the main thread right after its request's deadline is set.
    timers.waitForScheduled(2 * flood.size() + 2);
    for (int tries = 0; tries < 500 && mainThread.pending() < 2; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mainThread.pending(), 2u);
    mainThread.drain();
    EXPECT_EQ(other.reply(), "reply:other");
    ASSERT_GE(handler->lines.size(), 2u);
    EXPECT_EQ(handler->lines[1], "other");
}

// When a program's request has had its turn, the next turn goes to another program that has one
// waiting, even where the first program's next request came earlier.
TEST_F(AgentSocketServerTest, TurnsGoRoundThePrograms) {
    AgentSocketServer::Limits limits;
    limits.maximumWaiting = 1;
    auto server = start(limits);
    std::vector<Client> own;
    for (const char* line : {"first\n", "second\n", "third\n"}) {
        own.emplace_back(path);
        ASSERT_TRUE(own.back().send(line));
        timers.waitForScheduled(2 * own.size());
    }
    OtherProgram other(path, "other\n");
    ASSERT_TRUE(other.waitConnected());
    other.go();
    timers.waitForScheduled(2 * own.size() + 2);
    // One at a time: each turn is handed over once the one before is over.
    for (int tries = 0; tries < 500 && handler->lines.size() < 4; ++tries) mainThread.drainWaiting(0.05);
    EXPECT_TRUE((handler->lines == std::vector<std::string>{"first", "other", "second", "third"}))
        << ::testing::PrintToString(handler->lines);
    EXPECT_EQ(other.reply(), "reply:other");
}

// A connection whose request waits for its turn keeps its place: a connection arriving when every
// place is taken is told that Tarvik is busy, and the waiting request is answered in its turn.
TEST_F(AgentSocketServerTest, ARequestWaitingForItsTurnKeepsItsPlace) {
    AgentSocketServer::Limits limits;
    limits.maximumConnections = 2;
    limits.maximumWaiting = 1;
    auto server = start(limits);
    Client running(path);
    ASSERT_TRUE(running.send("first\n"));
    timers.waitForScheduled(2);
    Client waiting(path);
    ASSERT_TRUE(waiting.send("second\n"));
    timers.waitForScheduled(4);
    Client arriving(path);
    EXPECT_EQ(arriving.line(), std::string(AgentSocketServer::busyLine));
    mainThread.drainWaiting(10);
    EXPECT_EQ(running.line(), "reply:first");
    mainThread.drainWaiting(10);
    EXPECT_EQ(waiting.line(), "reply:second");
}

// When every place is taken, the program holding the most gives one up, even where another
// program's connection has waited longer.
TEST_F(AgentSocketServerTest, TheProgramHoldingTheMostPlacesMakesRoom) {
    AgentSocketServer::Limits limits;
    limits.maximumConnections = 3;
    auto server = start(limits);
    OtherProgram other(path, "other\n");
    ASSERT_TRUE(other.waitConnected());
    timers.waitForScheduled(1);
    Client oldest(path);
    timers.waitForScheduled(2);
    Client holder(path);
    timers.waitForScheduled(3);
    Client arriving(path);
    timers.waitForScheduled(4);
    EXPECT_EQ(oldest.line(), std::nullopt);
    other.go();
    mainThread.drainWaiting(10);
    EXPECT_EQ(other.reply(), "reply:other");
}

TEST_F(AgentSocketServerTest, HostileConnectionsLeaveTheServerAnswering) {
    AgentSocketServer::Limits limits;
    limits.maximumConnections = 16;
    auto server = start(limits);
    std::atomic<bool> done = false;
    std::vector<Client> slowWriters;
    std::thread attacker([&] {
        const std::string tenMegabytes(10 * 1024 * 1024, 'z');
        std::string garbage;
        for (int index = 0; index < 1000; ++index) {
            Client client(path);
            switch (index % 5) {
                case 0: client.send(std::string_view(tenMegabytes).substr(0, index < 50 ? tenMegabytes.size() : 70'000)); break;
                case 1:
                    garbage.assign(static_cast<size_t>(index % 97) + 1, static_cast<char>(index * 31));
                    client.send(garbage + "\xff\x00{]\n");
                    break;
                case 2: break;
                case 3: client.send("{\"tool\":\"list_todo\""); break;
                case 4:
                    client.send("{\"tool\":");
                    if (index > 900) slowWriters.push_back(std::move(client));
                    break;
            }
        }
        done = true;
    });
    while (!done) mainThread.drainWaiting(0.05);
    attacker.join();
    mainThread.drain();
    // The slow writers' deadlines pass; every place is free again.
    timers.advance(limits.lineDeadline);
    // Each slow writer was closed at its deadline, or refused at once when every place was taken.
    for (Client& writer : slowWriters) {
        if (const std::optional<std::string> first = writer.line()) {
            EXPECT_EQ(*first, AgentSocketServer::busyLine);
        }
        EXPECT_EQ(writer.line(), std::nullopt);
    }
    // Connections the server took after the deadlines passed get theirs at the next turn.
    const std::string request = R"({"tool":"list_todo","arguments":{}})";
    for (int index = 0; index < 3; ++index) {
        std::optional<std::string> reply;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Client ordinary(path);
            reply = exchange(ordinary, request + "\n");
            if (reply != AgentSocketServer::busyLine) break;
            timers.advance(limits.lineDeadline);
        }
        EXPECT_EQ(reply, "reply:" + request.substr(0, 32));
    }
}

TEST_F(AgentSocketServerTest, ANewConnectionTakesThePlaceOfTheOneThatWaitedLongest) {
    AgentSocketServer::Limits limits;
    limits.maximumConnections = 2;
    auto server = start(limits);
    // Two places taken, one after the other, by clients that say nothing.
    Client oldest(path);
    timers.waitForScheduled(1);
    Client holder(path);
    timers.waitForScheduled(2);
    Client caller(path);
    EXPECT_EQ(exchange(caller, "call\n"), "reply:call");
    EXPECT_EQ(oldest.line(), std::nullopt);
    // A line that is no request is answered without the main thread, which never sees it.
    ASSERT_TRUE(holder.send("no request\n"));
    EXPECT_EQ(holder.line(), "refused");
    EXPECT_TRUE(handler->lines == std::vector<std::string>{"call"});
}

TEST_F(AgentSocketServerTest, ConnectionsWaitingForTheMainThreadKeepTheirPlaces) {
    AgentSocketServer::Limits limits;
    limits.maximumConnections = 1;
    auto server = start(limits);
    Client waiting(path);
    ASSERT_TRUE(waiting.send("first\n"));
    // Its line went to the main thread: the line deadline gave way to the wait deadline.
    timers.waitForScheduled(2);
    Client refused(path);
    EXPECT_EQ(refused.line(), std::string(AgentSocketServer::busyLine));
    mainThread.drainWaiting(10);
    EXPECT_EQ(waiting.line(), "reply:first");
}

TEST_F(AgentSocketServerTest, SlowWriterIsClosedAtItsDeadline) {
    auto server = start();
    Client slow(path);
    slow.send("{\"tool\":");
    timers.waitForScheduled(1);
    timers.advance(9.9);
    Client quick(path);
    EXPECT_EQ(exchange(quick, "{}\n"), "reply:{}");
    timers.advance(0.1);
    EXPECT_EQ(slow.line(), std::nullopt);
    EXPECT_TRUE(handler->lines == std::vector<std::string>{"{}"});
}

// The whole road: a request over the real socket reaches the handler, which identifies the
// caller (this test program stands in for the helper) and checks its rights.
class IdentifyingHandler final : public AgentRequestHandling {
public:
    std::string answer(std::string_view, const AgentPeer& peer) override {
        const AgentCaller::Identification found =
            AgentCaller::identify(peer, std::filesystem::read_symlink("/proc/self/exe"), ProcfsProcessTable());
        if (found.kind == AgentCaller::Identification::Kind::notHelper) return "not the helper";
        if (!found.app) return "unknown parent";
        const auto decision =
            AgentAccess::check(AgentTool::listTodo, AgentAppIdentity::caller(*found.app), state, Date{1'000});
        return decision.refusal.value_or("allowed");
    }
    TarvikState state;
};

TEST_F(AgentSocketServerTest, RequestsReachTheBridgeIdentified) {
    auto identifying = std::make_shared<IdentifyingHandler>();
    auto server = AgentSocketServer::start(path, identifying, mainThread, timers);
    Client client(path);
    const std::optional<std::string> reply = exchange(client, "{\"tool\":\"list_todo\",\"arguments\":{}}\n");
    ASSERT_TRUE(reply);
    EXPECT_NE(*reply, "not the helper");
    if (*reply != "unknown parent") {
        EXPECT_TRUE(reply->starts_with("Tarvik has not given ")) << *reply;
        ASSERT_TRUE(identifying->state.preferences.agentConnections);
        EXPECT_TRUE(identifying->state.preferences.agentConnections->front().noAccess);
    }
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// Answers on a later turn of the main thread, as a handler that waits for other work does.
class LaterHandler final : public AgentRequestHandling {
public:
    explicit LaterHandler(MainExecutor& main) : main_(main) {}
    std::string answer(std::string_view, const AgentPeer&) override { return "at once"; }
    void answer(std::string_view line, const AgentPeer&, Reply reply) override {
        main_.post([reply, text = "later:" + std::string(line)] { reply(text); });
    }

private:
    MainExecutor& main_;
};

TEST(AgentSocketServerLaterReply, AReplyHandedOverLaterReachesItsConnection) {
    testing::TempDataFolder temp;
    ManualExecutor mainThread;
    testing::ManualTimerService timers;
    auto server = AgentSocketServer::start(temp / "Tarvik.mcp.sock", std::make_shared<LaterHandler>(mainThread),
                                           mainThread, timers);
    for (const std::string text : {"one", "two"}) {
        Client client(temp / "Tarvik.mcp.sock");
        ASSERT_TRUE(client.send(text + "\n"));
        mainThread.drainWaiting(10);
        EXPECT_EQ(client.line(), "later:" + text);
    }
    server->stop();
}

// Holds each reply until the test hands it over, as a change waiting for its write does.
class HoldingHandler final : public AgentRequestHandling {
public:
    std::string answer(std::string_view, const AgentPeer&) override { return "at once"; }
    void answer(std::string_view line, const AgentPeer&, Reply reply) override {
        lines.emplace_back(line);
        held.push_back(std::move(reply));
    }
    std::vector<std::string> lines;
    std::vector<Reply> held;
};

// The quit: once the server stops taking, a request not started yet is answered busy and never
// reaches the handler, while a reply handed over just before the stop still reaches its client.
TEST(AgentSocketServerQuit, ARequestStartedBeforeTheQuitIsAnsweredAndNoneStartsAfter) {
    testing::TempDataFolder temp;
    ManualExecutor mainThread;
    testing::ManualTimerService timers;
    const auto handler = std::make_shared<HoldingHandler>();
    auto server = AgentSocketServer::start(temp / "Tarvik.mcp.sock", handler, mainThread, timers);
    Client changing(temp / "Tarvik.mcp.sock");
    ASSERT_TRUE(changing.send("change\n"));
    mainThread.drainWaiting(10);
    ASSERT_EQ(handler->held.size(), 1u);

    server->stopTaking();
    Client late(temp / "Tarvik.mcp.sock");
    ASSERT_TRUE(late.send("another change\n"));
    mainThread.drainWaiting(10);
    EXPECT_EQ(late.line(), std::string(AgentSocketServer::busyLine));
    EXPECT_EQ(handler->lines, std::vector<std::string>{"change"});

    // Handed over and stopped at once, before the server's thread has had a turn.
    handler->held.front()("saved");
    server->stop();
    EXPECT_EQ(changing.line(), "saved");
}

// A client that sends its requests all at once and reads every reply as it comes is answered to
// the last, however many: the server notices each reply read, also when it looks while the kernel
// is still telling of the read.
TEST(AgentSocketServerPipelining, EveryRequestSentAtOnceIsAnswered) {
    testing::TempDataFolder temp;
    const std::filesystem::path path = temp / "Tarvik.mcp.sock";
    testing::QueueExecutor mainThread;
    SystemTimerService timers;
    auto server = AgentSocketServer::start(path, std::make_shared<RecordingHandler>(), mainThread, timers,
                                           AgentSocketServer::Limits{.lineDeadline = 2}, ::geteuid());
    Client client(path);
    ASSERT_TRUE(client.connected());
    constexpr int requests = 30'000;
    std::jthread writer([&client] {
        std::string all;
        for (int index = 0; index < requests; ++index) all += "call\n";
        client.send(all);
    });
    int replies = 0;
    while (replies < requests && client.line()) ++replies;
    EXPECT_EQ(replies, requests) << "the server stopped answering after " << replies;
    client.finishSending();
}

}  // namespace
}  // namespace tarvik
