// A model service's answer from fuzz input through one of the back ends' readers, named by the
// first byte: "o" OpenRouter's envelope, "a" Anthropic's messages and tool use, anything else
// Anthropic's protocol at OpenRouter; the rest is the answer (status line, headers, body), with
// its error bodies and Retry-After. They may refuse, never crash or wait.
//
// One reader a run: each Anthropic call first makes its requests from the chat schema (parsing,
// checking and cutting it, then writing four request bodies), work that does not depend on the
// answer and that took most of every run when each answer went through all three.
#include <cstddef>
#include <cstdint>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_process_controller.hpp"
#include "backends/openrouter_transport.hpp"
#include "brain/brain_response_schema.hpp"
#include "foundation/retry_after.hpp"
#include "support/fuzz_http_answer.hpp"

namespace {

template <class Run>
void refusedOrAnswered(Run&& run) {
    try {
        run();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    if (size == 0) return 0;
    const char reader = static_cast<char>(data[0]);
    const HttpResponse answer = testing::fuzzHttpAnswer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    (void)RetryAfter::interval(answer, Date{1'800'000'000});
    const auto session = std::make_shared<testing::FuzzHttpSession>(answer);
    const auto controller = std::make_shared<CodexProcessController>();
    const Uuid requestID = Uuid::random();
    controller->begin(requestID);

    if (reader == 'o') {
        refusedOrAnswered([&] {
            OpenRouterTransport::runForDocument({.key = "sk-or-v1-key",
                                                 .origin = "http://127.0.0.1:9",
                                                 .session = session,
                                                 .prompt = "the prompt",
                                                 .schema = R"({"type":"object","properties":{"ok":{"type":"boolean"}}})",
                                                 .kind = CodexCallKind::modelCheck,
                                                 .reasoningEffort = "low",
                                                 .usageObserver = {},
                                                 .processController = controller,
                                                 .requestID = requestID});
        });
    } else {
        refusedOrAnswered([&] {
            AnthropicTransport::runForDocument(
                {.endpoint = reader == 'a' ? AnthropicTransport::Endpoint::anthropic("sk-ant-key", "http://127.0.0.1:9")
                                           : AnthropicTransport::Endpoint::openRouter("sk-or-key", "http://127.0.0.1:9"),
                 .session = session,
                 .prompt = "the prompt",
                 .schema = BrainResponseSchema::forPurpose(BrainPurpose::chat),
                 .purpose = BrainPurpose::chat,
                 .usageObserver = {},
                 .processController = controller,
                 .requestID = requestID});
        });
    }
    controller->finish(requestID);
    return 0;
}
