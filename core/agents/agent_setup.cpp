#include "agents/agent_setup.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "model/data_folder.hpp"

namespace tarvik {

namespace {

using Json = nlohmann::json;

// Follows object keys only; arrays are never entered.
const Json* value(const Json& root, const std::vector<std::string>& path) {
    const Json* current = &root;
    for (const std::string& key : path) {
        if (!current->is_object()) return nullptr;
        const auto found = current->find(key);
        if (found == current->end()) return nullptr;
        current = &*found;
    }
    return current;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(contents).str();
}

// A configuration file's top level must be an object or an array.
std::optional<Json> parseConfiguration(std::string_view text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return std::nullopt;
    return parsed;
}

std::string unreadable(const AgentAppCatalog::Setup& setup) { return "Tarvik could not read ~/" + setup.path + "."; }

}  // namespace

std::optional<CodexInstallation> AgentSetup::defaultCodex() {
    return CodexInstallation::discover(DataFolder::processEnvironment());
}

CodexInstallation::ProcessResult AgentSetup::runCodex(const CodexInstallation& codex,
                                                      const std::vector<std::string>& arguments) {
    return CodexInstallation::runProcess(codex.executableURL, arguments, codexTimeout, true,
                                         DataFolder::processEnvironment());
}

AgentSetup AgentSetup::state(const Json* server, std::string_view helperPath) {
    if (!server) return notAdded();
    if (server->is_object()) {
        const auto command = server->find("command");
        if (command != server->end() && command->is_string()) {
            const std::string& text = command->get_ref<const std::string&>();
            return text == helperPath ? added() : oldPath(text);
        }
    }
    return cannotCheck("Tarvik's entry names no helper.");
}

AgentSetup AgentSetup::fileState(std::string_view text, const AgentAppCatalog::Setup& setup, std::string_view helperPath) {
    const std::optional<Json> parsed = parseConfiguration(text);
    if (!parsed) return cannotCheck(unreadable(setup));
    return state(value(*parsed, setup.server), helperPath);
}

AgentSetup AgentSetup::codexState(std::string_view listJSON, std::string_view helperPath) {
    const Json parsed = Json::parse(listJSON, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return cannotCheck("Codex's list of MCP servers could not be read.");
    }
    for (const Json& element : parsed) {
        if (!element.is_object()) continue;
        const auto name = element.find("name");
        if (name == element.end() || !name->is_string() || name->get_ref<const std::string&>() != "tarvik") continue;
        return state(value(element, {"transport"}), helperPath);
    }
    return notAdded();
}

AgentSetup AgentSetup::read(const AgentAppCatalog::Entry& entry, std::string_view helperPath,
                            const std::filesystem::path& home, const CodexLookup& codex, const CodexRun& run) {
    using Kind = AgentAppCatalog::Setup::Kind;
    const AgentAppCatalog::Setup& setup = entry.setup;
    std::error_code error;
    switch (setup.kind) {
        case Kind::folder:
            return std::filesystem::is_directory(home / setup.path, error) ? added() : notAdded();
        case Kind::jsonFile: {
            const std::filesystem::path path = home / setup.path;
            if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return notAdded();
            const std::optional<std::string> text = readWholeFile(path);
            if (!text) return cannotCheck(unreadable(setup));
            return fileState(*text, setup, helperPath);
        }
        case Kind::codexServers: {
            const std::optional<CodexInstallation> installation = codex();
            if (!installation) return cannotCheck("Tarvik could not find Codex.");
            const CodexInstallation::ProcessResult result = run(*installation, {"mcp", "list", "--json"});
            const auto* finished = std::get_if<CodexInstallation::Finished>(&result);
            if (!finished || finished->status != 0) return cannotCheck("Codex did not list its MCP servers.");
            return codexState(finished->output.value_or(""), helperPath);
        }
    }
    return notAdded();
}

}  // namespace tarvik
