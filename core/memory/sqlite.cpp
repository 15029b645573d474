#include "memory/sqlite.hpp"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <limits>

namespace tarvik {

namespace {

std::string describe(int code, const std::string& message, const std::string& context) {
    return context + ": " + (message.empty() ? std::string(sqlite3_errstr(code)) : message) + " (" +
           std::to_string(code) + ")";
}

}  // namespace

SqliteError::SqliteError(int extendedCode, std::string sqliteMessage, const std::string& context, int systemErrorNumber)
    : Error(describe(extendedCode, sqliteMessage, context)),
      extendedCode_(extendedCode),
      sqliteMessage_(std::move(sqliteMessage)),
      systemErrorNumber_(systemErrorNumber) {}

bool SqliteError::isOutOfSpace() const {
    return primaryCode() == SQLITE_FULL || systemErrorNumber_ == ENOSPC || systemErrorNumber_ == EDQUOT;
}

namespace {

// How many compiled statements a connection keeps for reuse; texts beyond them are compiled each
// time, as texts made to measure (a list of a given length) would otherwise pile up.
constexpr size_t cachedStatementLimit = 64;

}  // namespace

SqliteStatement::SqliteStatement(SqliteConnection& connection, std::string_view sql)
    : connection_(&connection), sql_(sql), cache_(connection.statements_) {
    if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw SqliteError(SQLITE_TOOBIG, "", "prepare");
    }
    detail::SqliteStatementCache& cache = *connection.statements_;
    if (const auto kept = cache.idle.find(sql); kept != cache.idle.end()) {
        statement_ = kept->second;
        cache.idle.erase(kept);
        return;
    }
    const int code = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) connection.fail(code, "prepare \"" + std::string(sql.substr(0, 80)) + "\"");
}

SqliteStatement::~SqliteStatement() {
    if (!statement_) return;
    const std::shared_ptr<detail::SqliteStatementCache> cache = cache_.lock();
    if (!cache || cache->idle.size() >= cachedStatementLimit || cache->idle.contains(sql_)) {
        sqlite3_finalize(statement_);
        return;
    }
    // Reset, it holds no lock and no transaction open while it waits.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    cache->idle.emplace(std::move(sql_), statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_), sql_(std::move(other.sql_)), cache_(std::move(other.cache_)) {
    other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    const int code = sqlite3_bind_null(statement_, index);
    if (code != SQLITE_OK) connection_->fail(code, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    const int code = sqlite3_bind_int64(statement_, index, value);
    if (code != SQLITE_OK) connection_->fail(code, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    const int code = sqlite3_bind_double(statement_, index, value);
    if (code != SQLITE_OK) connection_->fail(code, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view value) {
    const int code = sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK) connection_->fail(code, "bind");
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    connection_->fail(code, "step \"" + std::string(sqlite3_sql(statement_)).substr(0, 80) + "\"");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(statement_); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int64_t SqliteStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes) return {};
    return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<int64_t> SqliteStatement::optionalInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

namespace {

constexpr int readWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// A "file:" URI of a path: every byte outside the unreserved set is percent-encoded, so no
// character of the path can add a query parameter.
std::string fileUri(const std::filesystem::path& path, std::string_view query) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char byte : std::filesystem::absolute(path).string()) {
        const bool plain = std::isalnum(byte) != 0 || byte == '/' || byte == '-' || byte == '_' || byte == '.' ||
                           byte == '~';
        if (plain) {
            uri.push_back(static_cast<char>(byte));
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4]);
            uri.push_back(hex[byte & 0xf]);
        }
    }
    uri += query;
    return uri;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& path) { openAt(path.string(), readWriteFlags); }

