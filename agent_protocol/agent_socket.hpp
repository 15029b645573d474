#pragma once

// Where the data folder is and where the agent socket lies beside it. The application and
// tarvik-mcp derive both from the same environment with this code, so an agent's tarvik-mcp
// always reaches the application that uses the same data folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/environment.hpp"
#include "foundation/error.hpp"

namespace tarvik {

// No data folder can be found: no HOME and no home folder in the password database.
class DataFolderError : public Error {
public:
    using Error::Error;
};

namespace AgentSocket {

inline constexpr std::string_view dataDirectoryVariable = "TARVIK_DATA_DIRECTORY";
inline constexpr std::string_view dataFolderName = "Tarvik";
inline constexpr std::string_view socketSuffix = ".mcp.sock";
// The path field of a Unix-domain socket address holds 104 bytes with its terminating zero.
inline constexpr size_t maximumPathBytes = 103;

// The user's home folder: $HOME, else the password database's entry. Throws DataFolderError.
std::filesystem::path home(const Environment& environment);

// $XDG_DATA_HOME when it is an absolute path (relative values are ignored, as the XDG rules
// ask), else ~/.local/share. Throws DataFolderError.
std::filesystem::path userDataHome(const Environment& environment);

// TARVIK_DATA_DIRECTORY when set and not empty, used as given (no tilde expansion, relative to
// the current folder when relative), else "Tarvik" in the user's data folder. Never creates or
// checks anything. Throws DataFolderError.
std::filesystem::path dataDirectory(const Environment& environment);

// The folder made absolute, "." and ".." resolved as text, symbolic links resolved in its parent
// but not in its last component (a data folder that is itself a link keeps its name); no
// trailing separator.
std::string canonicalPath(const std::filesystem::path& folder);

// The socket for a data folder: its canonical path with ".mcp.sock" appended, a sibling of the
// folder named after it. May be longer than `maximumPathBytes`; the server refuses such a path
// and tarvik-mcp takes it for an application that is not running.
std::filesystem::path path(const std::filesystem::path& dataDirectory);

// The lock file a running copy of the application holds (an exclusive flock, from early in its
// launch until it ends) beside the data folder: the folder's path with every link resolved, the
// folder's own included, and ".lock" appended. Absent when the folder does not exist.
std::optional<std::filesystem::path> lockPath(const std::filesystem::path& dataDirectory);

}  // namespace AgentSocket

}  // namespace tarvik
