// Agents stay answered while other programs of the same person flood the agent socket: they hold
// connections open without a byte, send lines that are no request, trickle a request a byte a
// second, send requests by the thousand and never read a reply, or call as fast as they can
// through tarvik-mcp, and connect again the moment a connection of theirs is closed.

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_socket_server.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "foundation/timer_service.hpp"
#include "support/mcp_client.hpp"
#include "support/queue_executor.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Json = nlohmann::json;

// Answers a tool call with its name, taking the main thread a moment as the bridge does when it
// records the call, and refuses lines that are no request off the main thread with the sentence
// the bridge uses.
class Application final : public AgentRequestHandling {
public:
    std::string answer(std::string_view line, const AgentPeer&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto request = AgentMessages::decodeRequest(line);
        if (!request) return mismatch();
        if (request->hello) return AgentMessages::resultLine("hello");
        return AgentMessages::resultLine({{"tool", request->tool.value_or("")}});
    }
    std::optional<std::string> replyWithoutState(std::string_view line) const override {
        if (AgentMessages::decodeRequest(line)) return std::nullopt;
        return mismatch();
    }

private:
    static std::string mismatch() { return AgentMessages::errorLine("The arguments do not match the tool's input."); }
};

// The flood, from one thread of non-blocking sockets.
class Storm {
public:
    enum class Kind { holder, garbage, slow, nonReader };
    struct Attackers {
        int holders = 0;
        int garbage = 0;
        int slow = 0;
        // Send request lines as fast as the socket takes them and never read a reply.
        int nonReaders = 0;
    };

