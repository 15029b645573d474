#pragma once

// Fixed ids, times and rows for the prompt tests, so expected texts can be written out whole.

#include <cstdio>
#include <string>

#include "model/tarvik_state.hpp"
#include "prompts/brain_prompt_builder.hpp"

namespace tarvik::testing {

inline Uuid fixedID(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
    return *Uuid::parse(text);
}

// Friday, 5 March 2027, 10:00 in Berlin (09:00 UTC).
inline constexpr Date promptNow{1804237200};

inline BrainPromptBuilder berlinBuilder(AssistantModel model = AssistantModel::luna,
                                        AssistantSource source = AssistantSource::chatGPT) {
    return BrainPromptBuilder(model, source, "Europe/Berlin");
}

inline PendingThread promptRow(int number, std::string title, Date lastSeen = promptNow.addingSeconds(-3600),
                               ThreadStatus status = ThreadStatus::pending) {
    PendingThread row;
    row.id = fixedID(number);
    row.kind = "work";
    row.title = std::move(title);
    row.context = "Summary of " + row.title + ".";
    row.status = status;
    row.detectedAt = lastSeen.addingSeconds(-86400);
    row.checkBackAt = lastSeen.addingSeconds(7200);
    row.lastObservedAt = lastSeen;
    return row;
}

inline Account promptAccount(std::string id, AccountTier tier, Date start, Date end, std::string markdown) {
    Account account;
    account.id = std::move(id);
    account.tier = tier;
    account.windowStart = start;
    account.windowEnd = end;
    account.writtenAt = end;
    account.markdown = std::move(markdown);
    return account;
}

}  // namespace tarvik::testing
