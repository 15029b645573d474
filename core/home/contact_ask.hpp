#pragma once

// The one-time contact request: when it is due, what the sheet collects and when it may be
// sent, the answer built from it, and its delivery to the product's web service.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/http.hpp"
#include "home/contact_ask_state.hpp"

namespace tarvik {

// What the sheet collects, as typed.
struct ContactForm {
    std::string name{};
    std::string email{};
    std::string use{};
    bool wantsUpdates = false;

    // Something to send, an e-mail address when updates are wanted, and any address given of
    // the right shape (all judged trimmed).
    bool canSend() const;
    // One "@" after a non-empty part, no white space, and a domain with a "." that neither
    // starts nor ends it.
    static bool looksLikeEmail(std::string_view text);
    bool operator==(const ContactForm&) const = default;
};

// The answer of a form: the texts trimmed and cut to their limits in UTF-16 units without
// splitting a character.
ContactSubmission contactSubmission(const ContactForm& form, std::optional<std::string> installID,
                                    std::string appVersion, ContactAskVariant askedAt);

namespace ContactAskPolicy {

// The ask due now: none while setup is needed, once sent or declined, without an application
// version, or when already shown for this version; `setup` right after a first-run setup of this
// launch, else `update`.
std::optional<ContactAskVariant> variant(bool needsOnboarding, const std::optional<ContactAskState>& state,
                                         const std::optional<std::string>& appVersion,
                                         bool firstRunSetupFinishedThisRun);

}  // namespace ContactAskPolicy

namespace ContactDelivery {

// The contact endpoint of the product's web service.
inline constexpr std::string_view url = "https://tarvik.app/api/app-contact";

enum class Outcome { delivered, refused, retryLater };

// 200 delivered, 400 refused, anything else retryLater.
Outcome outcome(int status);
// A POST of the answer as compact JSON with sorted keys to the endpoint, 60 seconds at most.
HttpRequest request(const ContactSubmission& submission, const std::string& endpoint);
// One attempt; never throws (every failure is retryLater). Blocks the calling thread.
Outcome send(const ContactSubmission& submission, const std::string& endpoint, HttpSession& session,
             std::stop_token stop = {});

}  // namespace ContactDelivery

}  // namespace tarvik
