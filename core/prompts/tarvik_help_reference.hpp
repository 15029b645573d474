#pragma once

// The fixed help text every chat prompt carries, so the model answers questions about the
// application's windows, controls and rules from fact. English only; never shown to the person.

#include <string>

namespace tarvik::TarvikHelpReference {

// Markdown: one level-1 heading, level-2 headings and plain paragraphs. Built once on first use
// (the privacy paragraph names the always-blocked applications from the capture tables).
// `sendsAnalytics`: this copy sends usage counts and crash reports, and the text says so;
// otherwise it says that it sends none.
const std::string& text(bool sendsAnalytics);

}  // namespace tarvik::TarvikHelpReference
