#include "agents/agent_app_catalog.hpp"

#include <openssl/evp.h>

#include <filesystem>

#include <nlohmann/json.hpp>

namespace tarvik::AgentAppCatalog {

namespace {

Signature exact(std::string text) { return {Signature::Kind::exact, std::move(text)}; }
Signature prefix(std::string text) { return {Signature::Kind::identifierPrefix, std::move(text)}; }
Connect command(std::string text) { return {Connect::Kind::command, std::move(text)}; }
Setup jsonFile(std::string path, std::vector<std::string> server) {
    return {Setup::Kind::jsonFile, std::move(path), std::move(server)};
}

std::vector<Entry> makeEntries() {
    std::vector<Entry> list;
    list.push_back({
        .id = "claude",
        .name = "Claude",
        .kind = Entry::Kind::application,
        .bundleIdentifier = "com.anthropic.claudefordesktop",
        .desktopEntryID = "claude-desktop",
        .hasLinuxBuild = false,
        .connect = {Connect::Kind::openExtension, ""},
        .signature = prefix("claude-desktop ("),
        .macSignature = exact("disclaimer (Q6L2SF6YDW)"),
        .setup = {Setup::Kind::folder, ".config/Claude/Claude Extensions/local.mcpb.vostrand.tarvik", {}},
        .note = "Start a new chat in Claude.",
    });
    list.push_back({
        .id = "claude-code",
        .name = "Claude Code",
        .connect = command("claude mcp add --scope user tarvik -- {helper}; claude mcp get tarvik"),
        .repair = command(
            "claude mcp remove --scope user tarvik; claude mcp add --scope user tarvik -- {helper}; claude mcp get tarvik"),
        .signature = exact("node @anthropic-ai/claude-code"),
        .macSignature = exact("com.anthropic.claude-code (Q6L2SF6YDW)"),
        .setup = jsonFile(".claude.json", {"mcpServers", "tarvik"}),
        .note = "Start a new Claude Code session.",
    });
    list.push_back({
        .id = "cursor",
        .name = "Cursor",
        .kind = Entry::Kind::application,
        .bundleIdentifier = "com.todesktop.230313mzl4w4u92",
        .desktopEntryID = "cursor",
        .connect = {Connect::Kind::installLink,
                    "cursor://" + std::string(cursorDeepLinkHost) + "/mcp/install?name=tarvik&config={config}"},
        .signature = prefix("cursor ("),
        .macSignature = prefix("com.todesktop.230313mzl4w4u92"),
        .setup = jsonFile(".cursor/mcp.json", {"mcpServers", "tarvik"}),
        .note = "Start a new chat in Cursor.",
    });
    list.push_back({
        .id = "codex",
        .name = "Codex",
        .connect = command("codex mcp add tarvik -- {helper}"),
        .signature = prefix("codex ("),
        .macSignature = exact("codex (2DC432GLL2)"),
        .setup = {Setup::Kind::codexServers, "", {}},
        .hosts = {{"ChatGPT", exact("com.openai.codex (2DC432GLL2)")}},
        .note = "Start a new Codex session, or restart ChatGPT and open a new chat.",
    });
    list.push_back({
        .id = "vscode",
        .name = "VS Code",
        .kind = Entry::Kind::application,
        .bundleIdentifier = "com.microsoft.VSCode",
        .desktopEntryID = "code",
        // The application path on Linux is VS Code's installation folder, which holds its
        // command-line tool in bin/.
        .connect = command("{app}/bin/code --add-mcp {server}"),
        .signature = prefix("code ("),
        .macSignature = exact("com.microsoft.VSCode (UBF8T346G9)"),
        .setup = jsonFile(".config/Code/User/mcp.json", {"servers", "tarvik"}),
        .note = "Start a new chat in VS Code.",
    });
    list.push_back({
        .id = "gemini-cli",
        .name = "Gemini CLI",
        .connect = command("gemini mcp add --scope user tarvik {helper}"),
        .signature = exact("node @google/gemini-cli"),
        .macSignature = exact("node @google/gemini-cli"),
        .setup = jsonFile(".gemini/settings.json", {"mcpServers", "tarvik"}),
        .note = "Start a new Gemini CLI session.",
    });
    return list;
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::optional<std::string> commandFrom(const Connect& action, std::string_view helperPath,
                                       const std::optional<std::string>& appPath) {
    if (action.kind != Connect::Kind::command) return std::nullopt;
    if (action.templateText.find("{app}") != std::string::npos && !appPath) return std::nullopt;
    const std::string server = R"({"name":"tarvik","command":)" + jsonString(helperPath) + "}";
    std::string text = action.templateText;
    replaceAll(text, "{helper}", shellQuoted(helperPath));
    replaceAll(text, "{server}", shellQuoted(server));
    replaceAll(text, "{app}", shellQuoted(appPath.value_or("")));
    return text;
}

// The template is split into commands at "; " and into words at spaces before the values go
// in, so a path with a space or a quote stays one argument and nothing reads it as a shell would.
std::optional<std::vector<std::vector<std::string>>> argumentsFrom(const Connect& action, std::string_view helperPath,
                                                                   const std::optional<std::string>& appPath) {
    if (action.kind != Connect::Kind::command) return std::nullopt;
    if (action.templateText.find("{app}") != std::string::npos && !appPath) return std::nullopt;
    const std::string server = R"({"name":"tarvik","command":)" + jsonString(helperPath) + "}";
    std::vector<std::vector<std::string>> commands(1);
    std::string_view rest = action.templateText;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        std::string word(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const bool endsCommand = word.ends_with(';');
        if (endsCommand) word.pop_back();
        if (!word.empty()) {
            replaceAll(word, "{helper}", helperPath);
            replaceAll(word, "{server}", server);
            replaceAll(word, "{app}", appPath.value_or(""));
            commands.back().push_back(std::move(word));
        }
        if (endsCommand) commands.emplace_back();
    }
    if (commands.back().empty()) commands.pop_back();
    return commands;
}

std::string base64(std::string_view bytes) {
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<size_t>(length));
    return encoded;
}

std::string percentEncoded(std::string_view text) {
    static constexpr std::string_view kept = "-_.!~*'()";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

// A URL as the platform would take it: a scheme of letters, digits, "+", "-" and "." starting
// with a letter, then ":", and no blanks or control characters.
bool isValidURL(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

bool Signature::matches(std::string_view identity) const {
    return kind == Kind::exact ? identity == text : identity.starts_with(text);
}

bool Entry::matches(std::string_view identity) const {
    return signature.matches(identity) || macSignature.matches(identity);
}

std::optional<std::string> Entry::command(std::string_view helperPath, const std::optional<std::string>& appPath) const {
    return commandFrom(connect, helperPath, appPath);
}

std::optional<std::string> Entry::repairCommand(std::string_view helperPath,
                                                const std::optional<std::string>& appPath) const {
    return commandFrom(repair.value_or(connect), helperPath, appPath);
}

std::optional<std::vector<std::vector<std::string>>> Entry::commandArguments(
    std::string_view helperPath, const std::optional<std::string>& appPath) const {
    return argumentsFrom(connect, helperPath, appPath);
}

std::optional<std::vector<std::vector<std::string>>> Entry::repairCommandArguments(
    std::string_view helperPath, const std::optional<std::string>& appPath) const {
    return argumentsFrom(repair.value_or(connect), helperPath, appPath);
}

std::optional<std::string> Entry::installURL(std::string_view helperPath) const {
    if (connect.kind != Connect::Kind::installLink) return std::nullopt;
    const std::string config = R"({"command":)" + jsonString(helperPath) + "}";
    std::string link = connect.templateText;
    replaceAll(link, "{config}", percentEncoded(base64(config)));
    if (!isValidURL(link)) return std::nullopt;
    return link;
}

const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = makeEntries();
    return list;
}

const Entry* entry(std::string_view id) {
    for (const Entry& candidate : entries()) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}

const Entry* entryMatching(std::string_view identity) {
    for (const Entry& candidate : entries()) {
        if (candidate.matches(identity)) return &candidate;
    }
    return nullptr;
}

bool extensionReaches(std::string_view bundlePath) {
    std::filesystem::path path = std::filesystem::path(bundlePath).lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path == extensionAppPath;
}

std::string shellQuoted(std::string_view text) {
    static constexpr std::string_view safe = "_./-+:@%";
    bool bare = !text.empty();
    for (unsigned char c : text) {
        if (c >= 0x80 || (!std::isalnum(c) && safe.find(static_cast<char>(c)) == std::string_view::npos)) bare = false;
    }
    if (bare) return std::string(text);
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
    return quoted + "'";
}

std::string jsonString(std::string_view text) {
    try {
        return nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        return "";
    }
}

std::string mcpJSON(std::string_view helperPath) {
    return "{\n  \"mcpServers\": {\n    \"tarvik\": {\n      \"command\": " + jsonString(helperPath) + "\n    }\n  }\n}";
}

std::string zedJSON(std::string_view helperPath) {
    return "{\n  \"context_servers\": {\n    \"tarvik\": {\n      \"command\": " + jsonString(helperPath) +
           ",\n      \"args\": []\n    }\n  }\n}";
}

std::string agentRequest(std::string_view helperPath) {
    return "Add an MCP server named \"tarvik\" to your own user settings, so it works in every project.\n"
           "It is a local stdio server. Its command is:\n" +
           std::string(helperPath) +
           "\nIt takes no arguments and no environment variables. If a \"tarvik\" server is already there, replace "
           "its command with this one.\n"
           "Then tell me to restart you so the new tools load.";
}

const std::vector<OtherApp>& otherApps() {
    static const std::vector<OtherApp> all = {OtherApp::codingAgent, OtherApp::cline, OtherApp::lmStudio,
                                              OtherApp::windsurf,    OtherApp::zed,   OtherApp::somethingElse};
    return all;
}

std::string_view id(OtherApp app) {
    switch (app) {
        case OtherApp::codingAgent: return "codingAgent";
        case OtherApp::cline: return "cline";
        case OtherApp::lmStudio: return "lmStudio";
        case OtherApp::windsurf: return "windsurf";
        case OtherApp::zed: return "zed";
        case OtherApp::somethingElse: return "somethingElse";
    }
    return {};
}

std::string_view name(OtherApp app) {
    switch (app) {
        case OtherApp::codingAgent: return "Coding agent (any)";
        case OtherApp::cline: return "Cline";
        case OtherApp::lmStudio: return "LM Studio";
        case OtherApp::windsurf: return "Windsurf";
        case OtherApp::zed: return "Zed";
        case OtherApp::somethingElse: return "Something else";
    }
    return {};
}

std::vector<Snippet> snippets(OtherApp app, std::string_view helperPath) {
    switch (app) {
        case OtherApp::codingAgent:
            return {{"Paste this into a coding agent that can change its own settings. It may ask you to approve the "
                     "change.",
                     agentRequest(helperPath)}};
        case OtherApp::cline:
            return {{"In Cline, click MCP Servers, then Configure \u203A Configure MCP Servers. Put Tarvik under "
                     "mcpServers:",
                     mcpJSON(helperPath)}};
        case OtherApp::lmStudio:
            return {{"In LM Studio, open the Program tab, then Install \u203A Edit mcp.json. Put Tarvik under mcpServers:",
                     mcpJSON(helperPath)}};
        case OtherApp::windsurf:
            return {{"In Windsurf, open Cascade \u203A Manage MCPs \u203A View raw config "
                     "(~/.codeium/windsurf/mcp_config.json). Put Tarvik under mcpServers:",
                     mcpJSON(helperPath)}};
        case OtherApp::zed:
            return {{"In Zed, run \u201Czed: open settings file\u201D from the Command Palette. Put Tarvik under "
                     "context_servers:",
                     zedJSON(helperPath)}};
        case OtherApp::somethingElse:
            return {{"Add this command as a new MCP server in the app's settings. It takes no arguments.",
                     std::string(helperPath)},
                    {"Or this, for an app that reads mcpServers JSON:", mcpJSON(helperPath)}};
    }
    return {};
}

}  // namespace tarvik::AgentAppCatalog
