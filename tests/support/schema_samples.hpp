#pragma once

// Answers built from a response schema, for tests and benchmarks that need an answer the schema
// accepts without writing one by hand.

#include <algorithm>
#include <string>

#include "foundation/json.hpp"

namespace tarvik::testing {

struct SampleShape {
    // Characters of every text (within the schema's limits).
    size_t textLength = 1;
    // Elements of every list (within the schema's limits; at least its minimum).
    size_t listLength = 0;
    // Nullable values are null rather than filled in.
    bool nulls = true;
};

// A value of the schema node: every required member, enumerations their first value.
inline Json sampleAnswer(const Json& node, const Json& root, const SampleShape& shape) {
    if (node.contains("$ref")) {
        const std::string name = node["$ref"].get<std::string>().substr(std::string("#/definitions/").size());
        return sampleAnswer(root["definitions"][name], root, shape);
    }
    if (node.contains("anyOf")) {
        for (const Json& alternative : node["anyOf"]) {
            if (shape.nulls && alternative.value("type", Json()) == "null") return nullptr;
        }
        for (const Json& alternative : node["anyOf"]) {
            if (alternative.value("type", Json()) != "null") return sampleAnswer(alternative, root, shape);
        }
        return nullptr;
    }
    if (node.contains("enum")) {
        for (const Json& value : node["enum"]) {
            if (shape.nulls && value.is_null()) return nullptr;
        }
        return node["enum"][0];
    }
    Json type = node.value("type", Json());
    if (type.is_array()) {
        const bool nullable = std::find(type.begin(), type.end(), "null") != type.end();
        if (nullable && shape.nulls) return nullptr;
        for (const Json& name : type) {
            if (name != "null") {
                type = name;
                break;
            }
        }
    }
    if (type == "object") {
        Json object = Json::object();
        for (const Json& name : node.value("required", Json::array())) {
            object[name.get<std::string>()] = sampleAnswer(node["properties"][name.get<std::string>()], root, shape);
        }
        return object;
    }
    if (type == "array") {
        size_t count = std::max<size_t>(shape.listLength, node.value("minItems", 0));
        count = std::min<size_t>(count, node.value("maxItems", count));
        Json list = Json::array();
        for (size_t i = 0; i < count; ++i) list.push_back(sampleAnswer(node["items"], root, shape));
        return list;
    }
    if (type == "string") {
        const size_t length = std::clamp<size_t>(shape.textLength, node.value("minLength", 0),
                                                 node.value("maxLength", shape.textLength));
        return std::string(length, 'x');
    }
    if (type == "integer" || type == "number") return node.value("minimum", 0);
    if (type == "boolean") return false;
    return nullptr;
}

inline Json sampleAnswer(const Json& schema, const SampleShape& shape = {}) {
    return sampleAnswer(schema, schema, shape);
}

}  // namespace tarvik::testing
