#include "backends/anthropic_answer_check.hpp"

#include <gtest/gtest.h>

#include "backends/anthropic_response_schema.hpp"
#include "brain/brain_response_schema.hpp"

namespace tarvik {
namespace {

namespace Check = AnthropicAnswerCheck;
using Check::Violation;

std::vector<std::string> texts(const std::vector<Violation>& violations) {
    std::vector<std::string> list;
    for (const Violation& violation : violations) list.push_back(violation.text);
    return list;
}

std::vector<std::string> check(const Json& value, const Json& schema) {
    return texts(Check::violations(value, schema, schema));
}

TEST(AnthropicAnswerCheckTest, RulesOfOneNode) {
    struct Case {
        const char* name;
        Json schema;
        Json value;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"empty enum rejects everything", {{"enum", Json::array()}}, 1, {"$: enum"}},
        {"empty type list rejects everything", {{"type", Json::array()}}, 1, {"$: type"}},
        {"type of another form is ignored", {{"type", 7}}, "x", {}},
        {"anyOf without alternatives", {{"anyOf", Json::array()}}, 1, {"$: anyOf"}},
        {"enum compares numbers by value", {{"enum", {1, "x"}}}, 1.0, {}},
        {"a failed type stops the node", {{"type", "string"}, {"minLength", 5}}, 3, {"$: type"}},
        {"a failed enum stops the node", {{"enum", {"abcdef"}}, {"maxLength", 2}}, "x", {"$: enum"}},
        {"limits are inclusive",
         {{"type", "array"}, {"minItems", 2}, {"maxItems", 2}, {"items", {{"type", "number"}, {"minimum", 1}, {"maximum", 2}}}},
         {1, 2},
         {}},
        {"limits broken",
         {{"type", "array"}, {"maxItems", 1}, {"items", {{"type", "number"}, {"minimum", 1}, {"maximum", 2}}}},
         {0, 3},
         {"$: maxItems (limit 1, got 2)", "$[0]: minimum", "$[1]: maximum"}},
        {"too few items", {{"minItems", 3}}, {1}, {"$: minItems (limit 3, got 1)"}},
        {"a boolean is no number", {{"type", "number"}}, true, {"$: type"}},
        {"7.5 is no integer", {{"type", "integer"}}, 7.5, {"$: type"}},
        {"a flag emoji counts two scalars", {{"maxLength", 1}}, "\U0001F1E9\U0001F1EA", {"$: maxLength (limit 1, got 2)"}},
        {"a combining mark counts", {{"minLength", 3}}, "e\u0301", {"$: minLength (limit 3, got 2)"}},
        {"missing, then extra, then the members' own",
         {{"type", "object"},
          {"additionalProperties", false},
          {"required", {"z", "a", "b"}},
          {"properties", {{"b", {{"type", "string"}}}, {"c", {{"type", "string"}}}}}},
         {{"y", 1}, {"x", 2}, {"c", 3}},
         {"$: missing z", "$: missing a", "$: missing b", "$: extra x", "$: extra y", "$.c: type"}},
        {"an unresolved reference is ignored",
         {{"$ref", "#/definitions/missing"}, {"type", "string"}},
         1,
         {"$: type"}},
        {"a reference not into definitions is ignored", {{"$ref", "#/other/x"}, {"type", "string"}}, "x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.value, c.schema), c.expected) << c.name;
}

TEST(AnthropicAnswerCheckTest, AnyOfTakesTheClosestTypedAlternative) {
    const Json schema = {{"anyOf",
                          {{{"type", "object"}, {"required", {"a", "b"}}},
                           {{"type", "object"}, {"required", {"a"}}},
                           {{"type", "string"}},
                           {{"type", "object"}, {"required", {"c"}}}}}};
    EXPECT_EQ(check(Json::object(), schema), (std::vector<std::string>{"$: missing a"}));
    EXPECT_EQ(check(5, schema), (std::vector<std::string>{"$: anyOf"}));
    EXPECT_TRUE(check("x", schema).empty());
    // A satisfied anyOf goes on with the node's other rules.
    const Json withType = {{"anyOf", {{{"type", "string"}}}}, {"maxLength", 1}};
    EXPECT_EQ(check("xy", withType), (std::vector<std::string>{"$: maxLength (limit 1, got 2)"}));
}

TEST(AnthropicAnswerCheckTest, MainAnswerProblemsNameTheirPathAndField) {
    const Json schema = parseJson(BrainResponseSchema::data());
    Json answer = AnthropicResponseSchema::neutralDefaults();
    answer.erase("mood");
    answer["memoryLookup"] = std::string(250, 'a');
    const std::vector<Violation> found = Check::violations(answer, schema, schema);
    EXPECT_EQ(found, (std::vector<Violation>{{"mood", "$: missing mood"},
                                             {"memoryLookup", "$.memoryLookup: maxLength (limit 200, got 250)"}}));
    EXPECT_EQ(Check::violations(Json::array(), schema, schema), (std::vector<Violation>{{std::nullopt, "$: type"}}));
}

TEST(AnthropicAnswerCheckTest, ProjectedFillsNeutralValuesOfFieldsNotOwned) {
    const Json schema = parseJson(BrainResponseSchema::data());
    const Json answer = {{"reply", 7}, {"threadChanges", {{{"unknownMember", 1}}}}, {"extra", true}};
    const Json result = Check::projected(answer, schema, {"threadChanges"});
    EXPECT_EQ(result["reply"], "");
    EXPECT_EQ(result["mood"], nullptr);
    EXPECT_EQ(result["account"], nullptr);
    EXPECT_FALSE(result.contains("extra"));
    EXPECT_EQ(result["threadChanges"], Json::array({Json::object()}));
    // A field without a neutral value stays as the model wrote it.
    const Json chatSchema = parseJson(BrainResponseSchema::chatData());
    EXPECT_EQ(Check::projected(Json{{"todoChanges", 3}}, chatSchema, {})["todoChanges"], 3);
}

TEST(AnthropicAnswerCheckTest, FieldsToCorrectAreOwnedDistinctAndSorted) {
    const std::vector<Violation> found = {{"threadChanges", "a"}, {std::nullopt, "b"}, {"reply", "c"},
                                          {"detectedThreads", "d"}, {"threadChanges", "e"}};
    EXPECT_EQ(Check::fieldsToCorrect(found, {"threadChanges", "detectedThreads"}),
              (std::vector<std::string>{"detectedThreads", "threadChanges"}));
    EXPECT_TRUE(Check::fieldsToCorrect({{std::nullopt, "$: type"}}, {"reply"}).empty());
}

TEST(AnthropicAnswerCheckTest, AbsenceSpellingsBecomeNull) {
    const Json answer = {{"memoryLookup", "<null>"},
                         {"memoryUpserts",
                          {{{"id", ""}, {"sourceMessageID", "null"}, {"sourceObservationID", "x"}, {"text", ""}}, 3}}};
    const Json result = Check::absenceSpellingsAsNull(answer);
    EXPECT_EQ(result["memoryLookup"], nullptr);
    EXPECT_EQ(result["memoryUpserts"][0]["id"], nullptr);
    EXPECT_EQ(result["memoryUpserts"][0]["sourceMessageID"], nullptr);
    EXPECT_EQ(result["memoryUpserts"][0]["sourceObservationID"], "x");
    EXPECT_EQ(result["memoryUpserts"][0]["text"], "");
    EXPECT_EQ(result["memoryUpserts"][1], 3);
    EXPECT_EQ(Check::absenceSpellingsAsNull(Json{{"memoryLookup", "none"}})["memoryLookup"], "none");
    EXPECT_FALSE(Check::absenceSpellingsAsNull(Json::object()).contains("memoryLookup"));
}

}  // namespace
}  // namespace tarvik
