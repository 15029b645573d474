#pragma once

// Whether the folder the agent socket lies in is private. Only in a private folder can no one
// else put a socket of theirs at the socket's path: the application makes its socket only there,
// and tarvik-mcp connects only there.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarvik::AgentSocket {

// Why the folder the socket `socketPath` lies in is not private, as the end of a sentence ("other
// users may write to /tmp", "/srv belongs to another user"); none when it is a folder of `user`'s
// that no one else may write to, or when it cannot be seen (missing: the application makes it
// owner-only).
std::optional<std::string> folderNotPrivate(const std::filesystem::path& socketPath, uid_t user);

}  // namespace tarvik::AgentSocket
