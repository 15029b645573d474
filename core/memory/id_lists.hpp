#pragma once

// Id lists bound into statements a chunk at a time, so no statement ever holds more
// parameters than SQLite allows however long the list.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvik::IdLists {

inline constexpr size_t chunkSize = 200;

// The ids without repeats, first occurrences in order.
inline std::vector<std::string> distinct(const std::vector<std::string>& ids) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
        if (seen.insert(id).second) result.push_back(id);
    }
    return result;
}

// "?, ?, ?" with `count` placeholders.
inline std::string placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text;
}

// Binds the ids, in order, to the parameters after `index`; returns the last parameter bound.
template <class Statement>
int bind(Statement& statement, int index, std::span<const std::string> ids) {
    for (const std::string& id : ids) statement.bind(++index, id);
    return index;
}

// Calls `work` with consecutive pieces of at most chunkSize ids.
template <class Work>
void forEachChunk(const std::vector<std::string>& ids, Work&& work) {
    for (size_t start = 0; start < ids.size(); start += chunkSize) {
        const size_t count = std::min(chunkSize, ids.size() - start);
        work(std::span<const std::string>(ids.data() + start, count));
    }
}

}  // namespace tarvik::IdLists
