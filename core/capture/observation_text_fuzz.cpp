// Arbitrary bytes and limits through the newest-lines trim, checked against the rule written out
// over a list of characters: the trim walks back from the end, and must answer the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "capture/observation_text.hpp"
#include "foundation/text.hpp"

namespace {

std::string byTheRule(std::string_view text, int64_t limit) {
    using namespace tarvik;
    if (limit <= 0) return {};
    const std::vector<std::string> characters = text::graphemes(text);
    if (static_cast<int64_t>(characters.size()) <= limit) return std::string(text);
    const auto tailStart = characters.size() - static_cast<size_t>(limit);
    size_t from = tailStart;
    if (characters[tailStart - 1] != "\n") {
        for (size_t i = tailStart; i < characters.size(); ++i) {
            if (characters[i] == "\n") {
                from = i + 1;
                break;
            }
        }
    }
    std::string out;
    for (size_t i = from; i < characters.size(); ++i) out += characters[i];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int64_t limit = static_cast<int64_t>(data[0]) - 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (tarvik::ObservationText::keepingNewest(text, limit) != byTheRule(text, limit)) std::abort();
    return 0;
}