SqliteConnection::SqliteConnection(const std::filesystem::path& path, SqliteOpenMode mode) {
    switch (mode) {
    case SqliteOpenMode::readWriteCreate:
        openAt(path.string(), readWriteFlags);
        break;
    case SqliteOpenMode::readOnly:
        openAt(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        break;
    case SqliteOpenMode::readOnlyImmutable:
        openAt(fileUri(path, "?immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
        break;
    }
}

SqliteConnection::SqliteConnection() { openAt(":memory:", readWriteFlags); }

void SqliteConnection::distrustSchema() {
    int ignored = 0;
    if (sqlite3_db_config(handle_, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored) != SQLITE_OK ||
        sqlite3_db_config(handle_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored) != SQLITE_OK) {
        fail(SQLITE_ERROR, "distrust schema");
    }
}

void SqliteConnection::openAt(const std::string& name, int flags) {
    const int code = sqlite3_open_v2(name.c_str(), &handle_, flags, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = handle_ ? sqlite3_errmsg(handle_) : "";
        const int extended = handle_ ? sqlite3_extended_errcode(handle_) : code;
        const int system = handle_ ? sqlite3_system_errno(handle_) : 0;
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        throw SqliteError(extended, message, "open", system);
    }
    sqlite3_extended_result_codes(handle_, 1);
}

SqliteConnection::~SqliteConnection() {
    dropCachedStatements();
    if (handle_) sqlite3_close_v2(handle_);
}

void SqliteConnection::dropCachedStatements() {
    for (const auto& [sql, statement] : statements_->idle) sqlite3_finalize(statement);
    statements_->idle.clear();
}

void SqliteConnection::execute(std::string_view sql) {
    const std::string text(sql);
    const int code = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(code, "execute \"" + text.substr(0, 80) + "\"");
}

int64_t SqliteConnection::changes() const { return sqlite3_changes64(handle_); }

int64_t SqliteConnection::lastInsertRowid() const { return sqlite3_last_insert_rowid(handle_); }

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(handle_) == 0; }

SqliteStopGuard::SqliteStopGuard(SqliteConnection& connection, std::stop_token stop)
    : connection_(connection), stop_(std::move(stop)) {
    if (!stop_.stop_possible()) return;
    // Asked every thousand virtual-machine steps: cheap next to the copy, prompt on a quit.
    sqlite3_progress_handler(
        connection_.handle(), 1000,
        [](void* token) { return static_cast<const std::stop_token*>(token)->stop_requested() ? 1 : 0; }, &stop_);
}

SqliteStopGuard::~SqliteStopGuard() {
    if (stop_.stop_possible() && connection_.isOpen()) sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
}

bool SqliteConnection::checkpointTruncating() {
    const int code = sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return false;
    if (code != SQLITE_OK) fail(code, "checkpoint");
    return true;
}

void SqliteConnection::close() {
    if (!handle_) return;
    dropCachedStatements();
    const int code = sqlite3_close(handle_);
    if (code != SQLITE_OK) fail(code, "close");
    handle_ = nullptr;
}

void SqliteConnection::fail(int code, const std::string& context) const {
    const int extended = handle_ ? sqlite3_extended_errcode(handle_) : code;
    // The connection's message belongs to its last failing call; keep it only when it matches.
    std::string message;
    int system = 0;
    if (handle_ && (extended & 0xff) == (code & 0xff)) {
        message = sqlite3_errmsg(handle_);
        system = sqlite3_system_errno(handle_);
    }
    throw SqliteError((extended & 0xff) == (code & 0xff) ? extended : code, message, context, system);
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Kind kind) : connection_(connection) {
    connection_.execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
    if (finished_ || !connection_.inTransaction()) return;
    sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    connection_.execute("COMMIT");
    finished_ = true;
}

std::string qualifiedColumns(std::string_view table, std::string_view columns) {
    std::string result;
    size_t start = 0;
    while (start < columns.size()) {
        size_t end = columns.find(',', start);
        if (end == std::string_view::npos) end = columns.size();
        std::string_view column = columns.substr(start, end - start);
        while (!column.empty() && column.front() == ' ') column.remove_prefix(1);
        if (!result.empty()) result += ", ";
        result += std::string(table) + "." + std::string(column);
        start = end + 1;
    }
    return result;
}

}  // namespace tarvik
