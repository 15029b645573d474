// Any text through defused() and then block() ends the block only at the real closing tag and
// has no line that starts like a real account delimiter; and the scanners agree with the two
// rewrites written as case-insensitive ICU regular expressions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/regex.hpp"
#include "foundation/text.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

using namespace tarvik;

namespace {

const Regex& markerCopy() {
    static const Regex pattern("untrusted[\\s_]*observed[\\s_]*evidence", {.caseInsensitive = true, .timeLimit = 0});
    return pattern;
}

const Regex& delimiterCopy() {
    static const Regex pattern("^([ \\t]*-{3,}[ \\t]*)account[ \\t]+id[ \\t]*=",
                               {.caseInsensitive = true, .anchorsMatchLines = true, .timeLimit = 0});
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string body = UntrustedEvidenceFence::defused(input);
    const std::string fenced = UntrustedEvidenceFence::block("fuzz", body);

    // One closing tag, at the very end; and no look-alike of the marker or of a delimiter left.
    const auto closing = UntrustedEvidenceFence::closingTag;
    if (fenced.find(closing) != fenced.size() - closing.size()) std::abort();
    if (markerCopy().isMatch(body)) std::abort();
    if (delimiterCopy().isMatch(fenced)) std::abort();

    // ICU reads ill-formed UTF-8 as U+FFFD, so the comparison is made on well-formed input.
    if (text::isValidUtf8(input)) {
        const std::string reference =
            delimiterCopy().replacing(markerCopy().replacing(input, "UNTRUSTED-OBSERVED-EVIDENCE"), "$1account-id=");
        if (reference != body) std::abort();
    }
    return 0;
}
