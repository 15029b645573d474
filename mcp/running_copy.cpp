#include "mcp/running_copy.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "agent_protocol/agent_socket.hpp"

namespace tarvik::RunningCopy {

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const size_t end = std::min(line.find(' '), line.size());
        found.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return found;
}

template <typename Number>
std::optional<Number> number(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool listsExclusiveFlock(std::string_view table, dev_t device, ino_t inode) {
    while (!table.empty()) {
        const size_t feed = std::min(table.find('\n'), table.size());
        const std::vector<std::string_view> line = words(table.substr(0, feed));
        table.remove_prefix(std::min(feed + 1, table.size()));
        // "1: FLOCK  ADVISORY  WRITE 4242 00:2f:1234 0 EOF"; a process waiting for the lock is
        // listed as "1: -> FLOCK …" and holds nothing.
        if (line.size() < 6 || line[1] != "FLOCK" || line[3] != "WRITE") continue;
        const std::string_view file = line[5];
        const size_t first = file.find(':');
        const size_t second = first == std::string_view::npos ? first : file.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const auto major = number<unsigned>(file.substr(0, first), 16);
        const auto minor = number<unsigned>(file.substr(first + 1, second - first - 1), 16);
        const auto node = number<unsigned long>(file.substr(second + 1), 10);
        if (major && minor && node && makedev(*major, *minor) == device && *node == inode) return true;
    }
    return false;
}

bool holdsLock(const std::filesystem::path& dataDirectory) {
    const std::optional<std::filesystem::path> lockFile = AgentSocket::lockPath(dataDirectory);
    struct stat file {};
    if (!lockFile || ::stat(lockFile->c_str(), &file) != 0) return false;
    std::ifstream locks("/proc/locks");
    if (!locks) return false;
    std::ostringstream table;
    table << locks.rdbuf();
    return listsExclusiveFlock(table.str(), file.st_dev, file.st_ino);
}

}  // namespace tarvik::RunningCopy
