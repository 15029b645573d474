#include "agent_protocol/agent_app_launch.hpp"

#include <unistd.h>

#include <system_error>

#include "agent_protocol/agent_socket.hpp"

namespace tarvik::AgentAppLaunch {

namespace {

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The absolute entries of a colon-separated list, in order.
std::vector<std::filesystem::path> absoluteFolders(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::filesystem::path folder(list.substr(0, colon));
        if (folder.is_absolute()) folders.push_back(folder);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return folders;
}

}  // namespace

std::optional<std::filesystem::path> installedApplication(const std::filesystem::path& helper) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(helper, error);
    const std::filesystem::path application = (error ? helper : resolved).parent_path() / applicationName;
    if (!isExecutableFile(application)) return std::nullopt;
    return application;
}

std::optional<std::filesystem::path> desktopEntry(const Environment& environment) {
    std::vector<std::filesystem::path> folders;
    try {
        folders.push_back(AgentSocket::userDataHome(environment));
    } catch (const DataFolderError&) {
    }
    std::string dataFolders = environmentValue(environment, "XDG_DATA_DIRS");
    if (dataFolders.empty()) dataFolders = "/usr/local/share:/usr/share";
    for (std::filesystem::path& folder : absoluteFolders(dataFolders)) folders.push_back(std::move(folder));
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path entry = folder / "applications" / desktopEntryName;
        std::error_code error;
        if (std::filesystem::is_regular_file(entry, error)) return entry;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findInPath(std::string_view name, const Environment& environment) {
    for (const std::filesystem::path& folder : absoluteFolders(environmentValue(environment, "PATH"))) {
        if (isExecutableFile(folder / name)) return folder / name;
    }
    return std::nullopt;
}

std::optional<Command> openCommand(const std::filesystem::path& helper, const Environment& environment) {
    if (std::optional<std::filesystem::path> application = installedApplication(helper)) return Command{*application};
    const std::optional<std::filesystem::path> entry = desktopEntry(environment);
    if (!entry) return std::nullopt;
    std::optional<std::filesystem::path> launcher = findInPath("gio", environment);
    if (!launcher && isExecutableFile("/usr/bin/gio")) launcher = "/usr/bin/gio";
    if (!launcher) return std::nullopt;
    return Command{*launcher, {"launch", entry->string()}, true};
}

}  // namespace tarvik::AgentAppLaunch
