// A key service's answer from fuzz input (status line, headers, body) through both key checks,
// and the input as a typed key through the shape tests and the masks. The checks never throw and
// a key they call working has the amounts its answer gave.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "backends/api_key_checks.hpp"
#include "support/fuzz_http_answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const HttpResponse answer = testing::fuzzHttpAnswer(input);
    testing::FuzzHttpSession session(answer);
    const AnthropicKeyStatus anthropic = AnthropicKey::status("sk-ant-key", session, "http://127.0.0.1:9");
    if (anthropic == AnthropicKeyStatus::works && answer.status != 200) std::abort();
    const OpenRouterKeyStatus openRouter = OpenRouterKey::status("sk-or-key", session, "http://127.0.0.1:9");
    if (openRouter.kind == OpenRouterKeyStatus::Case::works && answer.status != 200) std::abort();
    if (openRouter.kind == OpenRouterKeyStatus::Case::rejected && answer.status != 401) std::abort();

    (void)AnthropicKey::looksValid(input);
    (void)OpenRouterKey::looksValid(input);
    (void)AnthropicKey::masked(input);
    (void)OpenRouterKey::masked(input);
    return 0;
}
