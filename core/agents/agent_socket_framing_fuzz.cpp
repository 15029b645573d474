// Bytes from fuzz input arriving at the agent socket in pieces, as an agent (or anything else able
// to connect) might send them: every line comes out once, whole and in order, however the bytes
// were cut, and an unfinished line past the limit is refused and nothing after it is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agents/agent_socket_framing.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tarvik::AgentSocketFraming;
    if (size == 0) return 0;
    // The first byte sets where the input is cut and how long a line may be.
    const size_t piece = data[0] % 64 + 1;
    const size_t limit = data[0] / 4 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    AgentSocketFraming framing(limit);
    std::string taken;
    bool refused = false;
    for (size_t start = 0; start < input.size() && !refused; start += piece) {
        framing.append(input.substr(start, piece));
        for (;;) {
            const AgentSocketFraming::Taken next = framing.take();
            if (next.kind == AgentSocketFraming::Taken::Kind::waiting) break;
            if (next.kind == AgentSocketFraming::Taken::Kind::tooLong) {
                refused = true;
                break;
            }
            check(next.line.find('\n') == std::string::npos);
            taken += next.line;
            taken += '\n';
        }
    }
    // What came out is the input's start, cut at a line feed.
    check(input.substr(0, taken.size()) == taken);
    const std::string_view rest = input.substr(taken.size());
    if (refused) {
        // Refused only once the unfinished line had grown past the limit.
        check(rest.find('\n') == std::string_view::npos || rest.find('\n') > limit);
    } else {
        check(rest.find('\n') == std::string_view::npos);
    }
    return 0;
}
