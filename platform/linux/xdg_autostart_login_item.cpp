#include "platform/linux/xdg_autostart_login_item.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "foundation/files.hpp"

namespace tarvik {
namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

constexpr const char* group = "Desktop Entry";

std::optional<std::filesystem::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// Whether an entry's text starts the program at login: not hidden, not switched off.
bool entryIsEnabled(const std::string& bytes) {
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE, &error)) {
        g_error_free(error);
        throw FileError("The autostart entry cannot be read as a desktop entry");
    }
    const auto flag = [&](const char* key, bool otherwise) {
        GError* missing = nullptr;
        const gboolean value = g_key_file_get_boolean(file.get(), group, key, &missing);
        if (missing) {
            g_error_free(missing);
            return otherwise;
        }
        return value != FALSE;
    };
    return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

// The program as one Exec argument: always quoted, with the characters the quoting reserves
// escaped, and "%" doubled so it is never read as a field code.
std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(Options options) : options_(std::move(options)) {
    if (!options_.configHome) {
        if (const auto home = environmentPath("XDG_CONFIG_HOME")) {
            options_.configHome = *home;
        } else if (const auto user = environmentPath("HOME")) {
            options_.configHome = *user / ".config";
        }
    }
    if (!options_.configDirs) {
        std::vector<std::filesystem::path> dirs;
        const char* value = std::getenv("XDG_CONFIG_DIRS");
        std::stringstream list(value && *value ? value : "/etc/xdg");
        for (std::string dir; std::getline(list, dir, ':');) {
            if (!dir.empty() && dir[0] == '/') dirs.emplace_back(dir);
        }
        options_.configDirs = std::move(dirs);
    }
}

std::filesystem::path XdgAutostartLoginItem::entryPath() const {
    return *options_.configHome / "autostart" / (options_.applicationID + ".desktop");
}

std::string XdgAutostartLoginItem::command() const {
    const char* environmentPath = std::getenv("PATH");
    const std::string path = options_.searchPath.value_or(environmentPath ? environmentPath : "");
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty() || folder[0] != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / options_.commandName;
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        // The first one found is the one the desktop would start.
        std::error_code error;
        return std::filesystem::equivalent(candidate, options_.program, error) ? options_.commandName
                                                                                : options_.program.string();
    }
    return options_.program.string();
}

std::string XdgAutostartLoginItem::execLine() const {
    return quotedArgument(command()) + " " + options_.loginArgument;
}

bool XdgAutostartLoginItem::startedAtLogin(const std::vector<std::string>& arguments) const {
    return arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), options_.loginArgument) != arguments.end();
}

std::optional<std::filesystem::path> XdgAutostartLoginItem::systemEntry() const {
    for (const std::filesystem::path& dir : *options_.configDirs) {
        const std::filesystem::path entry = dir / "autostart" / (options_.applicationID + ".desktop");
        std::error_code error;
        if (std::filesystem::exists(entry, error)) return entry;
    }
    return std::nullopt;
}

LoginItemStatus XdgAutostartLoginItem::status() const {
    if (!options_.configHome) return LoginItemStatus::unavailable;
    if (options_.program.empty()) return LoginItemStatus::notFound;
    try {
        std::optional<std::string> entry = readFileIfExists(entryPath());
        if (!entry) {
            const std::optional<std::filesystem::path> system = systemEntry();
            if (!system) return LoginItemStatus::disabled;
            entry = readFile(*system);
        }
        return entryIsEnabled(*entry) ? LoginItemStatus::enabled : LoginItemStatus::disabled;
    } catch (const FileError&) {
        return LoginItemStatus::unavailable;
    }
}

void XdgAutostartLoginItem::refreshOutdatedEntry() {
    if (!options_.configHome || options_.program.empty()) return;
    const std::optional<std::string> entry = readFileIfExists(entryPath());
    if (!entry || !entryIsEnabled(*entry)) return;
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), entry->data(), entry->size(), G_KEY_FILE_NONE, nullptr)) return;
    if (g_key_file_has_key(file.get(), group, "TryExec", nullptr)) return;
    setEnabled(true);
}

void XdgAutostartLoginItem::setEnabled(bool enabled) {
    if (!options_.configHome) throw FileError("No configuration folder is known, so no autostart entry can be kept");
    const std::filesystem::path path = entryPath();
    const bool overridesSystem = systemEntry().has_value();
    if (!enabled && !overridesSystem) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) throw FileError("Could not remove " + path.string() + ": " + error.message());
        return;
    }
    if (enabled && options_.program.empty()) throw FileError("The program to start at login is not known");

    KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Name", options_.name.c_str());
    if (!options_.program.empty()) {
        g_key_file_set_string(file.get(), group, "Exec", execLine().c_str());
        g_key_file_set_string(file.get(), group, "TryExec", command().c_str());
    }
    g_key_file_set_boolean(file.get(), group, "NoDisplay", TRUE);
    g_key_file_set_boolean(file.get(), group, "Hidden", enabled ? FALSE : TRUE);
    g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", enabled ? TRUE : FALSE);
    gsize length = 0;
    gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
    const std::string bytes(data, length);
    g_free(data);

    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw FileError("Could not create " + path.parent_path().string() + ": " + error.message());
    writeFileAtomically(path, bytes);
}

}  // namespace tarvik
