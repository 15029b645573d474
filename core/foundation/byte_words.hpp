#pragma once

// Questions about eight bytes of text at once, for the scans that pass over a whole window's or
// listing's text, where a question per byte was most of their cost.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarvik::byteWords {

inline constexpr uint64_t ones = 0x0101010101010101ULL;
inline constexpr uint64_t highs = 0x8080808080808080ULL;

// The eight bytes of `text` from `at`, which has eight bytes left.
inline uint64_t at(std::string_view text, size_t at) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

// Not zero exactly when a byte of `word` is below `limit` (at most 0x80).
constexpr uint64_t anyBelow(uint64_t word, uint8_t limit) { return (word - ones * limit) & ~word & highs; }

// Not zero exactly when a byte of `word` is `c`.
constexpr uint64_t anyEqual(uint64_t word, char c) { return anyBelow(word ^ (ones * static_cast<uint8_t>(c)), 1); }

}  // namespace tarvik::byteWords
