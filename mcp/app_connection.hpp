#pragma once

// tarvik-mcp's end of the agent socket: one message per connection (connect, write one line,
// read one reply line, close). A tool call waits as long as the application takes to answer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

class AppConnection {
public:
    enum class Failure {
        notRunning,  // nothing to connect to: the path is too long, no socket, or nobody listening
        broken,      // the exchange failed: a write, an early end, or the deadline passed
        // The socket's folder is not private: the application makes no socket there, and one
        // found there may be anyone's, so nothing is connected.
        folderNotPrivate,
    };
    using Result = std::variant<std::string, Failure>;

    // `deadline`: how long one exchange may take, connecting to the reply's line feed; none
    // waits for the application however long it takes. A call the application may still carry
    // out is never cut short: the agent would be told it failed, and try it again.
    explicit AppConnection(std::filesystem::path socketPath, std::optional<double> deadline = std::nullopt)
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
    std::optional<double> deadline_;
};

}  // namespace tarvik
