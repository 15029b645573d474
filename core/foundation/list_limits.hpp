#pragma once

// Cutting a list to its first or last N elements, the two ways bounded lists keep their limit.

#include <cstddef>
#include <vector>

namespace tarvik {

// Keeps the first `limit` elements (all when there are no more).
template <class T>
void keepFirst(std::vector<T>& values, size_t limit) {
    if (values.size() > limit) values.erase(values.begin() + static_cast<std::ptrdiff_t>(limit), values.end());
}

// Keeps the last `limit` elements, in their order (all when there are no more).
template <class T>
void keepLast(std::vector<T>& values, size_t limit) {
    if (values.size() > limit) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(limit));
}

}  // namespace tarvik
