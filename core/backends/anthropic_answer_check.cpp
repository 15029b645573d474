#include "backends/anthropic_answer_check.hpp"

#include <algorithm>

#include "backends/anthropic_response_schema.hpp"
#include "foundation/text.hpp"

namespace tarvik::AnthropicAnswerCheck {

namespace {

using AnthropicResponseSchema::definitionName;
using AnthropicResponseSchema::matches;

const Json* member(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

const Json* referenced(const Json& node, const Json& root) {
    const Json* reference = member(node, "$ref");
    if (!reference) return nullptr;
    const std::optional<std::string> name = definitionName(*reference);
    if (!name) return nullptr;
    const Json* definitions = member(root, "definitions");
    if (!definitions) return nullptr;
    const Json* definition = member(*definitions, *name);
    return definition && definition->is_object() ? definition : nullptr;
}

std::vector<std::string> typeNames(const Json& type) {
    if (type.is_string()) return {type.get<std::string>()};
    std::vector<std::string> names;
    if (type.is_array()) {
        for (const Json& name : type) {
            if (name.is_string()) names.push_back(name.get<std::string>());
        }
    }
    return names;
}

bool declaresType(const Json& value, const Json& node, const Json& root) {
    const Json& resolved = referenced(node, root) ? *referenced(node, root) : node;
    const Json* type = member(resolved, "type");
    if (!type || !(type->is_string() || type->is_array())) return false;
    const std::vector<std::string> names = typeNames(*type);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return matches(value, name); });
}

std::optional<int64_t> integerMember(const Json& node, std::string_view name) {
    const Json* entry = member(node, name);
    if (!entry || !entry->is_number_integer()) return std::nullopt;
    return entry->get<int64_t>();
}

std::string limitRule(std::string_view rule, int64_t limit, size_t got) {
    return std::string(rule) + " (limit " + std::to_string(limit) + ", got " + std::to_string(got) + ")";
}

class Checker {
public:
    Checker(const Json& root) : root_(root) {}

    std::vector<Violation> check(const Json& value, const Json& node, const std::string& path,
                                 const std::optional<std::string>& field) const {
        if (const Json* target = referenced(node, root_)) return check(value, *target, path, field);
        std::vector<Violation> found;
        const auto report = [&](std::string rule, const std::optional<std::string>& at) {
            found.push_back({at, path + ": " + rule});
        };

        if (const Json* alternatives = member(node, "anyOf"); alternatives && isSchemaList(*alternatives)) {
            std::vector<std::vector<Violation>> results;
            bool satisfied = false;
            for (const Json& alternative : *alternatives) {
                results.push_back(check(value, alternative, path, field));
                if (results.back().empty()) satisfied = true;
            }
            if (!satisfied) {
                const std::vector<Violation>* best = nullptr;
                for (size_t i = 0; i < results.size(); ++i) {
                    if (!declaresType(value, (*alternatives)[i], root_)) continue;
                    if (!best || results[i].size() < best->size()) best = &results[i];
                }
                if (!best) {
                    report("anyOf", field);
                    return found;
                }
                return *best;
            }
        }

        if (const Json* type = member(node, "type"); type && (type->is_string() || isTextList(*type))) {
            const std::vector<std::string> names = typeNames(*type);
            if (std::none_of(names.begin(), names.end(), [&](const std::string& name) { return matches(value, name); })) {
                report("type", field);
                return found;
            }
        }

        if (const Json* enumeration = member(node, "enum"); enumeration && enumeration->is_array()) {
            if (std::find(enumeration->begin(), enumeration->end(), value) == enumeration->end()) {
                report("enum", field);
                return found;
            }
        }

        if (value.is_object()) {
            checkObject(value, node, path, field, found);
        } else if (value.is_array()) {
            if (const auto limit = integerMember(node, "minItems"); limit && static_cast<int64_t>(value.size()) < *limit) {
                report(limitRule("minItems", *limit, value.size()), field);
            }
            if (const auto limit = integerMember(node, "maxItems"); limit && static_cast<int64_t>(value.size()) > *limit) {
                report(limitRule("maxItems", *limit, value.size()), field);
            }
            if (const Json* items = member(node, "items"); items && items->is_object()) {
                for (size_t i = 0; i < value.size(); ++i) {
                    append(found, check(value[i], *items, path + "[" + std::to_string(i) + "]", field));
                }
            }
        } else if (value.is_string()) {
            const size_t length = text::scalarCount(value.get_ref<const std::string&>());
            if (const auto limit = integerMember(node, "minLength"); limit && static_cast<int64_t>(length) < *limit) {
                report(limitRule("minLength", *limit, length), field);
            }
            if (const auto limit = integerMember(node, "maxLength"); limit && static_cast<int64_t>(length) > *limit) {
                report(limitRule("maxLength", *limit, length), field);
            }
        } else if (value.is_number()) {
            const double number = value.get<double>();
            if (const Json* minimum = member(node, "minimum"); minimum && minimum->is_number() &&
                                                               number < minimum->get<double>()) {
                report("minimum", field);
            }
            if (const Json* maximum = member(node, "maximum"); maximum && maximum->is_number() &&
                                                               number > maximum->get<double>()) {
                report("maximum", field);
            }
        }
        return found;
    }

private:
    static bool isSchemaList(const Json& list) {
        return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_object(); });
    }
    static bool isTextList(const Json& list) {
        return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_string(); });
    }
    static void append(std::vector<Violation>& to, std::vector<Violation> more) {
        to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    void checkObject(const Json& value, const Json& node, const std::string& path,
                     const std::optional<std::string>& field, std::vector<Violation>& found) const {
        static const Json none = Json::object();
        const Json* propertiesMember = member(node, "properties");
        const Json& properties = propertiesMember && propertiesMember->is_object() ? *propertiesMember : none;
        const auto fieldOr = [&](const std::string& name) { return field ? field : std::optional<std::string>(name); };
        if (const Json* required = member(node, "required"); required && isTextList(*required)) {
            for (const Json& name : *required) {
                const std::string& text = name.get_ref<const std::string&>();
                if (!value.contains(text)) found.push_back({fieldOr(text), path + ": missing " + text});
            }
        }
        if (const Json* additional = member(node, "additionalProperties"); additional && additional->is_boolean() &&
                                                                            !additional->get<bool>()) {
            for (const auto& [name, entry] : value.items()) {
                if (!properties.contains(name)) found.push_back({fieldOr(name), path + ": extra " + name});
            }
        }
        for (const auto& [name, entry] : value.items()) {
            const Json* schema = member(properties, name);
            if (!schema || !schema->is_object()) continue;
            append(found, check(entry, *schema, path + "." + name, fieldOr(name)));
        }
    }

    const Json& root_;
};

