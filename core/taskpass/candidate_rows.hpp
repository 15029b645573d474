#pragma once

// Small rules the task pass's row choices share: the order of rows by last sighting and the
// words by which accounts name rows. Only the task-pass inputs include this file.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/tarvik_state.hpp"

namespace tarvik::CandidateRows {

// Latest `lastObservedAt` first; rows seen at the same instant by ascending id text.
bool seenLaterFirst(const PendingThread& a, const PendingThread& b);

// The rows on the To-do list or named by a finished watch: never left out of a pass.
std::set<Uuid> pinned(const TarvikState& state);

// The lower-cased runs of letters and digits of the text, in order, repeats kept.
std::vector<std::string> words(std::string_view text);

// Whether the (already lower-cased) text holds one of the needles as a plain substring.
bool holdsAny(std::string_view lowered, const std::vector<std::string>& needles);

}  // namespace tarvik::CandidateRows
