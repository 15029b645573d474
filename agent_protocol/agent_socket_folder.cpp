#include "agent_protocol/agent_socket_folder.hpp"

#include <sys/stat.h>

namespace tarvik::AgentSocket {

std::optional<std::string> folderNotPrivate(const std::filesystem::path& socketPath, uid_t user) {
    const std::filesystem::path folder = socketPath.has_parent_path() ? socketPath.parent_path() : std::filesystem::path(".");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
    if (info.st_uid != user) return folder.string() + " belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to " + folder.string();
    return std::nullopt;
}

}  // namespace tarvik::AgentSocket
