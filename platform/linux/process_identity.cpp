#include "platform/linux/process_identity.hpp"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tarvik::ProcessIdentity {

namespace {

// /proc files are small; a bound keeps a strange one from being read without end.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(65536, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string unescapeUnitName(std::string_view text) {
    std::string result;
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 3 < text.size() && text[index + 1] == 'x') {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + index + 2, text.data() + index + 4, value, 16);
            if (error == std::errc() && end == text.data() + index + 4) {
                result += static_cast<char>(value);
                index += 3;
                continue;
            }
        }
        result += text[index];
    }
    return result;
}

std::optional<std::string> fromUnit(std::string_view unit) {
    if (unit.rfind("snap.", 0) == 0) {
        const std::string_view rest = unit.substr(5);
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0) return std::nullopt;
        std::string_view application = rest.substr(dot + 1);
        const size_t end = application.find_first_of(".-");
        application = application.substr(0, end);
        if (application.empty()) return std::nullopt;
        return std::string(rest.substr(0, dot)) + "_" + std::string(application);
    }
    if (unit.rfind("app-", 0) != 0) return std::nullopt;
    std::string_view name = unit.substr(4);
    if (endsWith(name, ".scope")) {
        name.remove_suffix(6);
        // The scope ends in a random part after the last dash.
        const size_t dash = name.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        name = name.substr(0, dash);
    } else if (endsWith(name, ".service")) {
        name.remove_suffix(8);
        if (const size_t at = name.find('@'); at != std::string_view::npos) name = name.substr(0, at);
    } else {
        return std::nullopt;
    }
    // A dash left is the one after the launcher's name; the id's own dashes are escaped.
    if (const size_t dash = name.find('-'); dash != std::string_view::npos) name = name.substr(dash + 1);
    if (name.empty()) return std::nullopt;
    return unescapeUnitName(name);
}

}  // namespace

std::optional<std::string> desktopEntryFromControlGroup(std::string_view cgroupText) {
    std::optional<std::string> found;
    size_t start = 0;
    while (start < cgroupText.size()) {
        const size_t end = std::min(cgroupText.find('\n', start), cgroupText.size());
        const std::string_view line = cgroupText.substr(start, end - start);
        start = end + 1;
        // The innermost unit that names an application wins.
        size_t segmentStart = line.rfind(':');
        if (segmentStart == std::string_view::npos) continue;
        std::string_view path = line.substr(segmentStart + 1);
        while (!path.empty()) {
            const size_t slash = path.find('/');
            const std::string_view segment = path.substr(0, slash);
            if (std::optional<std::string> id = fromUnit(segment)) found = std::move(id);
            if (slash == std::string_view::npos) break;
            path = path.substr(slash + 1);
        }
    }
    return found;
}

std::optional<std::string> desktopEntryFromFlatpakInfo(std::string_view flatpakInfo) {
    bool inApplication = false;
    std::istringstream lines{std::string(flatpakInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.rfind("name=", 0) == 0 && line.size() > 5) return line.substr(5);
    }
    return std::nullopt;
}

std::optional<std::string> desktopEntryFromWindowClass(std::string_view instance, std::string_view windowClass) {
    const auto lower = [](std::string_view text) {
        std::string result(text);
        for (char& character : result) {
            if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        }
        return result;
    };
    if (!instance.empty() && lower(instance) == lower(windowClass)) return std::string(instance);
    if (!windowClass.empty()) return std::string(windowClass);
    if (!instance.empty()) return std::string(instance);
    return std::nullopt;
}

std::optional<std::string> desktopEntry(int32_t processIdentifier) {
    if (processIdentifier < 1) return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(processIdentifier);
    if (const std::optional<std::string> info = readSmallFile(folder + "/root/.flatpak-info")) {
        if (std::optional<std::string> id = desktopEntryFromFlatpakInfo(*info)) return id;
    }
    if (const std::optional<std::string> cgroup = readSmallFile(folder + "/cgroup")) return desktopEntryFromControlGroup(*cgroup);
    return std::nullopt;
}

std::optional<std::string> executableName(int32_t processIdentifier) {
    if (processIdentifier < 1) return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(processIdentifier);
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink(folder + "/exe", error);
    if (!error && !executable.filename().empty()) {
        std::string name = executable.filename().string();
        // A replaced executable reads "name (deleted)".
        if (endsWith(name, " (deleted)")) name.resize(name.size() - 10);
        return name;
    }
    if (std::optional<std::string> comm = readSmallFile(folder + "/comm")) {
        while (!comm->empty() && (comm->back() == '\n' || comm->back() == '\0')) comm->pop_back();
        if (!comm->empty()) return comm;
    }
    return std::nullopt;
}

namespace {

// A numeric field of a /proc/PID/stat text, counted from 1. The command name in parentheses may
// hold spaces and parentheses: fields start after the last ")", with field 3.
std::optional<uint64_t> statField(std::string_view statText, int wanted) {
    const size_t close = statText.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statText.substr(close + 1);
    int field = 2;
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) break;
        const size_t end = std::min(rest.find(' '), rest.size());
        ++field;
        if (field == wanted) {
            uint64_t value = 0;
            const auto [pointer, error] = std::from_chars(rest.data(), rest.data() + end, value);
            if (error != std::errc() || pointer != rest.data() + end) return std::nullopt;
            return value;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> startTicks(std::string_view statText) { return statField(statText, 22); }

std::optional<int32_t> parentFromStat(std::string_view statText) {
    const std::optional<uint64_t> parent = statField(statText, 4);
    if (!parent || *parent < 1 || *parent > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(*parent);
}

std::optional<int32_t> parentProcess(int32_t processIdentifier) {
    if (processIdentifier < 1) return std::nullopt;
    const std::optional<std::string> stat = readSmallFile("/proc/" + std::to_string(processIdentifier) + "/stat");
    return stat ? parentFromStat(*stat) : std::nullopt;
}

std::optional<Date> startTime(int32_t processIdentifier) {
    if (processIdentifier < 1) return std::nullopt;
    const std::optional<std::string> stat = readSmallFile("/proc/" + std::to_string(processIdentifier) + "/stat");
    if (!stat) return std::nullopt;
    const std::optional<uint64_t> ticks = startTicks(*stat);
    const std::optional<std::string> system = readSmallFile("/proc/stat");
    if (!ticks || !system) return std::nullopt;
    const size_t at = system->find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    const char* begin = system->data() + at + 7;
    uint64_t bootTime = 0;
    const auto [end, error] = std::from_chars(begin, system->data() + system->size(), bootTime);
    if (error != std::errc() || end == begin) return std::nullopt;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return std::nullopt;
    return Date{static_cast<double>(bootTime) + static_cast<double>(*ticks) / static_cast<double>(ticksPerSecond)};
}

}  // namespace tarvik::ProcessIdentity
