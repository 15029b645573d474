#include "backends/anthropic_response_schema.hpp"

#include <algorithm>
#include <set>

#include "backends/codex_brain_error.hpp"

namespace tarvik::AnthropicResponseSchema {

namespace {

constexpr std::string_view definitionPrefix = "#/definitions/";

const std::set<std::string, std::less<>>& unsupportedKeywords() {
    static const std::set<std::string, std::less<>> keywords = {"$schema", "minLength", "maxLength", "maxItems",
                                                                "minimum", "maximum",  "multipleOf"};
    return keywords;
}

const Json& member(const Json& object, std::string_view name) {
    static const Json nothing;
    if (!object.is_object()) return nothing;
    const auto found = object.find(name);
    return found == object.end() ? nothing : *found;
}

void collectDefinitions(const Json& value, const Json& source, Json& collected) {
    if (value.is_array()) {
        for (const Json& element : value) collectDefinitions(element, source, collected);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [name, entry] : value.items()) {
        if (name != "$ref") {
            collectDefinitions(entry, source, collected);
            continue;
        }
        const std::optional<std::string> referenced = definitionName(entry);
        if (!referenced || !source.is_object() || !source.contains(*referenced)) {
            throw CodexBrainError::invalidResponse("response schema has an unknown reference");
        }
        if (collected.contains(*referenced)) continue;
        collected[*referenced] = source[*referenced];
        collectDefinitions(source[*referenced], source, collected);
    }
}

}  // namespace

Json neutralDefaults() {
    return Json{{"reply", ""},
                {"mood", nullptr},
                {"memoryUpserts", Json::array()},
                {"memoryForgetIDs", Json::array()},
                {"threadChanges", Json::array()},
                {"decisionAudits", Json::array()},
                {"preferenceChanges", Json::array()},
                {"backgroundWatchChanges", Json::array()},
                {"backgroundWatchProposals", Json::array()},
                {"detectedThreads", Json::array()},
                {"trackChanges", Json::array()},
                {"clearHistory", nullptr},
                {"memoryLookup", nullptr},
                {"account", nullptr}};
}

Json projection(const Json& schema, const std::vector<std::string>& fields, bool accountRequired) {
    const Json& properties = member(schema, "properties");
    const Json& definitions = member(schema, "definitions");
    Json chosen = Json::object();
    for (const std::string& field : fields) {
        if (!properties.is_object() || !properties.contains(field)) {
            throw CodexBrainError::invalidResponse("response schema has no " + field + " field");
        }
        chosen[field] = properties[field];
    }
    if (accountRequired && chosen.contains("account")) chosen["account"] = Json{{"$ref", "#/definitions/account"}};
    Json collected = Json::object();
    collectDefinitions(chosen, definitions, collected);
    std::vector<std::string> required = fields;
    std::sort(required.begin(), required.end());
    required.erase(std::unique(required.begin(), required.end()), required.end());
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"required", required},
                {"properties", std::move(chosen)},
                {"definitions", std::move(collected)}};
}

Json strictSubset(const Json& value) {
    if (value.is_array()) {
        Json rewritten = Json::array();
        for (const Json& element : value) rewritten.push_back(strictSubset(element));
        return rewritten;
    }
    if (!value.is_object()) return value;
    Json rewritten = Json::object();
    for (const auto& [name, entry] : value.items()) {
        if (unsupportedKeywords().contains(name)) continue;
        if (name == "minItems" && entry.is_number_integer() && entry.get<int64_t>() > 1) continue;
        if (name == "minItems" && entry.is_number_unsigned() && entry.get<uint64_t>() > 1) continue;
        rewritten[name] = strictSubset(entry);
    }
    const auto type = rewritten.find("type");
    const auto enumeration = rewritten.find("enum");
    if (type != rewritten.end() && type->is_array() && enumeration != rewritten.end() && enumeration->is_array() &&
        std::all_of(type->begin(), type->end(), [](const Json& name) { return name.is_string(); })) {
        const Json types = *type;
        const Json values = *enumeration;
        Json alternatives = Json::array();
        for (const Json& name : types) {
            Json matching = Json::array();
            for (const Json& element : values) {
                if (matches(element, name.get<std::string>())) matching.push_back(element);
            }
            alternatives.push_back(Json{{"type", name}, {"enum", std::move(matching)}});
        }
        rewritten.erase("type");
        rewritten.erase("enum");
        rewritten["anyOf"] = std::move(alternatives);
    }
    return rewritten;
}

bool matches(const Json& value, std::string_view type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "null") return value.is_null();
    if (type == "boolean") return value.is_boolean();
    if (type == "number") return value.is_number();
    if (type == "integer") return value.is_number_integer();
    return false;
}

std::optional<std::string> definitionName(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (!text.starts_with(definitionPrefix)) return std::nullopt;
    return text.substr(definitionPrefix.size());
}

std::optional<std::string> unsupportedKeyword(const Json& schema) {
    static const std::set<std::string, std::less<>> known = {
        "$schema",  "$ref",      "definitions", "type",      "properties", "required",  "additionalProperties",
        "items",    "enum",      "anyOf",       "minItems",  "maxItems",   "minLength", "maxLength",
        "minimum",  "maximum",   "multipleOf",  "title",     "description"};
    if (!schema.is_object()) return std::nullopt;
    for (const auto& [name, entry] : schema.items()) {
        if (!known.contains(name)) return name;
        std::optional<std::string> inner;
        if (name == "properties" || name == "definitions") {
            if (!entry.is_object()) continue;
            for (const auto& [property, node] : entry.items()) {
                if ((inner = unsupportedKeyword(node))) return inner;
            }
        } else if (name == "anyOf" && entry.is_array()) {
            for (const Json& node : entry) {
                if ((inner = unsupportedKeyword(node))) return inner;
            }
        } else if (name == "items" || name == "additionalProperties") {
            if ((inner = unsupportedKeyword(entry))) return inner;
        }
    }
    return std::nullopt;
}

}  // namespace tarvik::AnthropicResponseSchema
