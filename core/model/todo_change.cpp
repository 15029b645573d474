#include "model/todo_change.hpp"

namespace tarvik {

TodoChange TodoChange::decode(const JsonReader& reader) {
    reader.expectObject();
    return {.action = reader.decode<std::string>("action"), .id = reader.decode<std::string>("id")};
}

}  // namespace tarvik
