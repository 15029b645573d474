#pragma once

// The map of the person's work kept in the state: areas (a product, a codebase, a part of
// life) and the workstreams under way in them. Stored under "effortMap", with its
// workstreams under "efforts".

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "model/track.hpp"

namespace tarvik {

// Answers of the map calls; applying them is the workstreams' own behaviour.
struct WorkstreamMapAnswer;
struct WorkstreamMapPlacementAnswer;
struct WorkstreamMapRevision;

struct WorkstreamMap {
    struct Area {
        // "a" and a decimal number, such as "a3".
        std::string id{};
        std::string name{};

        static Area decode(const JsonReader& reader);
        Json encode(const JsonEncoder& encoder) const;
        bool operator==(const Area&) const = default;
    };

    struct Workstream {
        // "e" and a decimal number, such as "e12".
        std::string id{};
        // Where the work happens and what it is for, as the brain wrote it.
        std::string title{};
        // The outcome the work moves toward, in one sentence.
        std::string meaning{};
        std::optional<std::string> shortName{};
        // The person's own name for the workstream.
        std::optional<std::string> userName{};
        std::string areaID{};
        Date createdAt{};
        Date lastSeenAt{};

        Json encode(const JsonEncoder& encoder) const;
        bool operator==(const Workstream&) const = default;
    };

    // A workstream as stored: older files file it under its area's name ("area") instead of
    // the area's id.
    struct StoredWorkstream {
        std::string id{};
        std::string title{};
        std::string meaning{};
        std::optional<std::string> shortName{};
        std::optional<std::string> userName{};
        std::optional<std::string> areaID{};
        std::optional<std::string> area{};
        Date createdAt{};
        Date lastSeenAt{};

        static StoredWorkstream decode(const JsonReader& reader);
    };

    // What one seed or revision did.
    struct RevisionOutcome {
        // Answer entries naming a workstream id the map does not hold.
        int64_t idsNotOnMap = 0;
        // Placement rows that changed nothing (revision only).
        int64_t rowsPlacedNothing = 0;
        // Seed workstreams whose id an earlier workstream of the same answer took (seed only).
        int64_t idsRepeated = 0;
        int64_t workstreamsAdded = 0;
        int64_t areasAdded = 0;
        // Why the answer was refused; absent when it was applied.
        std::optional<std::string> refusal{};

        bool operator==(const RevisionOutcome&) const = default;
    };

    std::vector<Area> areas{};
    std::vector<Workstream> workstreams{};
    int64_t nextWorkstreamNumber = 1;
    int64_t nextAreaNumber = 1;

    // Ids and names compare exactly (case and spaces count); every lookup takes the first match
    // in map order. Ids are never given out twice: the counters only grow.

    // A whole new map from a seed answer. Areas are matched to the current ones by exact name,
    // workstreams keep an id (and its creation time) the answer repeats from the map; every
    // other workstream gets a new id. Kept and new workstreams carry no short name and no
    // person's name. Refused, with this map returned unchanged, when the answer holds no
    // workstream or would drop more than half of the current workstreams.
    WorkstreamMapRevision seeded(const WorkstreamMapAnswer& answer, Date now) const;
    // This map with one workstream account placed on it: a row on the map marks its workstream
    // seen at `now`, a new row adds a workstream (and its area when no area has that exact
    // name). Never removes anything and never refuses.
    WorkstreamMapRevision revised(const WorkstreamMapPlacementAnswer& answer, Date now) const;

    // The prefix followed by the counter's value, such as "e12"; the counter then advances.
    static std::string nextID(char prefix, int64_t& counter);

    // The id of the first area with exactly this name; when there is none, a new area "a<n>"
    // with the name is appended and the area counter advances.
    std::string areaID(std::string_view name);

    // The first area with the id, or null. Points into this map.
    const Area* area(std::string_view id) const;
    // The area of the first workstream with the id, or null when either is missing.
    const Area* areaOfWorkstream(std::string_view workstreamID) const;
    // The name of the workstream's area, or "" when no area has its id.
    std::string areaName(const Workstream& workstream) const;
    // The first workstream with the id, or null. Points into this map.
    const Workstream* workstream(std::string_view id) const;
    // The workstreams of the area, in map order.
    std::vector<Workstream> workstreamsInArea(std::string_view areaID) const;

    // The person's names. A name is checked trimmed of white space and line breaks: accepted
    // when not empty, at most `maximumNameLength` characters and not reserved.
    static constexpr size_t maximumNameLength = 80;
    // Labels the task window uses for its own pages and groups, in this order.
    static const std::vector<std::string>& reservedNames();
    // Whether the name (untrimmed) equals a reserved name ignoring letter case.
    static bool isReserved(std::string_view name);
    // The person's name, else the short name, else the brain's title.
    static const std::string& sidebarName(const Workstream& workstream);
    // The map with the area renamed, or nothing when the id is unknown, the name is not
    // accepted or another area has it (ignoring letter case).
    std::optional<WorkstreamMap> renamingArea(std::string_view id, std::string_view name) const;
    // The map with the workstream's person's name set, or nothing when the id is unknown, the
    // name is not accepted, or another workstream of the same area that the sidebar shows
    // (`shown`) is shown under it (ignoring letter case).
    std::optional<WorkstreamMap> renamingWorkstream(std::string_view id, std::string_view name,
                                                    const std::set<std::string>& shown) const;
    // The map without the workstream's person's name, or nothing when the id is unknown.
    std::optional<WorkstreamMap> clearingWorkstreamName(std::string_view id) const;
    // This map (one the brain just wrote) with the person's names of `earlier` carried over by
    // id; an area the brain has just added under the name of another area in other letter case
    // is folded into that area.
    WorkstreamMap keepingRenames(const WorkstreamMap& earlier) const;

    // The track's name in the task list: its workstream's name from the person when the track
    // points at a workstream of this map that has one, else the track's title.
    std::string displayTitle(const Track& track) const;
    // The track's name for the chat model: the person's name followed by " (Tarvik's title: ",
    // the track's title and ")" when the two differ, else the title.
    std::string chatTitle(const Track& track) const;

    // "areas" and "efforts" are read leniently (unreadable elements dropped and reported), a
    // workstream with neither "areaID" nor "area" is dropped and reported at "efforts";
    // a missing "areas", "efforts" or "nextEffortNumber" fails the map.
    static WorkstreamMap decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const WorkstreamMap&) const = default;
};

struct WorkstreamMapRevision {
    WorkstreamMap map;
    WorkstreamMap::RevisionOutcome outcome;
};

}  // namespace tarvik
