#pragma once

// What one open task row shows, as the row view takes it: plain values, no Qt. The key is the
// row's id, so a list of these can be published by keyed differences.

#include <string>
#include <vector>

namespace tarvik {

struct TaskRowFact {
    std::string label;
    std::string value;
    bool operator==(const TaskRowFact&) const = default;
};

struct TaskRowValues {
    std::string id;
    std::string title;
    bool isTypedTask = false;
    std::string summary;
    bool hasSeenWork = false;
    bool hasBackground = false;
    std::string background;
    bool hasDescription = false;
    std::string description;
    bool notSeenYet = false;
    std::vector<TaskRowFact> evidenceFacts;
    std::string trackTitle;
    std::string trackTint = "neutral";
    bool trackIsWorkstream = false;
    bool showsTrack = false;
    bool hasOpenCapability = false;
    std::string openTooltip;
    bool isOpening = false;
    std::string openError;
    bool initiallyExpanded = false;
    bool isOnTodoList = false;
    bool isSample = false;
    bool isCopied = false;
    int renameRequest = 0;
    std::string ageText;
    std::string ageTooltip;
    std::string sourceBundleIdentifier;
    std::string sourceApp;
    std::string destinationURL;

    const std::string& key() const { return id; }
    bool operator==(const TaskRowValues&) const = default;
};

}  // namespace tarvik
