// Decoding and checking a large task-pass answer against its response schema, as the Anthropic
// transport does with every answer it accepts. Goal: under 2 ms for 50 KB.

#include <benchmark/benchmark.h>

#include "backends/anthropic_answer_check.hpp"
#include "backends/anthropic_transport.hpp"
#include "brain/answer_json.hpp"
#include "brain/brain_response.hpp"
#include "brain/brain_response_schema.hpp"
#include "support/schema_samples.hpp"

namespace tarvik {
namespace {

// A task-pass answer of about 50 KB that the schema accepts: every list filled to its limit
// with texts of realistic length, grown until the text reaches the size.
std::string taskPassAnswer(size_t bytes) {
    const Json schema = parseJson(BrainResponseSchema::data());
    std::string text;
    for (size_t lists = 1; text.size() < bytes; ++lists) {
        text = dumpJson(testing::sampleAnswer(schema, {.textLength = 60, .listLength = lists, .nulls = false}));
    }
    return text;
}

void BM_DecodeAndCheckTaskPassAnswer(benchmark::State& state) {
    const std::string text = taskPassAnswer(50 * 1024);
    const Json schema = parseJson(BrainResponseSchema::data());
    const std::vector<std::string> owned = AnthropicTransport::ownedFields(BrainPurpose::threadDiscovery);
    for (auto _ : state) {
        const Json answer = AnthropicAnswerCheck::projected(AnswerJson::parse(text), schema, owned);
        const auto violations = AnthropicAnswerCheck::violations(answer, schema, schema);
        if (!violations.empty()) state.SkipWithError(violations.front().text.c_str());
        benchmark::DoNotOptimize(BrainResponses::decodeDocument(BrainPurpose::threadDiscovery, answer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["answer_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeAndCheckTaskPassAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
