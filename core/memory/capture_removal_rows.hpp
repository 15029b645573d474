#pragma once

// The statements that removing captures runs inside the caller's write transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/observation_rows.hpp"
#include "memory/sqlite.hpp"

namespace tarvik {

// Rewrites as full text every capture whose delta base satisfies `baseCondition` (against the
// alias `base`) and which itself satisfies `dependentCondition` (alias `dependent`), so the
// base can go. `bind` binds the conditions' parameters, numbered from 1 in that order. Only
// direct dependents are rewritten, shallowest first. A dependent whose chain is already broken
// cannot be rebuilt and is left as it was (logged): it was unreadable before and stays so.
template <class Bind>
void materializeDependents(SqliteConnection& connection, std::string_view baseCondition,
                           std::string_view dependentCondition, Bind&& bind);

// Removes every occurrence of the capture id from the source ids and link citations of the
// ten-minute accounts that cite it exactly (a link left without captures is dropped). Throws
// invalidAccount for an unreadable candidate account.
void removeCaptureFromAccounts(SqliteConnection& connection, const std::string& captureID);

namespace detail {
std::string dependentsQuery(std::string_view baseCondition, std::string_view dependentCondition);
std::vector<StoredCaptureText> readDependents(SqliteStatement& statement);
void rewriteAsFullText(SqliteConnection& connection, const std::vector<StoredCaptureText>& dependents);
}  // namespace detail

template <class Bind>
void materializeDependents(SqliteConnection& connection, std::string_view baseCondition,
                           std::string_view dependentCondition, Bind&& bind) {
    SqliteStatement statement = connection.prepare(detail::dependentsQuery(baseCondition, dependentCondition));
    bind(statement);
    detail::rewriteAsFullText(connection, detail::readDependents(statement));
}

}  // namespace tarvik
