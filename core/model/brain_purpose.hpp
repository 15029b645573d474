#pragma once

// The eleven kinds of model call. The purpose alone chooses a call's prompt, its answer
// schema, its prompt cap and reasoning effort, and the slot its own answer comes back in.

#include <optional>
#include <string_view>

#include "foundation/json.hpp"

namespace tarvik {

// Declared in the order every per-purpose table follows.
enum class BrainPurpose {
    chat,
    threadDiscovery,
    accountWriting,
    workstreamAccount,
    workstreamMapSeed,
    mapRevision,
    shortNames,
    mapFiling,
    areaFiling,
    rowReview,
    rowReviewConfirm,
};

// The text form is the case name, compared exactly (letter case matters).
TARVIK_ENUM_NAMES(BrainPurpose,
                  {BrainPurpose::chat, "chat"},
                  {BrainPurpose::threadDiscovery, "threadDiscovery"},
                  {BrainPurpose::accountWriting, "accountWriting"},
                  {BrainPurpose::workstreamAccount, "workstreamAccount"},
                  {BrainPurpose::workstreamMapSeed, "workstreamMapSeed"},
                  {BrainPurpose::mapRevision, "mapRevision"},
                  {BrainPurpose::shortNames, "shortNames"},
                  {BrainPurpose::mapFiling, "mapFiling"},
                  {BrainPurpose::areaFiling, "areaFiling"},
                  {BrainPurpose::rowReview, "rowReview"},
                  {BrainPurpose::rowReviewConfirm, "rowReviewConfirm"});

}  // namespace tarvik
