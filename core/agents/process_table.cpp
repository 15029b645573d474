#include "agents/process_table.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace tarvik {

namespace {

std::string procPath(int32_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

std::optional<std::string> readLink(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<size_t>(length));
    return target;
}

// The kernel limits a command line to a few megabytes; nothing reads more than this.
constexpr size_t maximumArgumentBytes = 4 * 1024 * 1024;

}  // namespace

std::vector<std::string> commandLineArguments(std::string_view block) {
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\0', start);
        if (end == std::string_view::npos) end = block.size();
        arguments.emplace_back(block.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::optional<FileNode> fileNode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileNode{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<ProcessStat> ProcfsProcessTable::stat(int32_t pid) const { return processStat(pid); }

std::optional<std::string> ProcfsProcessTable::executablePath(int32_t pid) const {
    return readLink(procPath(pid, "exe"));
}

std::optional<FileNode> ProcfsProcessTable::executableFile(int32_t pid) const {
    return fileNode(procPath(pid, "exe"));
}

std::optional<std::vector<std::string>> ProcfsProcessTable::arguments(int32_t pid) const {
    std::ifstream file(procPath(pid, "cmdline"), std::ios::binary);
    if (!file) return std::nullopt;
    std::string block;
    char buffer[65536];
    while (block.size() < maximumArgumentBytes && file.read(buffer, sizeof buffer).gcount() > 0) {
        block.append(buffer, static_cast<size_t>(file.gcount()));
    }
    if (block.empty()) return std::nullopt;
    return commandLineArguments(block);
}

std::optional<std::string> ProcfsProcessTable::workingDirectory(int32_t pid) const {
    return readLink(procPath(pid, "cwd"));
}

}  // namespace tarvik
