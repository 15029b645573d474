#pragma once

// The size bound every account input shares: keyed blocks under a header, with blocks left out
// (repeats first, then the earliest) until the text fits 65536 UTF-8 bytes.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::AccountInputBound {

inline constexpr size_t maximumBytes = 65536;

// One block before rendering.
struct Entry {
    // The capture's id (a child account's id for roll-ups).
    std::string id{};
    // What stands in the head line between the key and " ---".
    std::string label{};
    // Absent for a block that is its head line alone.
    std::optional<std::string> body{};
    // A screen already shown earlier in the same window; left out first.
    bool isRepeat = false;

    bool operator==(const Entry&) const = default;
};

struct Bounded {
    std::string text{};
    // The ids of the blocks kept, in block order: key n stands for sourceIDs[n-1].
    std::vector<std::string> sourceIDs{};
};

// The text: the header, the note for the number left out (only when blocks were left out), and
// each kept block as "--- key=<n> · <label> ---" plus "\n<body>", all joined by blank lines;
// keys count the kept blocks from 1. The last entry is never left out; a text still too large
// when nothing more can go is returned over the bound, no block cut. Sizes are summed before
// anything is rendered, so the work stays linear in the entries' size.
Bounded bound(const std::string& header, const std::vector<Entry>& entries,
              const std::function<std::string(size_t leftOut)>& note);

}  // namespace tarvik::AccountInputBound
