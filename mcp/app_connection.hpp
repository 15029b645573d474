#pragma once

// tarvik-mcp's end of the agent socket: one message per connection (connect, write one line,
// read one reply line, close), each exchange within a deadline.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

class AppConnection {
public:
    enum class Failure {
        notRunning,  // nothing to connect to: the path is too long, no socket, or nobody listening
        broken,      // the exchange failed: a write, an early end, or the deadline passed
    };
    using Result = std::variant<std::string, Failure>;

    // How long one exchange may take, connecting to the reply's line feed.
    static constexpr double defaultDeadline = 30;

    explicit AppConnection(std::filesystem::path socketPath, double deadline = defaultDeadline)
        : socketPath_(std::move(socketPath)), deadline_(deadline) {}

    // Sends `body` and a line feed; the reply's bytes before its first line feed.
    Result exchange(std::string_view body) const;
    // Sends the hello line; the reply and any failure are ignored.
    void sayHello() const;
    // Whether something accepts connections on the socket now (the test connection is closed
    // without a byte written).
    bool answers() const;

    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    // A connected descriptor, or the failure.
    std::variant<int, Failure> connect() const;

    std::filesystem::path socketPath_;
    double deadline_;
};

}  // namespace tarvik
