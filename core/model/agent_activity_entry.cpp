#include "model/agent_activity_entry.hpp"

#include <array>

namespace tarvik {

namespace {

constexpr std::array<std::string_view, 7> caseKeys = {"removeFromTodo", "putBack", "markDone", "addToTodo",
                                                      "move",           "rename",  "describe"};

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// clang 14 does not deduce aggregate template arguments without a guide.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

Json payload(const JsonEncoder& encoder, Uuid taskID) {
    Json object = Json::object();
    encoder.put(object, "_0", taskID);
    return object;
}

}  // namespace

Uuid AgentActivityUndo::taskID() const {
    return std::visit([](const auto& undo) { return undo.taskID; }, value);
}

AgentActivityUndo AgentActivityUndo::decode(const JsonReader& reader) {
    reader.expectObject();
    std::string_view caseKey;
    int found = 0;
    for (std::string_view key : caseKeys) {
        if (!reader.contains(key)) continue;
        caseKey = key;
        ++found;
    }
    if (found != 1) reader.fail("Invalid number of keys found, expected one.");

    const JsonReader inner = reader.at(caseKey);
    const Uuid task = inner.decode<Uuid>("_0");
    if (caseKey == "removeFromTodo") return {RemoveFromTodo{task}};
    if (caseKey == "putBack") return {PutBack{task}};
    if (caseKey == "markDone") return {MarkDone{task}};
    if (caseKey == "addToTodo") return {AddToTodo{task}};
    if (caseKey == "move") return {Move{task, inner.decode<int64_t>("position")}};
    if (caseKey == "rename") return {Rename{task, inner.decode<std::string>("title")}};
    return {Describe{task, inner.decode<std::string>("description")}};
}

Json AgentActivityUndo::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    std::visit(Overloaded{
                   [&](const RemoveFromTodo& undo) { object["removeFromTodo"] = payload(encoder, undo.taskID); },
                   [&](const PutBack& undo) { object["putBack"] = payload(encoder, undo.taskID); },
                   [&](const MarkDone& undo) { object["markDone"] = payload(encoder, undo.taskID); },
                   [&](const AddToTodo& undo) { object["addToTodo"] = payload(encoder, undo.taskID); },
                   [&](const Move& undo) {
                       Json inner = payload(encoder, undo.taskID);
                       encoder.put(inner, "position", undo.position);
                       object["move"] = std::move(inner);
                   },
                   [&](const Rename& undo) {
                       Json inner = payload(encoder, undo.taskID);
                       encoder.put(inner, "title", undo.title);
                       object["rename"] = std::move(inner);
                   },
                   [&](const Describe& undo) {
                       Json inner = payload(encoder, undo.taskID);
                       encoder.put(inner, "description", undo.description);
                       object["describe"] = std::move(inner);
                   },
               },
               value);
    return object;
}

AgentActivityEntry AgentActivityEntry::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<Uuid>("id"),
        .at = reader.decode<Date>("at"),
        .identity = reader.decode<std::string>("identity"),
        .appName = reader.decode<std::string>("appName"),
        .tool = reader.decode<AgentTool>("tool"),
        .taskTitle = reader.decodeIfPresent<std::string>("taskTitle"),
        .detail = reader.decodeIfPresent<std::string>("detail"),
        .undo = reader.decodeIfPresent<AgentActivityUndo>("undo"),
        .undone = reader.decode<bool>("undone"),
    };
}

Json AgentActivityEntry::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "at", at);
    encoder.put(object, "identity", identity);
    encoder.put(object, "appName", appName);
    encoder.put(object, "tool", tool);
    encoder.putIfPresent(object, "taskTitle", taskTitle);
    encoder.putIfPresent(object, "detail", detail);
    encoder.putIfPresent(object, "undo", undo);
    encoder.put(object, "undone", undone);
    return object;
}

}  // namespace tarvik
