#include "model/workstream_map.hpp"

namespace tarvik {

std::string WorkstreamMap::nextID(char prefix, int64_t& counter) {
    std::string id = prefix + std::to_string(counter);
    ++counter;
    return id;
}

WorkstreamMap::Area WorkstreamMap::Area::decode(const JsonReader& reader) {
    return {.id = reader.decode<std::string>("id"), .name = reader.decode<std::string>("name")};
}

Json WorkstreamMap::Area::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "name", name);
    return object;
}

Json WorkstreamMap::Workstream::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "title", title);
    encoder.put(object, "meaning", meaning);
    encoder.putIfPresent(object, "shortName", shortName);
    encoder.putIfPresent(object, "userName", userName);
    encoder.put(object, "areaID", areaID);
    encoder.put(object, "createdAt", createdAt);
    encoder.put(object, "lastSeenAt", lastSeenAt);
    return object;
}

WorkstreamMap::StoredWorkstream WorkstreamMap::StoredWorkstream::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<std::string>("id"),
        .title = reader.decode<std::string>("title"),
        .meaning = reader.decode<std::string>("meaning"),
        .shortName = reader.decodeIfPresent<std::string>("shortName"),
        .userName = reader.decodeIfPresent<std::string>("userName"),
        .areaID = reader.decodeIfPresent<std::string>("areaID"),
        .area = reader.decodeIfPresent<std::string>("area"),
        .createdAt = reader.decode<Date>("createdAt"),
        .lastSeenAt = reader.decode<Date>("lastSeenAt"),
    };
}

std::string WorkstreamMap::areaID(std::string_view name) {
    for (const Area& area : areas) {
        if (area.name == name) return area.id;
    }
    std::string id = nextID('a', nextAreaNumber);
    areas.push_back({.id = id, .name = std::string(name)});
    return id;
}

WorkstreamMap WorkstreamMap::decode(const JsonReader& reader) {
    WorkstreamMap map;
    map.areas = reader.decodeLossyArray<Area>("areas");
    map.nextWorkstreamNumber = reader.decode<int64_t>("nextEffortNumber");
    map.nextAreaNumber = reader.decodeOr<int64_t>("nextAreaNumber", 1);
    std::vector<StoredWorkstream> stored = reader.decodeLossyArray<StoredWorkstream>("efforts");
    const JsonReader efforts = reader.at("efforts");
    for (StoredWorkstream& workstream : stored) {
        std::string areaID;
        if (workstream.areaID) {
            areaID = std::move(*workstream.areaID);
        } else if (workstream.area) {
            areaID = map.areaID(*workstream.area);
        } else {
            efforts.context().record(efforts.path());
            continue;
        }
        map.workstreams.push_back({
            .id = std::move(workstream.id),
            .title = std::move(workstream.title),
            .meaning = std::move(workstream.meaning),
            .shortName = std::move(workstream.shortName),
            .userName = std::move(workstream.userName),
            .areaID = std::move(areaID),
            .createdAt = workstream.createdAt,
            .lastSeenAt = workstream.lastSeenAt,
        });
    }
    return map;
}

Json WorkstreamMap::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "areas", areas);
    encoder.put(object, "nextAreaNumber", nextAreaNumber);
    encoder.put(object, "efforts", workstreams);
    encoder.put(object, "nextEffortNumber", nextWorkstreamNumber);
    return object;
}

const WorkstreamMap::Area* WorkstreamMap::area(std::string_view id) const {
    for (const Area& area : areas) {
        if (area.id == id) return &area;
    }
    return nullptr;
}

const WorkstreamMap::Workstream* WorkstreamMap::workstream(std::string_view id) const {
    for (const Workstream& workstream : workstreams) {
        if (workstream.id == id) return &workstream;
    }
    return nullptr;
}

const WorkstreamMap::Area* WorkstreamMap::areaOfWorkstream(std::string_view workstreamID) const {
    const Workstream* found = workstream(workstreamID);
    return found ? area(found->areaID) : nullptr;
}

std::string WorkstreamMap::areaName(const Workstream& workstream) const {
    const Area* found = area(workstream.areaID);
    return found ? found->name : std::string();
}

std::vector<WorkstreamMap::Workstream> WorkstreamMap::workstreamsInArea(std::string_view areaID) const {
    std::vector<Workstream> result;
    for (const Workstream& workstream : workstreams) {
        if (workstream.areaID == areaID) result.push_back(workstream);
    }
    return result;
}

std::string WorkstreamMap::displayTitle(const Track& track) const {
    if (!track.workstreamID) return track.title;
    const Workstream* found = workstream(*track.workstreamID);
    return found && found->userName ? *found->userName : track.title;
}

std::string WorkstreamMap::chatTitle(const Track& track) const {
    std::string name = displayTitle(track);
    if (name == track.title) return name;
    return name + " (Tarvik's title: " + track.title + ")";
}

}  // namespace tarvik
