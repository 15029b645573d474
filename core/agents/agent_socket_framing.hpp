#pragma once

// The agent socket's framing of one connection's incoming bytes: request lines end in a line
// feed, and an unfinished line may hold at most a fixed number of bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik {

class AgentSocketFraming {
public:
    explicit AgentSocketFraming(size_t maximumLineBytes) : maximumLineBytes_(maximumLineBytes) {}

    void append(std::string_view bytes) { pending_.append(bytes); }

    struct Taken {
        enum class Kind {
            line,     // `line` is the next complete line, without its line feed
            waiting,  // no complete line yet
            tooLong,  // the unfinished line holds more than the limit
        };
        Kind kind = Kind::waiting;
        std::string line{};
    };
    // The next line. Each byte is searched for a line feed once, and answered bytes are dropped
    // once they are the larger part, so a stream of short lines costs linear time.
    Taken take();

private:
    void compact();

    size_t maximumLineBytes_;
    std::string pending_;
    // Bytes of `pending_` already taken, and already searched for a line feed.
    size_t consumed_ = 0;
    size_t scanned_ = 0;
};

}  // namespace tarvik
