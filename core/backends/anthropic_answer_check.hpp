#pragma once

// Checks a model answer against its response schema and names each problem by its JSON path,
// so that the transport can send the problems back and ask again for only the top-level fields
// that are wrong; and the answer-shaping steps around the check. Pure functions of their
// arguments; safe from any thread. Work is linear in the size of the answer times the nesting
// of "anyOf" in the schema.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik::AnthropicAnswerCheck {

struct Violation {
    // The top-level answer member the problem lies under; absent for the answer as a whole.
    std::optional<std::string> field;
    // The JSON path ("$.decisionAudits[2].rationale"), ": ", and the rule ("maxLength (limit 200,
    // got 250)").
    std::string text;

    bool operator==(const Violation&) const = default;
};

// The texts a model writes for "nothing" where JSON null belongs: "", "null" and "<null>".
const std::set<std::string, std::less<>>& absenceSpellings();

// Every problem of the value against the schema node, in the order found; `root` holds the
// "definitions" that "$ref" points into. The transport starts at path "$" with no field.
std::vector<Violation> violations(const Json& value, const Json& schema, const Json& root, std::string_view path = "$",
                                  const std::optional<std::string>& field = std::nullopt);

// The answer without members the schema does not describe, and with every top-level field that
// has a neutral value and is not among `ownedFields` set to it (replacing what the model wrote).
Json projected(const Json& answer, const Json& schema, const std::vector<std::string>& ownedFields);

// The distinct fields of the violations that are among `ownedFields`, ascending.
std::vector<std::string> fieldsToCorrect(const std::vector<Violation>& violations,
                                         const std::vector<std::string>& ownedFields);

// A chat answer with its "memoryLookup", and the "id", "sourceMessageID" and
// "sourceObservationID" of each memory upsert, turned to null where they hold an absence
// spelling. Nothing is added.
Json absenceSpellingsAsNull(Json answer);

}  // namespace tarvik::AnthropicAnswerCheck
