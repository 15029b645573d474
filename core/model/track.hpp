#pragma once

// A named, coloured group of rows serving one piece of work over days.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik {

// The six track tints; the declaration order is the order of the colour choice.
enum class TrackColor { blue, green, teal, indigo, mint, purple };
TARVIK_ENUM_NAMES(TrackColor,
                  {TrackColor::blue, "blue"},
                  {TrackColor::green, "green"},
                  {TrackColor::teal, "teal"},
                  {TrackColor::indigo, "indigo"},
                  {TrackColor::mint, "mint"},
                  {TrackColor::purple, "purple"});

enum class TrackStatus { open, completed };
TARVIK_ENUM_NAMES(TrackStatus, {TrackStatus::open, "open"}, {TrackStatus::completed, "completed"});

// The fields of a track as given; a Track is made from them.
struct TrackFields {
    Uuid id{};
    std::string title{};
    // One sentence on where the track's work stands now.
    std::string situation{};
    // The rows filed in this track, in the track's order; not checked against the rows.
    std::vector<Uuid> memberThreadIDs{};
    TrackColor color = TrackColor::blue;
    Date createdAt{};
    Date updatedAt{};
    std::optional<Date> completedAt{};
    TrackStatus status = TrackStatus::open;
    // In a track: never negative.
    int64_t situationRetryCount = 0;
    std::optional<Date> situationRetryAt{};
    // In a track: bounded like a row's cited ids (no empty id, no repeat, at most 12).
    std::vector<std::string> sourceObservationIDs{};
    // In a track: never negative.
    int64_t unavailableSourceObservationCount = 0;
    // Stored under "effortID".
    std::optional<std::string> workstreamID{};
};

struct Track : TrackFields {
    Track() = default;
    // Stores the fields as given except three: both counts below 0 become 0 and the cited ids
    // are bounded (ObservationProvenance::bounded). Later assignments are stored as given.
    explicit Track(TrackFields fields);

    // "color" is read leniently (unknown gives blue, reported); a missing "status" reads as
    // open and an unknown one fails the track; the result is bounded as by the constructor.
    static Track decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const Track& other) const;
};

namespace TrackColors {

// The first colour, in declaration order, among those used by the fewest open tracks.
TrackColor leastUsed(const std::vector<Track>& tracks);

}  // namespace TrackColors

}  // namespace tarvik
