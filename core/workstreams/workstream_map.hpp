#pragma once

// The map of the person's work kept in the state: areas (a product, a codebase, a part of
// life) and the workstreams under way in them. Stored under "effortMap", with its
// workstreams under "efforts".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "model/track.hpp"

namespace tarvik {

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

    std::vector<Area> areas{};
    std::vector<Workstream> workstreams{};
    int64_t nextWorkstreamNumber = 1;
    int64_t nextAreaNumber = 1;

    // The id of the first area with exactly this name; when there is none, a new area "a<n>"
    // with the name is appended and the area counter advances.
    std::string areaID(std::string_view name);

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

}  // namespace tarvik
