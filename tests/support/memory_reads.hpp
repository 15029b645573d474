#pragma once

// Counts read from a running application's memory database by a second reader beside it, for
// application tests. Header only: the programs that use it link SQLite.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::testing {

// The first column of the query's first row; -1 when the database cannot be read.
inline int64_t count(const std::filesystem::path& database, const char* query, const std::vector<std::string>& values = {}) {
    sqlite3* connection = nullptr;
    int64_t result = -1;
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, query, -1, &statement, nullptr) == SQLITE_OK) {
            for (size_t index = 0; index < values.size(); ++index)
                sqlite3_bind_text(statement, static_cast<int>(index + 1), values[index].c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) result = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return result;
}

// Captures of a window holding a text.
inline int64_t observationsOf(const std::filesystem::path& database, const std::string& windowName, const std::string& text) {
    return count(database, "SELECT count(*) FROM observations WHERE window_name = ? AND text LIKE ?",
                 {windowName, "%" + text + "%"});
}

}  // namespace tarvik::testing
