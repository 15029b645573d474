#pragma once

// A thin owner of one SQLite connection and its prepared statements. Every value reaches SQL as
// a bound parameter; statement text is always the program's own.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tarvik {

// An error reported by SQLite. what() is "<context>: <SQLite message> (<extended code>)".
class SqliteError : public Error {
public:
    SqliteError(int extendedCode, std::string sqliteMessage, const std::string& context, int systemErrorNumber = 0);

    int extendedCode() const { return extendedCode_; }
    int primaryCode() const { return extendedCode_ & 0xff; }
    // SQLite's own message for the failure; may be empty.
    const std::string& sqliteMessage() const { return sqliteMessage_; }
    // The errno of the system call that failed under SQLite (a disk I/O error's cause); 0 when
    // none is known.
    int systemErrorNumber() const { return systemErrorNumber_; }
    // The disk (or the person's quota on it) had no room for what SQLite had to write.
    bool isOutOfSpace() const;

private:
    int extendedCode_;
    std::string sqliteMessage_;
    int systemErrorNumber_;
};

class SqliteConnection;

namespace detail {
// The connection's prepared statements not in use, by their text, each reset and without bindings.
struct SqliteStatementCache {
    std::map<std::string, sqlite3_stmt*, std::less<>> idle;
};
}  // namespace detail

// One prepared statement. Parameters are numbered from 1, columns from 0. A statement made again
// with the same text on the same connection reuses the compiled one: when it goes it is reset,
// its bindings cleared, and kept by the connection for the next.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    SqliteStatement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    SqliteStatement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    template <class T>
    SqliteStatement& bind(int index, const std::optional<T>& value) {
        if (!value) return bindNull(index);
        return bind(index, *value);
    }

    // Binds the values to parameters 1, 2, … in order.
    template <class... Values>
    SqliteStatement& bindAll(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done. Throws SqliteError.
    bool step();
    // Runs a statement that returns no rows (or whose rows are not needed) to completion.
    void run();
    // Clears the row position and the bindings so the statement can run again.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<int64_t> optionalInt64(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    SqliteConnection* connection_;
    sqlite3_stmt* statement_ = nullptr;
    std::string sql_;
    // Gone with the connection: a statement that outlives it is finalized instead.
    std::weak_ptr<detail::SqliteStatementCache> cache_;
};

// How a connection opens its file.
enum class SqliteOpenMode {
    // Read-write, creating the file when missing.
    readWriteCreate,
    // Read-only; SQLite still recovers a journal or write-ahead log beside the file.
    readOnly,
    // Read-only without locks and without looking for a journal or write-ahead log: only for a
    // file that no connection holds open.
    readOnlyImmutable,
};

// One connection. Not thread-safe: its owner serialises every use.
class SqliteConnection {
public:
    // Opens (creating when missing) the database file read-write. Throws SqliteError.
    explicit SqliteConnection(const std::filesystem::path& path);
    // Opens the database file in the given mode. Throws SqliteError.
    SqliteConnection(const std::filesystem::path& path, SqliteOpenMode mode);
    // An in-memory database.
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs SQL text of the program's own (one or more statements, no parameters).
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql) { return SqliteStatement(*this, sql); }

    int64_t changes() const;
    int64_t lastInsertRowid() const;
    bool inTransaction() const;

    // For a file the program did not write itself: refuses writes to the schema tables and
    // stops the schema from running functions with side effects (SQLite's defensive mode, and
    // an untrusted schema).
    void distrustSchema();

    // Copies the write-ahead log into the database and truncates it to nothing. False when a
    // reader or writer on another connection kept it from completing; throws SqliteError for
    // other failures.
    bool checkpointTruncating();

    // Closes the connection; throws SqliteError (and stays open) when SQLite refuses.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    sqlite3* handle() const { return handle_; }
    // Throws the connection's current error with `context`.
    [[noreturn]] void fail(int code, const std::string& context) const;

private:
    friend class SqliteStatement;
    void openAt(const std::string& name, int flags);
    // Finalizes the statements kept for reuse, before the connection closes.
    void dropCachedStatements();

    sqlite3* handle_ = nullptr;
    std::shared_ptr<detail::SqliteStatementCache> statements_ = std::make_shared<detail::SqliteStatementCache>();
};

// While it lives, statements on the connection fail with SQLITE_INTERRUPT soon after `stop` is
// requested: a long copy must not hold up the quit. An empty token changes nothing.
class SqliteStopGuard {
public:
    SqliteStopGuard(SqliteConnection& connection, std::stop_token stop);
    ~SqliteStopGuard();
    SqliteStopGuard(const SqliteStopGuard&) = delete;
    SqliteStopGuard& operator=(const SqliteStopGuard&) = delete;

private:
    SqliteConnection& connection_;
    std::stop_token stop_;
};

// A transaction: BEGIN IMMEDIATE for writes, BEGIN (deferred) for reads that need one
// consistent view. commit() commits; destruction without commit rolls back.
class SqliteTransaction {
public:
    enum class Kind { read, write };
    explicit SqliteTransaction(SqliteConnection& connection, Kind kind = Kind::write);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& connection_;
    bool finished_ = false;
};

// "table.a, table.b" from the column list "a, b": the list a join selects from one of its tables.
std::string qualifiedColumns(std::string_view table, std::string_view columns);

}  // namespace tarvik
