#pragma once

// Rewrites of a response schema for the Anthropic Messages transport: cutting it down to some
// top-level fields, and keeping it inside the subset of JSON Schema that strict output accepts.
// With them the JSON type test and the neutral value of each main-answer field, which the answer
// check uses. Pure functions; safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik::AnthropicResponseSchema {

// The neutral value of each of the fourteen top-level fields of the main answer ("reply" "",
// "mood" null, the lists empty, "clearHistory", "memoryLookup" and "account" null).
Json neutralDefaults();

// The schema cut to `fields` (in that order; "required" sorted ascending) with only the
// definitions those fields use, directly or through other definitions. With `accountRequired`,
// a chosen "account" can no longer be null. Throws CodexBrainError::invalidResponse for a field
// the schema lacks or a reference to a missing definition.
Json projection(const Json& schema, const std::vector<std::string>& fields, bool accountRequired);

// The value without the keywords strict output refuses ("$schema", the length, item-count and
// range limits, "multipleOf", "minItems" above 1), and with each typed enumeration ("type" a
// list and "enum") turned into one alternative per type.
Json strictSubset(const Json& value);

// Whether the value has the JSON Schema type; a boolean is never a number.
bool matches(const Json& value, std::string_view type);

// The name after "#/definitions/", or nothing for any other value.
std::optional<std::string> definitionName(const Json& value);

// The first keyword of the schema that neither the answer check nor the rewrites above know
// (such as "pattern" or "oneOf"), so a schema relying on one is refused instead of being checked
// as if the keyword were not there; nothing when every keyword is known.
std::optional<std::string> unsupportedKeyword(const Json& schema);

}  // namespace tarvik::AnthropicResponseSchema
