#pragma once

// What the application remembers about the one-time contact request, and the person's answer
// queued for delivery.

#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace tarvik {

// `setup` follows a first-run setup finished in this launch; every other ask is `update`.
enum class ContactAskVariant { setup, update };
TARVIK_ENUM_NAMES(ContactAskVariant, {ContactAskVariant::setup, "setup"}, {ContactAskVariant::update, "update"});

// The person's answer, queued in the state and posted to the web service as the same object.
struct ContactSubmission {
    // Limits in UTF-16 code units.
    static constexpr size_t nameLimit = 100;
    static constexpr size_t emailLimit = 254;
    static constexpr size_t useLimit = 2000;

    std::optional<std::string> installId{};
    std::string name{};
    std::string email{};
    std::string use{};
    bool wantsUpdates = false;
    // The empty text when the version is unknown.
    std::string appVersion{};
    ContactAskVariant askedAt = ContactAskVariant::update;

    // Strict: every key but "installId" is required with its JSON type.
    static ContactSubmission decode(const JsonReader& reader);
    // "installId" is always written, null when unknown.
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const ContactSubmission&) const = default;
};

struct ContactAskState {
    // The application version the request was last shown for.
    std::optional<std::string> lastShownVersion{};
    bool sent = false;
    bool declined = false;
    // An answer the web service has neither accepted nor refused yet.
    std::optional<ContactSubmission> pending{};

    // Each key is read leniently (an unreadable value is absent, or false, and reported); only
    // a value that is not an object fails.
    static ContactAskState decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;
    bool operator==(const ContactAskState&) const = default;
};

}  // namespace tarvik
