#pragma once

// Where the brain service looks when a chat answer asks to look into stored history.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "memory/recall_snippet.hpp"

namespace tarvik {

class SemanticRecallProviding {
public:
    virtual ~SemanticRecallProviding() = default;
    // At most `limit` pieces of history recalled for the query, best first. Throws on failure.
    virtual std::vector<RecallSnippet> recall(std::string_view query, Date now, int64_t limit) = 0;
};

}  // namespace tarvik
