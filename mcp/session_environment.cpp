#include "mcp/session_environment.hpp"

#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <memory>

#include "agent_protocol/agent_socket.hpp"

namespace tarvik::SessionEnvironment {

namespace {

// How long the user manager may take to answer; it answers in milliseconds when it runs.
constexpr double managerTimeoutSeconds = 3;

// A D-Bus address value: bytes other than these are written %XX.
std::string escapedAddressValue(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '_' || c == '/' || c == '.' || c == '\\') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    return escaped;
}

std::optional<std::filesystem::path> dataDirectoryOf(const Environment& environment) {
    try {
        return AgentSocket::dataDirectory(environment);
    } catch (const DataFolderError&) {
        return std::nullopt;
    }
}

}  // namespace

std::filesystem::path userBusPath(const Environment& environment, uid_t user) {
    const std::filesystem::path runtime = environmentValue(environment, "XDG_RUNTIME_DIR");
    if (runtime.is_absolute()) return runtime / "bus";
    return std::filesystem::path("/run/user") / std::to_string(user) / "bus";
}

std::optional<std::vector<std::string>> userManagerEnvironment(const std::filesystem::path& bus, uid_t user,
                                                               double timeoutSeconds) {
    // Only the person's own bus: a socket another user made there could hand the application
    // any environment.
    struct stat status {};
    if (::stat(bus.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != user) return std::nullopt;
    sd_bus* opened = nullptr;
    if (sd_bus_new(&opened) < 0) return std::nullopt;
    const std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> connection(opened, sd_bus_flush_close_unref);
    const std::string address = "unix:path=" + escapedAddressValue(bus.string());
    if (sd_bus_set_address(opened, address.c_str()) < 0 || sd_bus_set_bus_client(opened, 1) < 0 ||
        sd_bus_set_method_call_timeout(opened, static_cast<uint64_t>(timeoutSeconds * 1e6)) < 0 ||
        sd_bus_start(opened) < 0) {
        return std::nullopt;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char** entries = nullptr;
    const int asked = sd_bus_get_property_strv(opened, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                               "org.freedesktop.systemd1.Manager", "Environment", &error, &entries);
    sd_bus_error_free(&error);
    if (asked < 0) return std::nullopt;
    std::vector<std::string> result;
    for (char** entry = entries; entry && *entry; ++entry) {
        result.emplace_back(*entry);
        std::free(*entry);
    }
    std::free(entries);
    return result;
}

Environment merged(const Environment& helper, const std::vector<std::string>& session) {
    Environment result = helper;
    for (const std::string& entry : session) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        result[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    const std::string variable(AgentSocket::dataDirectoryVariable);
    if (const auto own = helper.find(variable); own != helper.end()) {
        result[variable] = own->second;
    } else {
        result.erase(variable);
    }
    const std::optional<std::filesystem::path> helperFolder = dataDirectoryOf(helper);
    if (helperFolder && dataDirectoryOf(result) != helperFolder) result[variable] = helperFolder->string();
    return result;
}

Environment forApplication(const Environment& helper, uid_t user) {
    const std::optional<std::vector<std::string>> session =
        userManagerEnvironment(userBusPath(helper, user), user, managerTimeoutSeconds);
    if (!session) return helper;
    return merged(helper, *session);
}

}  // namespace tarvik::SessionEnvironment
