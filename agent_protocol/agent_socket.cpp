#include "agent_protocol/agent_socket.hpp"

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace tarvik::AgentSocket {

std::filesystem::path home(const Environment& environment) {
    if (std::string fromEnvironment = environmentValue(environment, "HOME"); !fromEnvironment.empty()) return fromEnvironment;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    throw DataFolderError("Could not find the home folder: HOME is not set and the user has no home folder.");
}

std::filesystem::path userDataHome(const Environment& environment) {
    const std::filesystem::path configured = environmentValue(environment, "XDG_DATA_HOME");
    if (configured.is_absolute()) return configured;
    return home(environment) / ".local" / "share";
}

std::filesystem::path dataDirectory(const Environment& environment) {
    if (std::string configured = environmentValue(environment, dataDirectoryVariable); !configured.empty()) return configured;
    return userDataHome(environment) / dataFolderName;
}

std::string canonicalPath(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) absolute = folder;
    std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    if (!normal.has_relative_path()) return normal.string();
    // Links in the parent are resolved as far as the parent exists; the rest stays as written.
    std::filesystem::path parent = std::filesystem::weakly_canonical(normal.parent_path(), error);
    if (error) parent = normal.parent_path();
    return (parent / normal.filename()).string();
}

std::filesystem::path path(const std::filesystem::path& dataDirectory) {
    return canonicalPath(dataDirectory) + std::string(socketSuffix);
}

std::optional<std::filesystem::path> lockPath(const std::filesystem::path& dataDirectory) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(dataDirectory, error);
    if (error) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::canonical(absolute, error);
    if (error) return std::nullopt;
    return folder.string() + ".lock";
}

}  // namespace tarvik::AgentSocket
