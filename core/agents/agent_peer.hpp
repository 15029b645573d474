#pragma once

// The process at the other end of one accepted agent connection, as the kernel reports it.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tarvik {

struct AgentPeer {
    int32_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // The peer's start in clock ticks after boot, read when the connection was accepted; tells
    // the peer apart from a later process given the same id. Absent when /proc could not tell.
    std::optional<uint64_t> startTicks{};

    // SO_PEERCRED of a connected Unix-domain socket, and the start from /proc. Absent when the
    // kernel does not report the credentials.
    static std::optional<AgentPeer> of(int socket);
    bool operator==(const AgentPeer&) const = default;
};

}  // namespace tarvik
