#pragma once

// The person's priority list: at most six short lines in their own words, each of which may end
// on a given day. The chat model changes it in all-or-nothing batches; the task-pass and chat
// prompts carry it as a block of text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "model/applied_change.hpp"
#include "model/brain_purpose.hpp"
#include "model/priority_change.hpp"
#include "model/priority_line.hpp"

namespace tarvik {

// The outcome of one batch of priority changes; memory only.
struct PriorityChangeApplication {
    int64_t requestedCount = 0;
    // In request order; empty when the batch was refused or not applicable.
    std::vector<AppliedChange> appliedChanges{};
    // The refusal sentence when the batch was refused.
    std::optional<std::string> rejectionReply{};

    int64_t acceptedCount() const { return static_cast<int64_t>(appliedChanges.size()); }
    int64_t rejectedCount() const { return requestedCount - acceptedCount(); }

    bool operator==(const PriorityChangeApplication&) const = default;
};

namespace PriorityList {

inline constexpr size_t maximumLines = 6;
inline constexpr size_t maximumCharacters = 120;
inline constexpr std::string_view fullReply = "Your list is full. Tell me which wish to drop.";

// Checks the whole batch against the lines as handed in and applies all of it or none of it.
// Only chat answers may change the list: any other purpose applies nothing and gives no reply.
// On success `lines` becomes the changed list and every applied change carries, as its undo,
// the list as it stood just before that change; on refusal `lines` is left exactly as it was
// and the result holds the refusal sentence. "Today" is the day of `now` in `timeZone`.
PriorityChangeApplication apply(const std::vector<PriorityChange>& changes, BrainPurpose purpose,
                                std::vector<PriorityLine>& lines, Date now, std::string_view timeZone);

// The lines whose end day is absent, today or later (judged in `timeZone`), in their order.
std::vector<PriorityLine> removingExpired(const std::vector<PriorityLine>& lines, Date now, std::string_view timeZone);

// The priorities block of the task-pass prompt; absent when there are no lines.
std::optional<std::string> taskPassBlock(const std::vector<PriorityLine>& lines);
// The priorities block of the chat prompt, with the 1-based numbers the model's "line" refers to.
std::string chatBlock(const std::vector<PriorityLine>& lines);

// "yyyy-MM-dd" of `date` in `timeZone`.
std::string day(Date date, std::string_view timeZone);
// The line's text, with " (until <day>)" when it has an end day.
std::string described(const PriorityLine& line);
// Whether the text is exactly a "yyyy-MM-dd" day that exists (no one-digit month, no 30 February).
bool isDay(std::string_view text);

}  // namespace PriorityList

}  // namespace tarvik
