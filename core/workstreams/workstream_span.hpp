#pragma once

// The text of one four-hour span of screens, as the workstream-account writer reads it: one
// line per capture, oldest first, repeated captures of a window shrunk to their changed lines,
// the whole spread evenly under a fixed size. Lengths count Unicode scalars.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "capture/observation.hpp"
#include "model/tarvik_preferences.hpp"
#include "prompts/prompt_dates.hpp"
#include "workstreams/workstream_span_input.hpp"

namespace tarvik::WorkstreamSpan {

// Scalars kept of one capture's text in its line.
inline constexpr size_t textLimit = 600;
// Scalars allowed for the whole span text, line feeds included.
inline constexpr size_t blockLimit = 90000;
// Change-only lines in a row for one application and window before its full text again.
inline constexpr int chainDepthLimit = 20;

// The span text of the captures taken in [from, until) whose application `excluding` does not
// hold (by bundle identifier or name), sorted by time then id; nothing when none is left.
// Dates are written in the zone of `dates`. Linear in the captures' text.
std::optional<WorkstreamSpanInput> assemble(const std::vector<Observation>& observations, Date from, Date until,
                                            const std::vector<BlockedApplication>& excluding,
                                            const PromptDates& dates);

// "[<time> <app> — <window, white space collapsed>] <shown text, collapsed, first 600 scalars>".
std::string line(const Observation& observation, std::string_view shown, const PromptDates& dates);

struct Sample {
    std::string text;
    size_t kept = 0;
};
// All lines joined by line feeds when they fit in `blockLimit`; else the largest number of
// lines, spread evenly from the first to the last, that fits; else the first line cut to the
// limit.
Sample sampled(const std::vector<std::string>& lines);

}  // namespace tarvik::WorkstreamSpan
