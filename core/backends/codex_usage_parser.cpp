#include "backends/codex_usage_parser.hpp"

#include "foundation/text.hpp"

namespace tarvik::CodexUsageParser {

namespace {

// The part of one event line that is read; throws DecodingError for a member of the wrong type.
struct TurnCompleted {
    std::string type;
    std::optional<CodexTokenUsage> usage{};

    static TurnCompleted decode(const JsonReader& reader) {
        reader.expectObject();
        TurnCompleted event{.type = reader.decode<std::string>("type"), .usage = std::nullopt};
        if (reader.has("usage")) {
            const JsonReader usage = reader.at("usage");
            usage.expectObject();
            event.usage = CodexTokenUsage{usage.decodeOr<int64_t>("input_tokens", 0),
                                          usage.decodeOr<int64_t>("cached_input_tokens", 0),
                                          usage.decodeOr<int64_t>("output_tokens", 0),
                                          usage.decodeOr<int64_t>("reasoning_output_tokens", 0)};
        }
        return event;
    }
};

}  // namespace

std::optional<CodexTokenUsage> usage(std::string_view eventStream) {
    std::optional<CodexTokenUsage> total;
    for (std::string_view line : text::splitAtNewlines(eventStream)) {
        if (line.empty()) continue;
        TurnCompleted event;
        try {
            const Json json = parseJson(line);
            event = JsonReader(json).read<TurnCompleted>();
        } catch (const DecodingError&) {
            continue;
        }
        if (event.type != "turn.completed" || !event.usage) continue;
        total = total.value_or(CodexTokenUsage::zero()) + *event.usage;
    }
    return total;
}

}  // namespace tarvik::CodexUsageParser
