#include "mcp/tool_catalog.hpp"

namespace tarvik::ToolCatalog {

namespace {

using Json = nlohmann::json;

Json text(const char* description) { return {{"type", "string"}, {"description", description}}; }

struct Input {
    std::map<std::string, Json> properties;
    std::vector<std::string> required;
};

const char* description(AgentTool tool) {
    switch (tool) {
        case AgentTool::listTodo: return "List the to-do list, in the person's order.";
        case AgentTool::listTasks:
            return "List open tasks that are not on the to-do list, most recently seen first. Returns the newest 50 "
                   "unless a limit is given; filter by area to see older ones.";
        case AgentTool::listDone: return "List the tasks closed most recently, newest first. At most ten.";
        case AgentTool::getTask: return "Read one task with its longer detail line and the person's description.";
        case AgentTool::listAreas: return "List the areas of the person's work and the workstreams in each.";
        case AgentTool::addTask: return "Add a task the person asked for, at the top of the to-do list.";
        case AgentTool::markDone:
            return "Mark a task on the to-do list done. It moves to the recently closed list. Add another open task "
                   "with add_to_todo first.";
        case AgentTool::putBack: return "Reopen a recently closed task and put it at the top of the to-do list.";
        case AgentTool::addToTodo: return "Put an open task at the top of the to-do list.";
        case AgentTool::removeFromTodo:
            return "Take a task off the to-do list. A task the person typed stops being tracked; put_back reopens it.";
        case AgentTool::moveInTodo: return "Move a task on the to-do list to a new position.";
        case AgentTool::renameTask: return "Rename a task the person typed.";
        case AgentTool::setDescription:
            return "Set the description of a task the person typed. An empty text clears it.";
        case AgentTool::readWorkLog:
            return "Read Tarvik's work log: the notes it wrote of what the person did, from their screen. Notes whose "
                   "span starts in the range come back, oldest first, in Markdown. Start with day or four_hour notes, "
                   "then read ten_minute notes for detail. One call reads at most 1 day of ten_minute, 7 days of "
                   "four_hour, 31 days of day, or 366 days of week notes. Only apps the person allowed can read it.";
    }
    return "";
}

Input input(AgentTool tool) {
    switch (tool) {
        case AgentTool::listTodo:
        case AgentTool::listDone:
        case AgentTool::listAreas: return {};
        case AgentTool::listTasks:
            return {{{"area", text("Only tasks in this area, by name. Optional.")},
                     {"limit",
                      {{"type", "integer"},
                       {"minimum", 1},
                       {"maximum", 200},
                       {"description", "How many tasks to return. Optional; 50 when absent."}}}},
                    {}};
        case AgentTool::getTask:
        case AgentTool::markDone:
        case AgentTool::putBack:
        case AgentTool::addToTodo:
        case AgentTool::removeFromTodo: return {{{"id", id()}}, {"id"}};
        case AgentTool::addTask:
            return {{{"title", text("A short line naming the task.")},
                     {"description", text("Optional notes, at most 500 characters.")}},
                    {"title"}};
        case AgentTool::moveInTodo:
            return {{{"id", id()},
                     {"position",
                      {{"type", "integer"}, {"minimum", 1}, {"description", "The new position, counted from 1 at the top."}}}},
                    {"id", "position"}};
        case AgentTool::renameTask: return {{{"id", id()}, {"title", text("The new short title.")}}, {"id", "title"}};
        case AgentTool::setDescription:
            return {{{"id", id()}, {"description", text("At most 500 characters.")}}, {"id", "description"}};
        case AgentTool::readWorkLog:
            return {{{"tier",
                      {{"type", "string"},
                       {"enum", {"ten_minute", "four_hour", "day", "week"}},
                       {"description", "Which notes to read."}}},
                     {"from", text("The start of the range, ISO 8601 with a time zone.")},
                     {"to", text("The end of the range, ISO 8601 with a time zone.")}},
                    {"tier", "from", "to"}};
    }
    return {};
}

bool isRead(AgentTool tool) {
    switch (tool) {
        case AgentTool::listTodo:
        case AgentTool::listTasks:
        case AgentTool::listDone:
        case AgentTool::getTask:
        case AgentTool::listAreas:
        case AgentTool::readWorkLog: return true;
        default: return false;
    }
}

}  // namespace

const Json& id() {
    static const Json schema = text("The task's id from a list tool.");
    return schema;
}

Json schema(const std::map<std::string, Json>& properties, const std::vector<std::string>& required) {
    Json object = Json::object();
    for (const auto& [name, property] : properties) object[name] = property;
    return {{"type", "object"}, {"properties", object}, {"required", required}, {"additionalProperties", false}};
}

Json tool(AgentTool tool) {
    const Input in = input(tool);
    const Json annotations = isRead(tool) ? Json{{"readOnlyHint", true}, {"openWorldHint", false}}
                                          : Json{{"readOnlyHint", false}, {"destructiveHint", false}, {"openWorldHint", false}};
    return {{"name", AgentTools::wireName(tool)},
            {"description", description(tool)},
            {"inputSchema", schema(in.properties, in.required)},
            {"annotations", annotations}};
}

const Json& tools() {
    static const Json list = [] {
        Json all = Json::array();
        for (const auto& [each, name] : tarvikEnumNames(AgentTool{})) all.push_back(tool(each));
        return all;
    }();
    return list;
}

}  // namespace tarvik::ToolCatalog
