#pragma once

// One stored screen reading and the context of how its text was obtained.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/json.hpp"
#include "sources/observation_source_metadata.hpp"

namespace tarvik {

// Which stretches of a capture's text came from the window's content or its surrounding
// interface, and which reading limits were met.
struct CaptureContext {
    enum class Kind { content, surroundingUI, unknown };
    enum class Limitation { nodeLimit, depthLimit, characterLimit, elementReadFailed, textTransformed };

    // A stretch of the text, offsets and lengths in grapheme clusters.
    struct Span {
        int64_t start = 0;
        int64_t length = 0;
        Kind kind = Kind::unknown;

        bool operator==(const Span&) const = default;

        static Span decode(const JsonReader& reader);
        Json encode(const JsonEncoder& encoder) const;
    };

    std::vector<Span> spans;
    std::vector<Limitation> limitations;

    bool operator==(const CaptureContext&) const = default;

    // The context for `storedText` when it was computed on `readText`: unchanged when the two
    // are canonically equal; otherwise no spans, and the limitations with `textTransformed`
    // appended (even when already present).
    CaptureContext preservingRanges(std::string_view readText, std::string_view storedText) const;

    // Requires "spans" and "limitations"; an unknown kind or limitation fails the whole context.
    static CaptureContext decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
};

TARVIK_ENUM_NAMES(CaptureContext::Kind,
                  {CaptureContext::Kind::content, "content"},
                  {CaptureContext::Kind::surroundingUI, "surroundingUI"},
                  {CaptureContext::Kind::unknown, "unknown"});
TARVIK_ENUM_NAMES(CaptureContext::Limitation,
                  {CaptureContext::Limitation::nodeLimit, "nodeLimit"},
                  {CaptureContext::Limitation::depthLimit, "depthLimit"},
                  {CaptureContext::Limitation::characterLimit, "characterLimit"},
                  {CaptureContext::Limitation::elementReadFailed, "elementReadFailed"},
                  {CaptureContext::Limitation::textTransformed, "textTransformed"});

// One screen reading: the text of one window of one application at one moment. Has no JSON form
// of its own; the memory store keeps its fields in columns.
struct Observation {
    std::string id;
    Date timestamp;
    std::string appName;
    std::string windowName;
    // Lines separated by line feeds.
    std::string text;
    std::optional<CaptureContext> captureContext;
    // "accessibility" for the frontmost window, "accessibility-background" for the sweep.
    std::string source;
    ObservationSourceMetadata sourceMetadata;

    bool operator==(const Observation&) const = default;
};

namespace WorkAnchors {

// Searches the observation's window name, one space and its captured text.
bool appears(std::string_view value, const Observation& observation);

}  // namespace WorkAnchors

}  // namespace tarvik
