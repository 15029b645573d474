#include "backends/codex_service_settings.hpp"

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <toml++/toml.h>

#include "foundation/text.hpp"

namespace tarvik::CodexServiceSettingsReader {

namespace {

constexpr std::string_view lead = "Tarvik does not use ";
constexpr std::string_view place = " of your Codex config.toml";

bool onlyOf(std::string_view text, size_t longest, const std::function<bool(char, size_t)>& allowed) {
    if (text.empty() || text.size() > longest) return false;
    for (size_t index = 0; index < text.size(); ++index) {
        if (!allowed(text[index], index)) return false;
    }
    return true;
}

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A key TOML reads bare, so it cannot end or widen the setting it names.
bool isPlainName(std::string_view text) {
    return onlyOf(text, 64, [](char c, size_t) { return isAsciiLetterOrDigit(c) || c == '_' || c == '-'; });
}

bool isVariableName(std::string_view text) {
    return onlyOf(text, 128, [](char c, size_t index) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (index > 0 && c >= '0' && c <= '9');
    });
}

bool isHeaderName(std::string_view text) {
    return onlyOf(text, 128, [](char c, size_t) { return isAsciiLetterOrDigit(c) || c == '-' || c == '_'; });
}

bool isPlainText(std::string_view text) {
    return text::isValidUtf8(text) &&
           onlyOf(text, 256, [](char c, size_t) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

bool isWebAddress(std::string_view text) {
    if (!text.starts_with("http://") && !text.starts_with("https://")) return false;
    return onlyOf(text, 2048, [](char c, size_t) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
}

// A provider's settings Tarvik passes on, each with what makes its value safe to write.
enum class Kind { text, address, variable, boolean, count, variableHeaders };

const std::map<std::string, Kind, std::less<>>& passedKeys() {
    static const std::map<std::string, Kind, std::less<>> keys = {
        {"name", Kind::text},
        {"base_url", Kind::address},
        {"env_key", Kind::variable},
        {"env_key_instructions", Kind::text},
        {"wire_api", Kind::text},
        {"requires_openai_auth", Kind::boolean},
        {"supports_websockets", Kind::boolean},
        {"request_max_retries", Kind::count},
        {"stream_max_retries", Kind::count},
        {"stream_idle_timeout_ms", Kind::count},
        {"env_http_headers", Kind::variableHeaders},
    };
    return keys;
}

// Settings that hold a secret in the file itself: on the command line every program would see it.
bool holdsSecret(std::string_view key) {
    return key == "http_headers" || key == "query_params" || key == "experimental_bearer_token";
}

// The TOML of one provider setting, or nothing when its value is not of its kind.
std::optional<std::string> written(Kind kind, const toml::node& node) {
    switch (kind) {
        case Kind::text:
        case Kind::address:
        case Kind::variable: {
            const std::optional<std::string> value = node.value_exact<std::string>();
            if (!value) return std::nullopt;
            const bool fits = kind == Kind::text      ? isPlainText(*value)
                              : kind == Kind::address ? isWebAddress(*value)
                                                      : isVariableName(*value);
            if (!fits) return std::nullopt;
            return tomlString(*value);
        }
        case Kind::boolean: {
            const std::optional<bool> value = node.value_exact<bool>();
            if (!value) return std::nullopt;
            return *value ? "true" : "false";
        }
        case Kind::count: {
            const std::optional<int64_t> value = node.value_exact<int64_t>();
            if (!value || *value < 0 || *value > 86'400'000) return std::nullopt;
            return std::to_string(*value);
        }
        case Kind::variableHeaders: {
            const toml::table* headers = node.as_table();
            if (!headers) return std::nullopt;
            std::string table = "{";
            for (const auto& [header, variable] : *headers) {
                const std::optional<std::string> name = variable.value_exact<std::string>();
                if (!isHeaderName(header.str()) || !name || !isVariableName(*name)) return std::nullopt;
                table += (table.size() > 1 ? "," : "") + std::string(header.str()) + "=" + tomlString(*name);
            }
            return table + "}";
        }
    }
    return std::nullopt;
}

// The person's provider as one inline table, or nothing with why it is not used in `why`.
std::optional<std::string> providerTable(const std::string& id, const toml::table& provider, std::string& why) {
    const std::string named = "the model provider \"" + id + "\"" + std::string(place) + ": ";
    std::string table = "{";
    for (const auto& [key, node] : provider) {
        const std::string_view name = key.str();
        const std::string shown = isPlainName(name) ? std::string(name) : std::string("one");
        if (holdsSecret(name)) {
            why = named + "its " + shown +
                  " setting keeps a secret in the file, which Tarvik would have to pass where other programs can "
                  "read it.";
            return std::nullopt;
        }
        const auto found = passedKeys().find(name);
        if (found == passedKeys().end()) {
            why = named + "Tarvik does not pass on its " + shown + " setting.";
            return std::nullopt;
        }
        const std::optional<std::string> value = written(found->second, node);
        if (!value) {
            why = named + "its " + shown + " setting is not one Tarvik can pass on.";
            return std::nullopt;
        }
        table += (table.size() > 1 ? "," : "") + std::string(name) + "=" + *value;
    }
    return table + "}";
}

void addSetting(CodexServiceSettings& settings, std::string setting) {
    settings.arguments.emplace_back("--config");
    settings.arguments.push_back(std::move(setting));
}

void addUnused(CodexServiceSettings& settings, const std::string& what) {
    const std::string sentence = std::string(lead) + what;
    settings.unused = settings.unused ? *settings.unused + " " + sentence : sentence;
}

}  // namespace

std::string tomlString(std::string_view value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

CodexServiceSettings fromText(std::string_view text) {
    CodexServiceSettings settings;
    toml::table document;
    try {
        if (text.size() > largestFile) throw std::length_error("too large");
        document = toml::parse(text);
    } catch (const std::exception&) {
        addUnused(settings, "the service settings" + std::string(place) + ": Tarvik could not read the file.");
        return settings;
    }
    if (const toml::node* base = document.get("openai_base_url")) {
        const std::optional<std::string> address = base->value_exact<std::string>();
        if (address && isWebAddress(*address)) {
            addSetting(settings, "openai_base_url=" + tomlString(*address));
        } else {
            addUnused(settings, "openai_base_url" + std::string(place) + ": it is not a web address.");
        }
    }
    const toml::node* chosen = document.get("model_provider");
    if (!chosen) return settings;
    const std::optional<std::string> id = chosen->value_exact<std::string>();
    if (!id || !isPlainName(*id)) {
        addUnused(settings, "the model provider" + std::string(place) + ": its name is not a plain name.");
        return settings;
    }
    // The tool's own provider is the one it uses anyway.
    if (*id == "openai") return settings;
    const toml::table* providers = document.get_as<toml::table>("model_providers");
    const toml::node* entry = providers ? providers->get(*id) : nullptr;
    if (entry && !entry->is_table()) {
        addUnused(settings, "the model provider \"" + *id + "\"" + std::string(place) + ": it is not a table.");
        return settings;
    }
    if (entry) {
        std::string why;
        const std::optional<std::string> table = providerTable(*id, *entry->as_table(), why);
        if (!table) {
            addUnused(settings, why);
            return settings;
        }
        addSetting(settings, "model_providers." + *id + "=" + *table);
    }
    addSetting(settings, "model_provider=" + tomlString(*id));
    return settings;
}

CodexServiceSettings read(const std::filesystem::path& personCodexHome) {
    const std::filesystem::path file = personCodexHome / "config.toml";
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    std::string text;
    text.resize(largestFile + 1);
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(stream.gcount()));
    return fromText(text);
}

}  // namespace tarvik::CodexServiceSettingsReader
