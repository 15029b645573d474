#pragma once

// The prompt of onboarding's first look: which open window shows the person's own work, and the
// title of the row it would make.

#include <string>

#include "brain/first_result.hpp"

namespace tarvik::FirstResultPromptBuilder {

// The introduction, the task pass's title rules, then the windows as one untrusted-evidence
// block ("--- window=N · app: A · title: T ---" and the text, blocks one empty line apart,
// defused). The bundle identifier is not sent. Pure.
std::string prompt(const FirstResultRequest& request);

}  // namespace tarvik::FirstResultPromptBuilder
