#pragma once

// What of the person's own Codex configuration a Tarvik call of the tool carries: how the person
// reaches the model service (the base address of its built-in provider, and a provider of their
// own), and nothing else of theirs (no instructions, tools, MCP servers, profiles or skills). The
// tool runs with Tarvik's own home and "--ignore-user-config", so this goes on its command line,
// where every program of the machine can read it: a setting that would put a secret there is not
// passed on, and the person is told so.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct CodexServiceSettings {
    // "--config" and a setting, in pairs, each setting written by Tarvik from checked values.
    std::vector<std::string> arguments;
    // What the person set for reaching the service that Tarvik does not use, and why, as a
    // sentence; absent when it uses all of it.
    std::optional<std::string> unused;

    bool operator==(const CodexServiceSettings&) const = default;
};

namespace CodexServiceSettingsReader {

// A config.toml larger than this is not read.
inline constexpr size_t largestFile = 1 << 20;

// `value` as a TOML basic string, so any text reads back as itself.
std::string tomlString(std::string_view value);

// The settings of `text`, a config.toml as the person wrote it; `text` is untrusted.
CodexServiceSettings fromText(std::string_view text);

// The settings of the config.toml in the person's Codex home; none when it has none. Never throws.
CodexServiceSettings read(const std::filesystem::path& personCodexHome);

}  // namespace CodexServiceSettingsReader

}  // namespace tarvik