    Storm(std::filesystem::path path, Attackers counts) : path_(std::move(path)) {
        for (const auto& [count, kind] : {std::pair{counts.holders, Kind::holder}, std::pair{counts.garbage, Kind::garbage},
                                          std::pair{counts.slow, Kind::slow}, std::pair{counts.nonReaders, Kind::nonReader}}) {
            for (int index = 0; index < count; ++index) attackers_.push_back({.kind = kind});
        }
        for (int index = 0; index < 2000; ++index) requests_ += call;
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    // Connections the server accepted or queued, over the whole storm.
    size_t connections() const { return connections_.load(); }

private:
    struct Attacker {
        Kind kind = Kind::holder;
        int fd = -1;
        bool connected = false;
        size_t sent = 0;
        double nextAt = 0;
    };

    static constexpr std::string_view call = R"({"tool":"list_todo","arguments":{}})"
                                             "\n";

    void run(const std::stop_token& stop) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.string().size());
        std::mt19937 random(7);
        epoll_event events[64];
        double lastRetry = 0;
        while (!stop.stop_requested()) {
            const double now = clock_.seconds();
            // Connects again at once; those the full queue turned away try again a moment later.
            bool waiting = false;
            if (now - lastRetry >= 0.005) {
                lastRetry = now;
                for (size_t index = 0; index < attackers_.size(); ++index) {
                    if (!attackers_[index].connected) waiting |= !connect(index, address, now);
                }
            } else {
                waiting = true;
            }
            const int count = ::epoll_wait(epoll_, events, 64, waiting ? 5 : 20);
            for (int event = 0; event < std::max(count, 0); ++event) {
                const size_t index = events[event].data.u64;
                if (attackers_[index].kind == Kind::nonReader) {
                    drop(index);
                    continue;
                }
                char buffer[4096];
                ssize_t got = 0;
                while ((got = ::recv(attackers_[index].fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
                }
                const bool ended = got == 0 || (got < 0 && errno != EAGAIN) ||
                                   (events[event].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP));
                if (ended) drop(index);
            }
            for (size_t index = 0; index < attackers_.size(); ++index) {
                Attacker& attacker = attackers_[index];
                if (!attacker.connected || attacker.kind == Kind::holder || attacker.nextAt > now) continue;
                if (attacker.kind == Kind::nonReader) {
                    // Thousands of whole request lines, as many as the socket takes.
                    const std::string_view rest = std::string_view(requests_).substr(attacker.sent % requests_.size());
                    const ssize_t sent = ::send(attacker.fd, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (sent > 0) attacker.sent += static_cast<size_t>(sent);
                    else if (errno != EAGAIN) drop(index);
                } else if (attacker.kind == Kind::garbage) {
                    std::string line(20 + random() % 300, '\0');
                    for (char& byte : line) {
                        const auto value = static_cast<char>(random() % 255 + 1);
                        byte = value == '\n' ? 'x' : value;
                    }
                    line += '\n';
                    send(index, line);
                    attacker.nextAt = now + 0.2;
                } else {
                    send(index, call.substr(attacker.sent % call.size(), 1));
                    ++attacker.sent;
                    attacker.nextAt = now + 1;
                }
            }
        }
    }

    // False when the queue was full.
    bool connect(size_t index, const sockaddr_un& address, double now) {
        Attacker& attacker = attackers_[index];
        if (attacker.fd < 0) attacker.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(attacker.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
        attacker.connected = true;
        attacker.sent = 0;
        attacker.nextAt = now;
        // One that never reads hears only that the server closed its end.
        const uint32_t events = attacker.kind == Kind::nonReader ? EPOLLRDHUP : EPOLLIN | EPOLLRDHUP;
        epoll_event event{.events = events, .data = {.u64 = index}};
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, attacker.fd, &event);
        ++connections_;
        return true;
    }

    void send(size_t index, std::string_view bytes) {
        if (::send(attackers_[index].fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
            drop(index);
        }
    }

    void drop(size_t index) {
        Attacker& attacker = attackers_[index];
        if (!attacker.connected) return;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, attacker.fd, nullptr);
        ::close(attacker.fd);
        attacker.fd = -1;
        attacker.connected = false;
    }

    std::filesystem::path path_;
    std::vector<Attacker> attackers_;
    std::string requests_;
    int epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    SystemMonotonicClock clock_;
    std::atomic<size_t> connections_{0};
    std::jthread thread_;
};

// The environment of a tarvik-mcp that serves the data folder `data` and opens no application.
Environment helperEnvironment(const testing::TempDataFolder& temp, const std::filesystem::path& data) {
    return {{"HOME", temp.path().string()},
            {"TARVIK_DATA_DIRECTORY", data.string()},
            {"XDG_DATA_DIRS", (temp / "nothing").string()},
            {"XDG_RUNTIME_DIR", (temp / "nothing").string()},
            {"PATH", "/usr/bin:/bin"}};
}

nlohmann::json initialized(testing::McpClient& agent) {
    return agent.request(1, "initialize",
                         {{"protocolVersion", "2025-06-18"},
                          {"capabilities", nlohmann::json::object()},
                          {"clientInfo", {{"name", "storm"}, {"version", "1"}}}});
}

// Agents that call as fast as they can, each through a tarvik-mcp of its own: every agent keeps
// more calls waiting than tarvik-mcp runs at once.
class BusyAgents {
public:
    BusyAgents(int count, const testing::TempDataFolder& temp, const std::filesystem::path& data) {
        for (int index = 0; index < count; ++index) {
            threads_.emplace_back([&temp, data](std::stop_token stop) {
                testing::McpClient agent(TARVIK_MCP, helperEnvironment(temp, data));
                initialized(agent);
                for (int id = 2; !stop.stop_requested(); id += 8) {
                    for (int call = 0; call < 8; ++call) {
                        agent.send({{"jsonrpc", "2.0"},
                                    {"id", id + call},
                                    {"method", "tools/call"},
                                    {"params", {{"name", "list_todo"}}}});
                    }
                    for (int call = 0; call < 8; ++call) {
                        if (agent.next().is_null()) return;
                    }
                }
            });
        }
    }

private:
    std::vector<std::jthread> threads_;
};

size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

size_t residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    }
    return 0;
}

// The storm grew this process's resident memory, measured in kilobytes before it, by less than
// 16 MB. A sanitizer build keeps freed memory aside on purpose, so only a plain build measures.
void expectMemoryHeld([[maybe_unused]] size_t resident) {
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentKilobytes(), resident + 16 * 1024);
#endif
}

