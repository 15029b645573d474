#pragma once

// The bytes of state.json, written the way nlohmann-json pretty-prints (two spaces, keys in
// ascending byte order, "/" not escaped, ill-formed UTF-8 replaced by U+FFFD) without its
// per-character cost, and with each row's text kept between saves: one edit re-encodes the
// rows it changed, not the whole task list.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/json.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// Appends `value` pretty-printed as dumpJson(value, JsonStyle::pretty) writes it, as if it
// were nested `indent` spaces deep (0 for a whole document).
void appendPrettyJson(std::string& out, const Json& value, size_t indent = 0);

class StateFileWriter {
public:
    // The bytes of the state's file, equal to dumpJson(encoder.encode(state), pretty) with an
    // ISO 8601 encoder. Rows equal byte for byte to a row of the previous call reuse its text.
    // Safe to call from several threads.
    std::string encode(const TarvikState& state);

private:
    struct CachedRow {
        // Shared with the state it was written from rather than copied: a row that state's
        // owner changes later becomes another row there.
        std::shared_ptr<const PendingThread> row;
        std::string text;
    };

    // Appends the row list, reusing kept text, and moves what it used or made into `kept`.
    void appendRows(std::string& out, const RowList& rows, const JsonEncoder& encoder,
                    std::unordered_map<Uuid, CachedRow>& kept);

    std::mutex mutex_;
    std::unordered_map<Uuid, CachedRow> rows_;
    size_t lastSize_ = 0;
};

}  // namespace tarvik
