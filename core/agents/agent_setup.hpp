#pragma once

// Whether an agent application is configured to start this copy's tarvik-mcp, read from the
// application's own configuration at the place its catalogue entry names. Never changes a file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/agent_app_catalog.hpp"
#include "backends/codex_installation.hpp"

namespace tarvik {

struct AgentSetup {
    enum class Kind {
        oldPath,      // a "tarvik" server runs another helper; `text` is its command
        cannotCheck,  // unreadable or unexpected configuration; `text` is the sentence for the person
        added,        // the "tarvik" server runs exactly this helper, or the extension folder exists
        notAdded,     // no "tarvik" server, no extension folder or no configuration at all
    };
    Kind kind = Kind::notAdded;
    std::string text{};

    static AgentSetup oldPath(std::string path) { return {Kind::oldPath, std::move(path)}; }
    static AgentSetup cannotCheck(std::string sentence) { return {Kind::cannotCheck, std::move(sentence)}; }
    static AgentSetup added() { return {Kind::added, {}}; }
    static AgentSetup notAdded() { return {Kind::notAdded, {}}; }
    bool operator==(const AgentSetup&) const = default;

    // How long `codex mcp list --json` may take.
    static constexpr double codexTimeout = 15;

    using CodexLookup = std::function<std::optional<CodexInstallation>()>;
    using CodexRun = std::function<CodexInstallation::ProcessResult(const CodexInstallation&,
                                                                    const std::vector<std::string>& arguments)>;
    // The Codex of this process's environment, found as the back ends find it.
    static std::optional<CodexInstallation> defaultCodex();
    // Runs Codex with the arguments, output captured, stopped after `codexTimeout`.
    static CodexInstallation::ProcessResult runCodex(const CodexInstallation& codex,
                                                     const std::vector<std::string>& arguments);

    // Reads the entry's configuration under `home` (or Codex's server list) and judges its
    // "tarvik" server against `helperPath`. Blocks for a file read or up to `codexTimeout`;
    // call it off the main thread. Every failure is a `cannotCheck` value, never an error.
    static AgentSetup read(const AgentAppCatalog::Entry& entry, std::string_view helperPath,
                           const std::filesystem::path& home, const CodexLookup& codex = defaultCodex,
                           const CodexRun& run = runCodex);

    // One server entry (absent: none found): `added` when its "command" text is exactly the
    // helper path, `oldPath` for another text, else "Tarvik's entry names no helper.".
    static AgentSetup state(const nlohmann::json* server, std::string_view helperPath);
    // A JSON configuration file's text (`setup` of the jsonFile kind): the entry at its server
    // path judged by `state`; text that is no JSON object or array cannot be checked.
    static AgentSetup fileState(std::string_view text, const AgentAppCatalog::Setup& setup, std::string_view helperPath);
    // Codex's printed list: the first object named "tarvik", judged by its "transport".
    static AgentSetup codexState(std::string_view listJSON, std::string_view helperPath);
};

}  // namespace tarvik
