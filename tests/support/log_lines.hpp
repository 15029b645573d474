#pragma once

// The log lines of one category, collected while the object lives.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.hpp"

namespace tarvik::testing {

class CategoryLogLines {
public:
    explicit CategoryLogLines(std::string category) {
        std::lock_guard lock(mutex());
        shared().category = std::move(category);
        shared().lines.clear();
        setLogSinkForTesting([](std::string_view, std::string_view category, LogLevel level, std::string_view message) {
            std::lock_guard lock(mutex());
            if (category == shared().category) shared().lines.push_back({level, std::string(message)});
        });
    }
    ~CategoryLogLines() { setLogSinkForTesting(nullptr); }
    CategoryLogLines(const CategoryLogLines&) = delete;
    CategoryLogLines& operator=(const CategoryLogLines&) = delete;

    struct Line {
        LogLevel level;
        std::string message;
        bool operator==(const Line&) const = default;
    };
    // The lines so far, and forgets them.
    std::vector<Line> take() {
        std::lock_guard lock(mutex());
        return std::exchange(shared().lines, {});
    }

private:
    struct Shared {
        std::string category;
        std::vector<Line> lines;
    };
    static Shared& shared() {
        static Shared all;
        return all;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

}  // namespace tarvik::testing