Json discardingUnknownKeys(const Json& value, const Json& node, const Json& root) {
    if (const Json* target = referenced(node, root)) return discardingUnknownKeys(value, *target, root);
    if (const Json* alternatives = member(node, "anyOf"); alternatives && alternatives->is_array()) {
        if (!value.is_object()) return value;
        for (const Json& alternative : *alternatives) {
            if (!alternative.is_object()) continue;
            const Json* type = member(alternative, "type");
            if (alternative.contains("$ref") || (type && type->is_string() && *type == "object")) {
                return discardingUnknownKeys(value, alternative, root);
            }
        }
        return value;
    }
    if (value.is_object()) {
        const Json* properties = member(node, "properties");
        if (!properties || !properties->is_object()) return value;
        Json cleaned = Json::object();
        for (const auto& [name, entry] : value.items()) {
            const Json* schema = member(*properties, name);
            if (schema && schema->is_object()) cleaned[name] = discardingUnknownKeys(entry, *schema, root);
        }
        return cleaned;
    }
    if (value.is_array()) {
        const Json* items = member(node, "items");
        if (!items || !items->is_object()) return value;
        Json cleaned = Json::array();
        for (const Json& element : value) cleaned.push_back(discardingUnknownKeys(element, *items, root));
        return cleaned;
    }
    return value;
}

}  // namespace

const std::set<std::string, std::less<>>& absenceSpellings() {
    static const std::set<std::string, std::less<>> spellings = {"", "null", "<null>"};
    return spellings;
}

std::vector<Violation> violations(const Json& value, const Json& schema, const Json& root, std::string_view path,
                                  const std::optional<std::string>& field) {
    return Checker(root).check(value, schema, std::string(path), field);
}

Json projected(const Json& answer, const Json& schema, const std::vector<std::string>& ownedFields) {
    Json result = discardingUnknownKeys(answer, schema, schema);
    if (!result.is_object()) result = answer;
    if (!result.is_object()) return result;
    const Json* properties = member(schema, "properties");
    const Json neutralDefaults = AnthropicResponseSchema::neutralDefaults();
    for (const auto& [name, neutral] : neutralDefaults.items()) {
        if (!properties || !properties->contains(name)) continue;
        if (std::find(ownedFields.begin(), ownedFields.end(), name) != ownedFields.end()) continue;
        result[name] = neutral;
    }
    return result;
}

std::vector<std::string> fieldsToCorrect(const std::vector<Violation>& violations,
                                         const std::vector<std::string>& ownedFields) {
    std::set<std::string> fields;
    for (const Violation& violation : violations) {
        if (violation.field &&
            std::find(ownedFields.begin(), ownedFields.end(), *violation.field) != ownedFields.end()) {
            fields.insert(*violation.field);
        }
    }
    return {fields.begin(), fields.end()};
}

Json absenceSpellingsAsNull(Json answer) {
    const auto isAbsence = [](const Json& value) {
        return value.is_string() && absenceSpellings().contains(value.get_ref<const std::string&>());
    };
    if (!answer.is_object()) return answer;
    if (const auto lookup = answer.find("memoryLookup"); lookup != answer.end() && isAbsence(*lookup)) {
        *lookup = nullptr;
    }
    if (const auto upserts = answer.find("memoryUpserts"); upserts != answer.end() && upserts->is_array()) {
        for (Json& element : *upserts) {
            if (!element.is_object()) continue;
            for (const char* name : {"id", "sourceMessageID", "sourceObservationID"}) {
                if (const auto entry = element.find(name); entry != element.end() && isAbsence(*entry)) *entry = nullptr;
            }
        }
    }
    return answer;
}

}  // namespace tarvik::AnthropicAnswerCheck
