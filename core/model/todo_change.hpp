#pragma once

// A To-do list membership change a chat answer asks for; the To-do applier acts on it.

#include <string>

#include "foundation/json.hpp"

namespace tarvik {

struct TodoChange {
    // "add" or "remove" as the schema offers; any text decodes and reaches the To-do applier.
    std::string action;
    // The row to add to or remove from the To-do list.
    std::string id;

    static TodoChange decode(const JsonReader& reader);
    bool operator==(const TodoChange&) const = default;
};

}  // namespace tarvik
