#pragma once

// The page the task window shows, and the JSON form the relaunch record keeps it in:
// {"home":{}}, {"track":{"_0":"<track id>"}}, {"waiting":{}}, {"later":{}}, {"logbook":{}}.

#include <string>
#include <variant>

#include "foundation/json.hpp"

namespace tarvik {

struct TasksSelection {
    struct Home {
        bool operator==(const Home&) const = default;
    };
    // A track's page, by the track's id ("track-<UUID>", "area-<id>" or "loose").
    struct Track {
        std::string id{};
        bool operator==(const Track&) const = default;
    };
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    struct Later {
        bool operator==(const Later&) const = default;
    };
    struct Logbook {
        bool operator==(const Logbook&) const = default;
    };
    std::variant<Home, Track, Waiting, Later, Logbook> value{Home{}};

    static TasksSelection home() { return {Home{}}; }
    static TasksSelection track(std::string id) { return {Track{std::move(id)}}; }
    static TasksSelection waiting() { return {Waiting{}}; }
    static TasksSelection later() { return {Later{}}; }
    static TasksSelection logbook() { return {Logbook{}}; }

    bool isHome() const { return std::holds_alternative<Home>(value); }
    // The track id of a track page; null on the other pages.
    const std::string* trackID() const;

    Json encode() const;
    // Reads an object in which exactly one member is named after a case (others are ignored)
    // and holds an object; for "track" that object's "_0" must be a string. Throws
    // DecodingError: "Invalid number of keys found, expected one." when no case or several are
    // named (names are case-sensitive), the reader's own errors for a wrong type or missing "_0".
    static TasksSelection decode(const JsonReader& reader);

    bool operator==(const TasksSelection&) const = default;
};

}  // namespace tarvik
