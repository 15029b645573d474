#include "brain/answer_change_records.hpp"

namespace tarvik {

ClearHistoryMutation ClearHistoryMutation::decode(const JsonReader& reader) {
    reader.expectObject();
    return {.range = reader.decode<HistoryClearRange>("range")};
}

}  // namespace tarvik
