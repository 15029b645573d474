#pragma once

// The bytes of state.json, written the way nlohmann-json pretty-prints (two spaces, keys in
// ascending byte order, "/" not escaped, ill-formed UTF-8 replaced by U+FFFD) without its
// per-character cost, and with where each row's text lies in the bytes written kept between
// saves: one edit re-encodes the rows it changed, not the whole task list, and copies the others
// from the file as written.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/json.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// Appends `value` pretty-printed as dumpJson(value, JsonStyle::pretty) writes it, as if it
// were nested `indent` spaces deep (0 for a whole document).
void appendPrettyJson(std::string& out, const Json& value, size_t indent = 0);

class StateFileWriter {
public:
    // One answer: the file's bytes and the number that names them for a later call.
    struct Answer {
        std::string bytes;
        uint64_t number = 0;
    };

    // The bytes of the state's file, equal to dumpJson(encoder.encode(state), pretty) with an
    // ISO 8601 encoder. `previous` is what the file holds now and `previousNumber` the number of
    // the answer the caller wrote there: when that is this writer's latest answer, rows equal to
    // a row of it are copied from `previous`, which must then hold its bytes unchanged; with any
    // other number (0 for none) every row is encoded afresh. Safe to call from several threads.
    Answer encodeAfter(const TarvikState& state, std::string_view previous, uint64_t previousNumber);
    // The bytes alone, every row encoded afresh.
    std::string encode(const TarvikState& state) { return encodeAfter(state, {}, 0).bytes; }

private:
    struct CachedRow {
        // Shared with the state it was written from rather than copied: a row that state's
        // owner changes later becomes another row there.
        std::shared_ptr<const PendingThread> row;
        // Where its text lies in the latest answer: the text itself is the file's, not held here
        // as well, where it would be as large as the file for as long as the application runs.
        size_t offset = 0;
        size_t length = 0;
    };

    // Appends the row list, copying the text of kept rows from `previous`, and moves what it
    // used or made into `kept`.
    void appendRows(std::string& out, const RowList& rows, const JsonEncoder& encoder, std::string_view previous,
                    std::unordered_map<Uuid, CachedRow>& kept);

    std::mutex mutex_;
    std::unordered_map<Uuid, CachedRow> rows_;
    size_t lastSize_ = 0;
    // The latest answer's number; 0 before the first.
    uint64_t lastNumber_ = 0;
};

}  // namespace tarvik
