#pragma once

// The agent applications Tarvik can connect to tarvik-mcp by itself: how each connects, how its
// calls are recognised, where it keeps its MCP configuration, which applications may host it;
// and the snippets for applications it does not know. Every command, link and snippet names the
// server "tarvik" and the helper's full path.
//
// On Linux an application's identity text is its executable's file name and the folder it is
// installed in, in parentheses ("code (/usr/share/code)"), or for a script run by an
// interpreter the interpreter's file name and the script's package ("node @google/gemini-cli").
// Each entry has a Linux signature in that form; the macOS signature stays beside it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::AgentAppCatalog {

struct Signature {
    enum class Kind { exact, identifierPrefix };
    Kind kind = Kind::exact;
    std::string text{};

    const std::string& identity() const { return text; }
    // Exact and case-sensitive: equality, or the identity beginning with the text.
    bool matches(std::string_view identity) const;
    bool operator==(const Signature&) const = default;
};

struct Host {
    std::string name{};
    Signature signature{};
    bool operator==(const Host&) const = default;
};

struct Connect {
    enum class Kind { installLink, command, openExtension };
    Kind kind = Kind::command;
    // With "{helper}", "{server}", "{app}" or "{config}" in place of the values.
    std::string templateText{};
    bool operator==(const Connect&) const = default;
};

struct Setup {
    enum class Kind { jsonFile, folder, codexServers };
    Kind kind = Kind::jsonFile;
    // Relative to the home folder.
    std::string path{};
    // The key path of this server's entry in a JSON file.
    std::vector<std::string> server{};
    bool operator==(const Setup&) const = default;
};

struct Entry {
    enum class Kind { application, commandLine };

    std::string id{};
    std::string name{};
    Kind kind = Kind::commandLine;
    // For an application: its macOS bundle identifier and its Linux desktop-entry id.
    std::string bundleIdentifier{};
    std::string desktopEntryID{};
    // False for an application without a Linux build; the Connections tab then offers the
    // generic snippets instead of its own way of connecting.
    bool hasLinuxBuild = true;
    Connect connect{};
    std::optional<Connect> repair{};
    // What the application's calls are recognised by on Linux; the macOS one is kept too.
    Signature signature{};
    Signature macSignature{};
    Setup setup{};
    std::vector<Host> hosts{};
    std::string note{};

    // The command of a `command` connect action with its placeholders filled; absent for other
    // actions and when the template needs "{app}" and no `appPath` is given.
    std::optional<std::string> command(std::string_view helperPath, const std::optional<std::string>& appPath) const;
    // The same for `repair` when there is one, else for `connect`.
    std::optional<std::string> repairCommand(std::string_view helperPath,
                                             const std::optional<std::string>& appPath) const;
    // The same command as argument vectors, one per command of the template in order, each
    // value one whole argument: what a Run button starts without a shell.
    std::optional<std::vector<std::vector<std::string>>> commandArguments(
        std::string_view helperPath, const std::optional<std::string>& appPath) const;
    std::optional<std::vector<std::vector<std::string>>> repairCommandArguments(
        std::string_view helperPath, const std::optional<std::string>& appPath) const;
    // The install link of an `installLink` action; absent otherwise or when it is no valid URL.
    std::optional<std::string> installURL(std::string_view helperPath) const;

    // Whether a caller's identity is this application's (Linux or macOS signature).
    bool matches(std::string_view identity) const;
    bool operator==(const Entry&) const = default;
};

// The host of Cursor's MCP-install deep link, as Cursor documents it.
inline constexpr std::string_view cursorDeepLinkHost = "anysphere.cursor-deeplink";

// The known applications, in display order.
const std::vector<Entry>& entries();
const Entry* entry(std::string_view id);
// The first entry whose own signature matches the identity; hosts are not consulted.
const Entry* entryMatching(std::string_view identity);

// Where the product's desktop extension starts Tarvik from.
inline constexpr std::string_view extensionAppPath = "/Applications/Tarvik.app";
// Whether `bundlePath`, dot segments resolved, is exactly `extensionAppPath`.
bool extensionReaches(std::string_view bundlePath);

// Unchanged when non-empty and made only of letters, digits and "_./-+:@%"; else in single
// quotes with each single quote written as '\''.
std::string shellQuoted(std::string_view text);
// The text as a JSON string literal, slashes unescaped.
std::string jsonString(std::string_view text);
std::string mcpJSON(std::string_view helperPath);
std::string zedJSON(std::string_view helperPath);
std::string agentRequest(std::string_view helperPath);

enum class OtherApp { codingAgent, cline, lmStudio, windsurf, zed, somethingElse };

struct Snippet {
    std::string lead{};
    std::string text{};
    bool operator==(const Snippet&) const = default;
};

const std::vector<OtherApp>& otherApps();
std::string_view id(OtherApp app);
std::string_view name(OtherApp app);
std::vector<Snippet> snippets(OtherApp app, std::string_view helperPath);

}  // namespace tarvik::AgentAppCatalog
