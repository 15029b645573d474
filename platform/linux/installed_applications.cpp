#include "platform/linux/installed_applications.hpp"

#include <glib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/x11_windows.hpp"

namespace tarvik::InstalledApplications {
namespace {

constexpr std::string_view category = "InstalledApplications";
constexpr const char* group = "Desktop Entry";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool isTrimmed(char32_t scalar) { return text::isWhiteSpace(scalar) || scalar < 0x20 || (scalar >= 0x7F && scalar < 0xA0); }

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

std::optional<std::string> stringValue(GKeyFile* file, const char* key, bool localised) {
    gchar* value = localised ? g_key_file_get_locale_string(file, group, key, nullptr, nullptr)
                             : g_key_file_get_string(file, group, key, nullptr);
    if (value == nullptr) return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
}

bool flag(GKeyFile* file, const char* key) { return g_key_file_get_boolean(file, group, key, nullptr) == TRUE; }

// Whether the entry is an application a person is shown; an unreadable file counts as one.
bool isShownApplication(const std::filesystem::path& desktopFile) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) return true;
    if (flag(file.get(), "Hidden") || flag(file.get(), "NoDisplay")) return false;
    const std::optional<std::string> type = stringValue(file.get(), "Type", false);
    return !type || *type == "Application";
}

// The program an Exec line starts when it is the whole command, its field codes aside ("gedit
// %U"); empty for a command with arguments of its own ("xfce4-panel --preferences"), which is a
// tool of that program rather than the program itself.
std::string plainProgram(const std::string& exec) {
    gchar** words = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), nullptr, &words, nullptr)) return {};
    std::string program;
    bool plain = words[0] != nullptr;
    for (gchar** word = words + 1; plain && *word != nullptr; ++word) plain = (*word)[0] == '%';
    if (plain) program = std::filesystem::path(words[0]).filename().string();
    g_strfreev(words);
    return program;
}

}  // namespace

Environment Environment::current() {
    return {.home = variable("HOME"), .dataHome = variable("XDG_DATA_HOME"), .dataDirs = variable("XDG_DATA_DIRS")};
}

std::vector<std::filesystem::path> standardDirectories(const Environment& environment) {
    const std::filesystem::path home = environment.home.value_or("");
    // Relative values are invalid by the XDG rules and are ignored.
    const auto absolute = [](const std::string& path) { return !path.empty() && path.front() == '/'; };
    std::vector<std::filesystem::path> folders;
    std::set<std::filesystem::path> seen;
    const auto add = [&](std::filesystem::path folder) {
        folder = folder.lexically_normal();
        if (seen.insert(folder).second) folders.push_back(std::move(folder));
    };
    const std::filesystem::path dataHome =
        environment.dataHome && absolute(*environment.dataHome) ? std::filesystem::path(*environment.dataHome)
                                                                 : home / ".local/share";
    add(dataHome / "applications");
    std::string dirs = environment.dataDirs.value_or("/usr/local/share/:/usr/share/");
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (absolute(dir)) add(std::filesystem::path(dir) / "applications");
        start = end + 1;
    }
    add(dataHome / "flatpak/exports/share/applications");
    add("/var/lib/flatpak/exports/share/applications");
    return folders;
}

std::optional<std::string> nonempty(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::u32string scalars = text::scalars(*value);
    size_t first = 0;
    size_t last = scalars.size();
    while (first < last && isTrimmed(scalars[first])) ++first;
    while (last > first && isTrimmed(scalars[last - 1])) --last;
    if (first == last) return std::nullopt;
    return text::fromScalars(std::u32string_view(scalars).substr(first, last - first));
}

Entry application(const std::filesystem::path& desktopFile) {
    Entry entry{.file = desktopFile};
    entry.application.displayName = desktopFile.stem().string();
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) return entry;
    entry.application.bundleIdentifier = desktopFile.stem().string();
    if (const auto name = nonempty(stringValue(file.get(), "Name", true))) entry.application.displayName = *name;
    entry.iconName = nonempty(stringValue(file.get(), "Icon", false)).value_or("");
    entry.windowClass = nonempty(stringValue(file.get(), "StartupWMClass", false)).value_or("");
    entry.executable = plainProgram(stringValue(file.get(), "Exec", false).value_or(""));
    return entry;
}

std::vector<Entry> scan(const std::vector<std::filesystem::path>& directories) {
    std::vector<Entry> entries;
    for (const std::filesystem::path& directory : directories) {
        std::error_code error;
        if (!std::filesystem::exists(directory, error)) continue;
        std::filesystem::directory_iterator files(directory, error);
        if (error) {
            log(appSubsystem, category, LogLevel::error, "Could not read {}: {}", {directory.string(), error.message()});
            continue;
        }
        for (const std::filesystem::directory_entry& file : files) {
            // A folder named like an entry is no entry (and the scan does not descend into it).
            if (file.path().extension() != ".desktop" || !file.is_regular_file(error)) continue;
            if (!isShownApplication(file.path())) continue;
            entries.push_back(application(file.path()));
        }
    }
    return entries;
}

std::vector<BlockedApplication> namedRunningApplications(const std::vector<FrontmostApplicationContext>& running,
                                                         const std::vector<Entry>& installed) {
    // The first folder's entry wins, as the XDG folders' order says.
    std::map<std::string, const Entry*> byIdentifier, byWindowClass, byProgram;
    for (const Entry& entry : installed) {
        if (!entry.application.bundleIdentifier) continue;
        byIdentifier.emplace(text::lowercased(*entry.application.bundleIdentifier), &entry);
        if (!entry.windowClass.empty()) byWindowClass.emplace(text::lowercased(entry.windowClass), &entry);
        if (!entry.executable.empty()) byProgram.emplace(text::lowercased(entry.executable), &entry);
    }
    const auto entryOf = [&](const FrontmostApplicationContext& context) -> const Entry* {
        // A process is known by its entry id, else by its window class or its executable.
        for (const std::optional<std::string>& key : {context.bundleIdentifier, std::optional<std::string>(context.appName)}) {
            if (!key || key->empty()) continue;
            const std::string lower = text::lowercased(*key);
            for (const auto* table : {&byIdentifier, &byWindowClass, &byProgram}) {
                if (const auto found = table->find(lower); found != table->end()) return found->second;
            }
        }
        return nullptr;
    };
    std::vector<BlockedApplication> applications;
    std::set<std::string> listed;
    for (const FrontmostApplicationContext& context : running) {
        const Entry* entry = entryOf(context);
        if (entry == nullptr || !listed.insert(*entry->application.bundleIdentifier).second) continue;
        applications.push_back(entry->application);
    }
    return applications;
}

std::vector<BlockedApplication> runningApplications(const std::vector<Entry>& installed) {
    std::vector<FrontmostApplicationContext> running = LinuxRunningApplicationsProvider().runningApplications();
    // Applications the accessibility bus does not list (switched off, or a toolkit that never
    // joins it) still show windows on the X server.
    std::set<int32_t> listed;
    for (const FrontmostApplicationContext& context : running) listed.insert(context.processIdentifier);
    for (const X11Windows::WindowProcess& window : X11Windows::windowProcesses()) {
        if (!listed.insert(window.processIdentifier).second) continue;
        FrontmostApplicationContext context = linuxApplicationContext(window.processIdentifier, "");
        // The window's class may name the entry where the process's id does not.
        if (std::optional<std::string> name = nonempty(window.windowClass.windowClass)) context.appName = *name;
        running.push_back(std::move(context));
    }
    return namedRunningApplications(running, installed);
}

}  // namespace tarvik::InstalledApplications
