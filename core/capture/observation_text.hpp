#pragma once

// The text keys computed from captured text and window titles. The values are compared with
// values stored earlier, so every implementation must give byte-identical texts and
// bit-identical hashes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::ObservationText {

// Lower-cased code point by code point (full default mapping, no language or context rules: a
// capital sigma always becomes U+03C3), cut at every white-space character (a grapheme cluster
// whose first scalar has the White_Space property), empty pieces dropped and the rest joined
// by single spaces. Ill-formed UTF-8 reads as U+FFFD.
std::string normalize(std::string_view text);

// 64-bit FNV-1a over the bytes as given (no normalisation), read as a signed integer.
// The empty text gives the offset basis, -3750763034362895579.
int64_t hash(std::string_view text);

// hash(normalize(text) + suffix), and whether normalize(text) is empty: a text's key for telling
// a new capture from one kept, its normalized text made only where the text is not ASCII.
struct NormalizedHash {
    int64_t hash = 0;
    bool isEmpty = true;

    bool operator==(const NormalizedHash&) const = default;
};
NormalizedHash normalizedHash(std::string_view text, std::string_view suffix);

// normalize(appName), U+001F, normalize(windowName).
std::string contextKey(std::string_view appName, std::string_view windowName);

// At most the last `limit` characters (grapheme clusters) of the text, starting at a line start
// where one falls inside: the text unchanged when it fits, the empty text for a limit of 0 or
// less. Only U+000A counts as a line start; a CR LF pair is a different character.
std::string keepingNewest(std::string_view text, int64_t limit);

}  // namespace tarvik::ObservationText
