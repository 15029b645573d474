#pragma once

// The full-text index of captures, `observations_fts`. It is contentless: it keeps no copy of
// the text, so removing a capture's entry needs the values it was indexed with. Triggers keep
// full-text rows in step on their own; a delta row is indexed with its full text, which only
// the store can rebuild, so the store indexes and unindexes delta rows itself.

#include <string>
#include <string_view>

#include "memory/sqlite.hpp"

namespace tarvik {

// Creates the contentless capture index and its three triggers (the index must not exist).
void createObservationIndex(SqliteConnection& connection);

// Whether the capture index is the earlier form that keeps its own copy of every text.
bool observationIndexKeepsText(SqliteConnection& connection);

// Indexes a just-inserted delta row by its full text instead of the changed lines the insert
// trigger indexed.
void indexDeltaCapture(SqliteConnection& connection, int64_t rowid, const std::string& changedText,
                       const std::string& fullText, const std::string& appName, const std::string& windowName);

namespace detail {
std::string deltaRowsQuery(std::string_view condition);
void unindexDeltaRows(SqliteConnection& connection, SqliteStatement& rows);
}  // namespace detail

// Takes out of the index every delta row that `condition` (over `observations`, unqualified
// columns, parameters bound by `bind`) selects, so the rows can then be deleted. Runs before the
// delete, while their bases are still there to rebuild their texts from; a row whose chain is
// already broken is taken out by the terms the index holds for it.
template <class Bind>
void unindexDeltaCaptures(SqliteConnection& connection, std::string_view condition, Bind&& bind) {
    SqliteStatement rows = connection.prepare(detail::deltaRowsQuery(condition));
    bind(rows);
    detail::unindexDeltaRows(connection, rows);
}

}  // namespace tarvik
