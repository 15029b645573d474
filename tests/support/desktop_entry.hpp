#pragma once

// A desktop entry read back as a desktop reads it. Header only: GLib's key-file reader.

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::testing {

// The value of `key` in the entry's main group; empty when the entry or the key is missing.
inline std::string desktopEntryValue(const std::filesystem::path& entry, const char* key) {
    GKeyFile* file = g_key_file_new();
    std::string text;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        if (value) text = value;
        g_free(value);
    }
    g_key_file_free(file);
    return text;
}

// The Exec line split into the arguments a desktop starts (field code "%%" is a literal "%");
// empty when it cannot be split.
inline std::vector<std::string> desktopEntryExec(const std::filesystem::path& entry) {
    std::string line = desktopEntryValue(entry, "Exec");
    for (size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) line.erase(at, 1);
    gchar** argv = nullptr;
    gint argc = 0;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return {};
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    return arguments;
}

}  // namespace tarvik::testing
