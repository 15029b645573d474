#pragma once

// A pasted API key: which vendor's key the text is, and the one sentence shown for each reason a
// typed key was not taken. Every page where a person pastes a key (the Assistant settings, the
// add-key window, setup) goes through these and through the view model's check-and-save
// operations, so all of them refuse and word a key alike.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "backends/api_key_checks.hpp"
#include "viewmodel/brain_discovery.hpp"

namespace tarvik {

// Pasted text recognised as a key, trimmed of white space and line breaks at both ends.
struct TypedKey {
    enum class Vendor { anthropic, openRouter };
    Vendor vendor = Vendor::openRouter;
    std::string key{};

    // None when the trimmed text has neither key's shape. The Anthropic shape is tested first.
    static std::optional<TypedKey> classify(std::string_view text);

    bool operator==(const TypedKey&) const = default;
};

// The outcome of checking and saving a typed OpenRouter key.
struct KeyEntryResult {
    struct Saved {
        std::string maskedKey;
        // The working status the check returned, limit and amounts included.
        OpenRouterKeyStatus status;
        bool operator==(const Saved&) const = default;
    };
    std::variant<Saved, KeyEntryError> value;
    bool operator==(const KeyEntryResult&) const = default;
};

namespace KeyEntry {

inline constexpr std::string_view anthropicPrefix = "sk-ant-";
inline constexpr std::string_view openRouterPrefix = "sk-or-";

// The sentence shown wherever a refusal is shown: under a key field, on the setup window's key
// page, and as the OpenRouter line after a failed model switch.
std::string line(KeyEntryError error);

}  // namespace KeyEntry

}  // namespace tarvik
