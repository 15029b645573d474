#include "model/data_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "foundation/files.hpp"

extern char** environ;

namespace tarvik::DataFolder {

namespace {

std::string value(const Environment& environment, std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::filesystem::path home(const Environment& environment) {
    if (std::string fromEnvironment = value(environment, "HOME"); !fromEnvironment.empty()) return fromEnvironment;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    throw FileError("Could not find the home folder: HOME is not set and the user has no home folder.");
}

std::filesystem::path userDataHome(const Environment& environment) {
    // Relative values are ignored, as the XDG base-directory rules ask.
    const std::filesystem::path configured = value(environment, "XDG_DATA_HOME");
    if (configured.is_absolute()) return configured;
    return home(environment) / ".local" / "share";
}

std::filesystem::path location(const Environment& environment) {
    if (std::string configured = value(environment, environmentVariable); !configured.empty()) return configured;
    return userDataHome(environment) / folderName;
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
