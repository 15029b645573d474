#pragma once

// Exact identifiers (ticket numbers, paths, hashes, names) copied from cited evidence, and the
// bookkeeping that keeps a row's anchors unique and bounded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "model/account.hpp"

namespace tarvik {

struct WorkAnchor {
    // Copied character for character from the evidence.
    std::string value{};
    // A short third-person note on what the value is.
    std::string note{};
    // The observation or work-log account the value was copied from.
    std::string sourceObservationID{};

    static WorkAnchor decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const WorkAnchor& other) const;
};

namespace WorkAnchors {

inline constexpr size_t maximumPerThread = 8;
// Longest value and note, in characters, that writers of anchors accept.
inline constexpr size_t maximumValueLength = 200;
inline constexpr size_t maximumNoteLength = 120;

enum class IdentifierKind { number, path };

// `number` for digits of any script (after at most one leading "#"); `path` for a text holding
// "/" and no white space; otherwise nothing.
std::optional<IdentifierKind> identifierKind(std::string_view value);

// Whether the value, with white space runs collapsed, occurs in the text (collapsed the same
// way); case- and diacritic-sensitive. An empty or blank value never appears.
bool appearsInText(std::string_view value, std::string_view text);

// Searches the account's title, one space and its Markdown.
bool appears(std::string_view value, const Account& account);

// Without empty values and repeated values (canonically equivalent ones included; the first
// occurrence wins), then the last 8.
std::vector<WorkAnchor> bounded(const std::vector<WorkAnchor>& anchors);

// The existing anchors whose values are not asserted again (canonical equivalence), then the
// new ones (cleaned), then the last 8. A value asserted again moves to the end with its new note and source.
std::vector<WorkAnchor> accumulating(const std::vector<WorkAnchor>& newAnchors, const std::vector<WorkAnchor>& existing);

}  // namespace WorkAnchors

}  // namespace tarvik
