#include "backends/anthropic_response_schema.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "brain/brain_response_schema.hpp"

namespace tarvik {
namespace {

namespace Schema = AnthropicResponseSchema;

const Json& mainSchema() {
    static const Json schema = parseJson(BrainResponseSchema::data());
    return schema;
}

TEST(AnthropicResponseSchemaTest, ProjectionKeepsTheChosenFieldsAndOnlyTheDefinitionsTheyUse) {
    const Json empty = Schema::projection(mainSchema(), {}, false);
    EXPECT_EQ(empty, (Json{{"type", "object"},
                           {"additionalProperties", false},
                           {"required", Json::array()},
                           {"properties", Json::object()},
                           {"definitions", Json::object()}}));

    const Json replyAndMood = Schema::projection(mainSchema(), {"reply", "mood"}, false);
    EXPECT_EQ(replyAndMood["required"], (Json{"mood", "reply"}));
    EXPECT_EQ(replyAndMood["properties"]["mood"], mainSchema()["properties"]["mood"]);
    EXPECT_TRUE(replyAndMood["definitions"].empty());

    // The memory upsert's definition and whatever it refers to, each once, nothing more.
    const Json upserts = Schema::projection(mainSchema(), {"memoryUpserts"}, false);
    EXPECT_TRUE(upserts["definitions"].contains("memoryUpsert"));
    const std::string text = dumpJson(upserts);
    for (const auto& [name, definition] : upserts["definitions"].items()) {
        EXPECT_NE(text.find("\"#/definitions/" + name + "\""), std::string::npos) << name << " is not used";
    }
    EXPECT_FALSE(upserts["definitions"].contains("account"));
}

TEST(AnthropicResponseSchemaTest, ARequiredAccountCanNoLongerBeNull) {
    const Json required = Schema::projection(mainSchema(), {"account"}, true);
    EXPECT_EQ(required["properties"]["account"], (Json{{"$ref", "#/definitions/account"}}));
    EXPECT_TRUE(required["definitions"].contains("account"));
    const Json optional = Schema::projection(mainSchema(), {"account"}, false);
    EXPECT_EQ(optional["properties"]["account"], mainSchema()["properties"]["account"]);
    // Nothing about the account is added when it is not chosen.
    EXPECT_FALSE(Schema::projection(mainSchema(), {"reply"}, true)["properties"].contains("account"));
}

TEST(AnthropicResponseSchemaTest, ProjectionRefusesUnknownFieldsAndDanglingReferences) {
    try {
        Schema::projection(mainSchema(), {"reply", "nonsense", "other"}, false);
        ADD_FAILURE();
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("response schema has no nonsense field"));
    }
    const Json dangling = {{"properties", {{"a", {{"$ref", "#/definitions/missing"}}}}}, {"definitions", Json::object()}};
    EXPECT_EQ(
        [&] {
            try {
                Schema::projection(dangling, {"a"}, false);
            } catch (const CodexBrainError& error) {
                return std::string(error.text());
            }
            return std::string();
        }(),
        "response schema has an unknown reference");
}

TEST(AnthropicResponseSchemaTest, StrictSubsetDropsRefusedKeywordsAndSplitsTypedEnumerations) {
    const Json schema = {
        {"$schema", "http://json-schema.org/draft-07/schema#"},
        {"properties",
         {{"a", {{"type", "array"}, {"minItems", 1}, {"maxItems", 3}}},
          {"b", {{"type", "array"}, {"minItems", 2}}},
          {"c", {{"type", "string"}, {"enum", {"x", "y"}}, {"maxLength", 5}}},
          {"mood", {{"type", {"string", "null"}}, {"enum", {"calm", "busy", nullptr}}}},
          {"e", {{"type", {"string", "null"}}, {"enum", Json::array()}}},
          {"n", {{"type", "number"}, {"minimum", 0}, {"maximum", 1}, {"multipleOf", 0.5}}},
          {"inner", {{"$schema", "x"}, {"type", "string"}, {"minLength", 1}}}}}};
    const Json expected = {
        {"properties",
         {{"a", {{"type", "array"}, {"minItems", 1}}},
          {"b", {{"type", "array"}}},
          {"c", {{"type", "string"}, {"enum", {"x", "y"}}}},
          {"mood",
           {{"anyOf",
             {{{"type", "string"}, {"enum", {"calm", "busy"}}}, {{"type", "null"}, {"enum", Json::array({nullptr})}}}}}},
          {"e",
           {{"anyOf", {{{"type", "string"}, {"enum", Json::array()}}, {{"type", "null"}, {"enum", Json::array()}}}}}},
          {"n", {{"type", "number"}}},
          {"inner", {{"type", "string"}}}}}};
    EXPECT_EQ(Schema::strictSubset(schema), expected);
}

TEST(AnthropicResponseSchemaTest, TypeTestAndReferenceNames) {
    struct Case {
        Json value;
        const char* type;
        bool matches;
    };
    const std::vector<Case> cases = {
        {true, "boolean", true}, {true, "number", false}, {true, "integer", false}, {3, "number", true},
        {3, "integer", true},    {3.5, "number", true},   {3.5, "integer", false},  {nullptr, "null", true},
        {nullptr, "object", false}, {Json::object(), "object", true}, {Json::array(), "array", true},
        {"x", "string", true},   {"x", "text", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Schema::matches(c.value, c.type), c.matches) << c.value << " " << c.type;

    EXPECT_EQ(Schema::definitionName("#/definitions/account"), "account");
    EXPECT_EQ(Schema::definitionName("#/definitions/"), "");
    EXPECT_EQ(Schema::definitionName("#/other/account"), std::nullopt);
    EXPECT_EQ(Schema::definitionName(7), std::nullopt);
}

TEST(AnthropicResponseSchemaTest, EveryBrainSchemaUsesOnlyKnownKeywordsAndAnUnknownOneIsNamed) {
    for (const BrainPurpose purpose : allCases<BrainPurpose>()) {
        EXPECT_EQ(Schema::unsupportedKeyword(parseJson(BrainResponseSchema::forPurpose(purpose))), std::nullopt)
            << rawValue(purpose);
    }
    EXPECT_EQ(Schema::unsupportedKeyword(Json{{"properties", {{"a", {{"type", "string"}, {"pattern", "x"}}}}}}),
              "pattern");
    EXPECT_EQ(Schema::unsupportedKeyword(Json{{"items", {{"oneOf", Json::array()}}}}), "oneOf");
}

}  // namespace
}  // namespace tarvik
