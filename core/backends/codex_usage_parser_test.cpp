#include "backends/codex_usage_parser.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CodexUsageParser, ReadsTurnCompletedEvents) {
    struct Case {
        std::string name;
        std::string stream;
        std::optional<CodexTokenUsage> usage;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"other events only", "{\"type\":\"thread.started\"}\n{\"type\":\"turn.started\"}\n", std::nullopt},
        {"two turns summed",
         R"({"type":"turn.completed","usage":{"input_tokens":10,"cached_input_tokens":4,"output_tokens":3,"reasoning_output_tokens":2}})"
         "\n"
         R"({"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":1}})"
         "\n",
         CodexTokenUsage{11, 4, 4, 2}},
        {"turn without usage", "{\"type\":\"turn.completed\"}\n", std::nullopt},
        {"empty usage counts as zeros", "{\"type\":\"turn.completed\",\"usage\":{}}\n", CodexTokenUsage::zero()},
        {"junk between and no final line feed",
         "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":5}}\nnot json at all\n"
         "{\"type\":\"turn.completed\",\"usage\":{\"output_tokens\":7}}",
         CodexTokenUsage{.inputTokens = 5, .outputTokens = 7}},
        {"a count of the wrong type skips the line",
         "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":\"5\",\"output_tokens\":9}}\n", std::nullopt},
        {"type of the wrong type", "{\"type\":7,\"usage\":{\"input_tokens\":5}}\n", std::nullopt},
        {"a similar type is not the event", "{\"type\":\"turn.completed.x\",\"usage\":{\"input_tokens\":5}}\n",
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexUsageParser::usage(c.stream), c.usage) << c.name;
}

}  // namespace
}  // namespace tarvik
