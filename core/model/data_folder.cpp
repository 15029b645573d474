#include "model/data_folder.hpp"

#include "agent_protocol/agent_socket.hpp"
#include "foundation/files.hpp"

namespace tarvik::DataFolder {

Environment processEnvironment() { return currentEnvironment(); }

namespace {

// The rule lives in the agent protocol, which tarvik-mcp shares, so both programs find the same
// folder; here its error becomes the file error callers expect.
template <class F>
std::filesystem::path fromProtocol(F&& rule) {
    try {
        return rule();
    } catch (const DataFolderError& error) {
        throw FileError(error.what());
    }
}

}  // namespace

std::filesystem::path home(const Environment& environment) {
    return fromProtocol([&] { return AgentSocket::home(environment); });
}

std::filesystem::path userDataHome(const Environment& environment) {
    return fromProtocol([&] { return AgentSocket::userDataHome(environment); });
}

std::filesystem::path location(const Environment& environment) {
    return fromProtocol([&] { return AgentSocket::dataDirectory(environment); });
}

bool isOwnEntry(std::string_view name, std::string_view stateFile) {
    if (const std::optional<std::string> target = atomicWriteTarget(name)) return isOwnEntry(*target, stateFile);
    const std::string stateStem = std::filesystem::path(stateFile).stem().string();
    if (name.starts_with(stateStem + ".corrupt-") && name.ends_with(".json")) return true;
    if (name.starts_with(std::filesystem::path(memoryDatabaseName).stem().string() + ".corrupt-")) return true;
    if (name == stateFile) return true;
    for (std::string_view own : ownFileNames) {
        if (own != stateFileName && name == own) return true;
    }
    return false;
}

std::filesystem::path sibling(const std::filesystem::path& dataFolder, std::string_view suffix) {
    std::filesystem::path folder = dataFolder.lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder.parent_path() / (folder.filename().string() + std::string(suffix));
}

}  // namespace tarvik::DataFolder
