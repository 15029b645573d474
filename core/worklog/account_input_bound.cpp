#include "worklog/account_input_bound.hpp"

#include <algorithm>

namespace tarvik::AccountInputBound {
namespace {

constexpr std::string_view keyPrefix = "--- key=";
constexpr std::string_view keySeparator = " \u00B7 ";
constexpr std::string_view headEnd = " ---";
constexpr std::string_view partSeparator = "\n\n";

size_t renderedSize(const Entry& entry, size_t key) {
    size_t size = keyPrefix.size() + std::to_string(key).size() + keySeparator.size() + entry.label.size() +
                  headEnd.size();
    if (entry.body) size += 1 + entry.body->size();
    return size;
}

void appendRendered(std::string& text, const Entry& entry, size_t key) {
    text += keyPrefix;
    text += std::to_string(key);
    text += keySeparator;
    text += entry.label;
    text += headEnd;
    if (entry.body) {
        text += '\n';
        text += *entry.body;
    }
}

}  // namespace

Bounded bound(const std::string& header, const std::vector<Entry>& entries,
              const std::function<std::string(size_t leftOut)>& note) {
    // Every entry but the last may go: repeats first, then by position.
    std::vector<size_t> candidates;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].isRepeat) candidates.push_back(i);
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (!entries[i].isRepeat) candidates.push_back(i);
    }

    std::vector<bool> leftOut(entries.size(), false);
    size_t leftOutCount = 0;
    std::string noteText;
    const auto size = [&] {
        size_t total = header.size();
        if (leftOutCount > 0) total += partSeparator.size() + noteText.size();
        size_t key = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (leftOut[i]) continue;
            total += partSeparator.size() + renderedSize(entries[i], ++key);
        }
        return total;
    };
    size_t next = 0;
    while (size() > maximumBytes && next < candidates.size()) {
        leftOut[candidates[next++]] = true;
        ++leftOutCount;
        noteText = note(leftOutCount);
    }

    Bounded result;
    result.text.reserve(size());
    result.text += header;
    if (leftOutCount > 0) {
        result.text += partSeparator;
        result.text += noteText;
    }
    size_t key = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (leftOut[i]) continue;
        result.text += partSeparator;
        appendRendered(result.text, entries[i], ++key);
        result.sourceIDs.push_back(entries[i].id);
    }
    return result;
}

}  // namespace tarvik::AccountInputBound
