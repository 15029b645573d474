#pragma once

// Where the application keeps its data, and the places derived from the data folder that lie
// beside it rather than in it.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "agent_protocol/agent_socket.hpp"
#include "foundation/environment.hpp"

namespace tarvik {

namespace DataFolder {

inline constexpr std::string_view environmentVariable = AgentSocket::dataDirectoryVariable;
inline constexpr std::string_view folderName = AgentSocket::dataFolderName;

// The variables of this process.
Environment processEnvironment();

// TARVIK_DATA_DIRECTORY when set and not empty (used as given, relative to the current
// folder when relative), else "Tarvik" in the user's data folder ($XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share). Never creates anything; throws FileError when no home
// folder can be found.
std::filesystem::path location(const Environment& environment);

// The user's data folder that holds the default data folder.
std::filesystem::path userDataHome(const Environment& environment);

// The user's home folder: $HOME, else the password database's entry. Throws FileError when
// neither names one.
std::filesystem::path home(const Environment& environment);

// The files the application writes in the data folder, by name. Whatever writes a new file there
// adds its name here: a reset removes these (and the entries `isOwnEntry` accepts) and nothing
// else, so a data folder pointed at a folder of other files keeps them.
inline constexpr std::string_view stateFileName = "state.json";
inline constexpr std::string_view memoryDatabaseName = "memory.sqlite";
inline constexpr std::array<std::string_view, 8> ownFileNames = {
    stateFileName,           memoryDatabaseName,  "memory.sqlite-wal",     "memory.sqlite-shm",
    "memory.sqlite-journal", "codex-usage.jsonl", "last-successful-build", ".restore-migration",
};

// Whether an entry of the data folder is the application's: a name of `ownFileNames` (with
// `stateFileName` standing for the state file's own name), a corrupt copy of the state file
// ("<stem>.corrupt-….json"), a quarantined memory database ("memory.corrupt-…"), or the
// temporary file of an atomic write of any of these.
bool isOwnEntry(std::string_view name, std::string_view stateFileName = DataFolder::stateFileName);

// A sibling of the data folder named after it with `suffix` appended, such as
// "Tarvik.reset-pending" for ".reset-pending". A trailing separator is ignored.
std::filesystem::path sibling(const std::filesystem::path& dataFolder, std::string_view suffix);

}  // namespace DataFolder

}  // namespace tarvik
