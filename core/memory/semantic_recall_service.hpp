#pragma once

// The brain's look into stored history: a lookup text becomes a recall query, the store is asked
// for three times as many candidates as wanted, and work-log accounts go first. Built once at
// start-up over the memory store and handed to every brain service. Keeps no state between
// calls, so calls from several threads may overlap; the store serialises its own work.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "brain/semantic_recall_providing.hpp"
#include "memory/conversation_storing.hpp"

namespace tarvik {

class SemanticRecallService final : public SemanticRecallProviding {
public:
    explicit SemanticRecallService(std::shared_ptr<SemanticRecallSourceProviding> source);

    // Blank text or a limit below 1 gives nothing without asking the store. The query's days are
    // those of the system's time zone. The store's errors are passed on unchanged.
    std::vector<RecallSnippet> recall(std::string_view text, Date now, int64_t limit) override;

private:
    std::shared_ptr<SemanticRecallSourceProviding> source_;
};

}  // namespace tarvik
