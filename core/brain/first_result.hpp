#pragma once

// Onboarding's first look: the open windows offered to the brain, and which one it picked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik {

struct FirstResultWindow {
    // 1-based number of the window in the request.
    int64_t index = 0;
    std::string appName{};
    std::optional<std::string> bundleIdentifier{};
    std::string windowName{};
    // The window's text as sent, possibly cut.
    std::string text{};

    bool operator==(const FirstResultWindow&) const = default;
};

struct FirstResultRequest {
    // In number order.
    std::vector<FirstResultWindow> windows{};

    bool operator==(const FirstResultRequest&) const = default;
};

// Both members absent means the first look found nothing.
struct FirstResultResponse {
    std::optional<int64_t> windowIndex{};
    std::optional<std::string> title{};

    static FirstResultResponse none() { return {}; }

    // Missing or null members are absent.
    static FirstResultResponse decode(const JsonReader& reader);
    // Leaves absent members out.
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const FirstResultResponse&) const = default;
};

namespace FirstResultResponseSchema {

// The draft-07 schema of the answer: exactly "windowIndex" (an integer or null) and "title" (a
// text of at most 100 characters, or null). Made once; safe from any thread.
const std::string& data();

}  // namespace FirstResultResponseSchema

}  // namespace tarvik
