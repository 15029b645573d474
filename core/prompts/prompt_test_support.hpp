#pragma once

// Fixed ids, times and rows for the prompt tests, so expected texts can be written out whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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

inline std::string readGolden(const std::string& name) {
    std::ifstream file(std::filesystem::path(TARVIK_SOURCE_DIR) / "core/prompts/testdata" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How often `needle` occurs in the text, overlapping occurrences included.
inline size_t occurrences(const std::string& text, std::string_view needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// A golden file is the expected text byte for byte; on a mismatch the text built is written
// beside the build for comparison.
inline void expectGolden(const std::string& name, const std::string& prompt) {
    const std::string golden = readGolden(name);
    if (golden == prompt) return;
    const auto actual = std::filesystem::temp_directory_path() / ("actual-" + name);
    std::ofstream(actual, std::ios::binary) << prompt;
    size_t at = 0;
    while (at < golden.size() && at < prompt.size() && golden[at] == prompt[at]) ++at;
    ADD_FAILURE() << name << " differs from byte " << at << " (built text written to " << actual << ")\nexpected: "
                  << golden.substr(at, 120) << "\nbuilt:    " << prompt.substr(at, 120);
}

}  // namespace tarvik::testing