TEST(AgentSocketStorm, AgentCallsAreAnsweredWhileAnotherProgramFloodsTheSocket) {
    struct Case {
        const char* name;
        Storm::Attackers attackers;
    };
    const Case cases[] = {
        {"holders, garbage, trickles and 34 that never read", {.holders = 200, .garbage = 200, .slow = 50, .nonReaders = 34}},
        {"holders, garbage, trickles and 100 that never read", {.holders = 200, .garbage = 200, .slow = 50, .nonReaders = 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDataFolder temp;
        const std::filesystem::path data = temp / "data";
        std::filesystem::create_directories(data);
        testing::QueueExecutor mainThread;
        SystemTimerService timers;
        auto server = AgentSocketServer::start(AgentSocket::path(data), std::make_shared<Application>(), mainThread, timers);
        testing::McpClient agent(TARVIK_MCP, helperEnvironment(temp, data));
        initialized(agent);

        Storm storm(AgentSocket::path(data), c.attackers);
        SystemMonotonicClock clock;
        const double start = clock.seconds();
        // Once every attacker has had its first turn, what the storm costs is in place.
        while (clock.seconds() - start < 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t threads = threadCount();
        const size_t resident = residentKilobytes();

        constexpr int calls = 40;
        int answered = 0;
        double slowest = 0;
        std::vector<std::string> failures;
        for (int index = 0; index < calls; ++index) {
            const double due = start + 3 + index * 0.4;
            while (clock.seconds() < due) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const double asked = clock.seconds();
            const Json response = agent.request(10 + index, "tools/call", {{"name", "list_todo"}});
            const Json& result = response.is_object() ? response.value("result", Json()) : Json();
            if (result.is_object() && result.value("isError", true) == false) {
                ++answered;
                slowest = std::max(slowest, clock.seconds() - asked);
            } else {
                failures.push_back(response.dump());
            }
        }
        std::printf("%s: %d of %d calls answered, the slowest in %.3f s; %zu connections of the storm\n", c.name,
                    answered, calls, slowest, storm.connections());
        EXPECT_GE(answered * 100, calls * 95) << ::testing::PrintToString(failures);
        // The storm went on throughout: its connections closed were made again.
        const Storm::Attackers& counts = c.attackers;
        EXPECT_GT(storm.connections(), static_cast<size_t>(counts.holders + counts.garbage + counts.slow + counts.nonReaders));
        EXPECT_EQ(threadCount(), threads);
        expectMemoryHeld(resident);
    }
}

// Other programs, each a process of its own as the person's programs are: 40 that hold a
// connection open and connect again the moment it is closed, 40 that send requests and never read
// a reply, or 8 agents calling as fast as they can. An agent calling once a second has its calls
// answered, and none is closed without a reply.
TEST(AgentSocketStorm, AgentCallsAreAnsweredWhileManyProgramsCrowdTheSocket) {
    struct Case {
        const char* name;
        int holders = 0;
        int nonReaders = 0;
        int busyAgents = 0;
    };
    const Case cases[] = {
        {.name = "40 programs holding a connection", .holders = 40},
        {.name = "40 programs that never read", .nonReaders = 40},
        {.name = "8 agents calling as fast as they can", .busyAgents = 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDataFolder temp;
        const std::filesystem::path data = temp / "data";
        std::filesystem::create_directories(data);
        testing::QueueExecutor mainThread;
        SystemTimerService timers;
        auto server = AgentSocketServer::start(AgentSocket::path(data), std::make_shared<Application>(), mainThread, timers);
        testing::McpClient agent(TARVIK_MCP, helperEnvironment(temp, data));
        initialized(agent);

        std::vector<std::shared_ptr<ChildProcess>> programs;
        const std::string socket = AgentSocket::path(data).string();
        for (int index = 0; index < c.holders + c.nonReaders; ++index) {
            programs.push_back(ChildProcess::start(
                {.executable = AGENT_SOCKET_STORM_PEER, .arguments = {socket, index < c.holders ? "hold" : "unread", "1"}}));
        }
        const BusyAgents busy(c.busyAgents, temp, data);
        SystemMonotonicClock clock;
        const double start = clock.seconds();
        // Once every program has had its first turn, what the storm costs is in place.
        while (clock.seconds() - start < 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t threads = threadCount();
        const size_t resident = residentKilobytes();

        constexpr int calls = 20;
        int answered = 0;
        int closedWithoutReply = 0;
        std::vector<std::string> failures;
        for (int index = 0; index < calls; ++index) {
            const double due = start + 3 + index;
            while (clock.seconds() < due) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const Json response = agent.request(10 + index, "tools/call", {{"name", "list_todo"}});
            const Json& result = response.is_object() ? response.value("result", Json()) : Json();
            if (result.is_object() && result.value("isError", true) == false) {
                ++answered;
                continue;
            }
            failures.push_back(response.dump());
            if (response.dump().find("Tarvik stopped answering") != std::string::npos) ++closedWithoutReply;
        }
        std::printf("%s: %d of %d calls answered, %d closed without a reply\n", c.name, answered, calls,
                    closedWithoutReply);
        EXPECT_GE(answered * 100, calls * 95) << ::testing::PrintToString(failures);
        EXPECT_EQ(closedWithoutReply, 0);
        // Every program still runs: the storm went on throughout.
        for (const std::shared_ptr<ChildProcess>& program : programs) EXPECT_FALSE(program->hasExited());
        EXPECT_LE(threadCount(), threads);
        expectMemoryHeld(resident);
    }
}

}  // namespace
}  // namespace tarvik
