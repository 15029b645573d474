// A model service's answer from fuzz input (status line, headers, body) through both back ends'
// readers: OpenRouter's envelope, Anthropic's messages and tool use, either one's error bodies and
// Retry-After. They may refuse, never crash or wait.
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
    const HttpResponse answer = testing::fuzzHttpAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)RetryAfter::interval(answer, Date{1'800'000'000});
    const auto session = std::make_shared<testing::FuzzHttpSession>(answer);
    const auto controller = std::make_shared<CodexProcessController>();
    const Uuid requestID = Uuid::random();
    controller->begin(requestID);

    refusedOrAnswered([&] {
        OpenRouterTransport::runForDocument({.key = "sk-or-v1-key",
                                             .origin = "http://127.0.0.1:9",
                                             .session = session,
                                             .prompt = "the prompt",
                                             .schema = R"({"type":"object","properties":{"ok":{"type":"boolean"}}})",
                                             .kind = CodexCallKind::modelCheck,
                                             .reasoningEffort = "low",
                                             .processController = controller,
                                             .requestID = requestID});
    });
    for (const auto& endpoint : {AnthropicTransport::Endpoint::anthropic("sk-ant-key", "http://127.0.0.1:9"),
                                 AnthropicTransport::Endpoint::openRouter("sk-or-key", "http://127.0.0.1:9")}) {
        refusedOrAnswered([&] {
            AnthropicTransport::runForDocument({.endpoint = endpoint,
                                                .session = session,
                                                .prompt = "the prompt",
                                                .schema = BrainResponseSchema::forPurpose(BrainPurpose::chat),
                                                .purpose = BrainPurpose::chat,
                                                .processController = controller,
                                                .requestID = requestID});
        });
    }
    controller->finish(requestID);
    return 0;
}
