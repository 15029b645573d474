#include "home/contact_ask.hpp"

#include <algorithm>

#include "backup/backup_manifest.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"

namespace tarvik {
namespace {

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char32_t scalar : text::scalars(text)) units += scalar >= 0x10000 ? 2 : 1;
    return units;
}

std::string cutToUTF16(const std::string& text, size_t limit) {
    if (utf16Length(text) <= limit) return text;
    std::string cut;
    size_t units = 0;
    for (const std::string& character : text::graphemes(text)) {
        units += utf16Length(character);
        if (units > limit) break;
        cut += character;
    }
    return cut;
}

std::string trimmed(std::string_view text) { return text::trimmingWhiteSpaceAndNewlines(text); }

}  // namespace

bool ContactForm::looksLikeEmail(std::string_view text) {
    for (const char32_t scalar : text::scalars(text)) {
        if (text::isWhiteSpace(scalar)) return false;
    }
    if (std::count(text.begin(), text.end(), '@') != 1) return false;
    const size_t at = text.find('@');
    if (at == 0) return false;
    const std::string_view domain = text.substr(at + 1);
    const size_t dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return domain.back() != '.';
}

bool ContactForm::canSend() const {
    const std::string address = trimmed(email);
    if (trimmed(name).empty() && address.empty() && trimmed(use).empty()) return false;
    if (address.empty()) return !wantsUpdates;
    return looksLikeEmail(address);
}

ContactSubmission contactSubmission(const ContactForm& form, std::optional<std::string> installID,
                                    std::string appVersion, ContactAskVariant askedAt) {
    return ContactSubmission{.installId = std::move(installID),
                             .name = cutToUTF16(trimmed(form.name), ContactSubmission::nameLimit),
                             .email = cutToUTF16(trimmed(form.email), ContactSubmission::emailLimit),
                             .use = cutToUTF16(trimmed(form.use), ContactSubmission::useLimit),
                             .wantsUpdates = form.wantsUpdates,
                             .appVersion = std::move(appVersion),
                             .askedAt = askedAt};
}

std::optional<ContactAskVariant> ContactAskPolicy::variant(bool needsOnboarding,
                                                           const std::optional<ContactAskState>& state,
                                                           const std::optional<std::string>& appVersion,
                                                           bool firstRunSetupFinishedThisRun) {
    const ContactAskState ask = state.value_or(ContactAskState{});
    if (needsOnboarding || ask.sent || ask.declined || !appVersion || appVersion->empty()) return std::nullopt;
    if (ask.lastShownVersion && text::canonicallyEqual(*ask.lastShownVersion, *appVersion)) return std::nullopt;
    return firstRunSetupFinishedThisRun ? ContactAskVariant::setup : ContactAskVariant::update;
}

ContactDelivery::Outcome ContactDelivery::outcome(int status) {
    if (status == 200) return Outcome::delivered;
    if (status == 400) return Outcome::refused;
    return Outcome::retryLater;
}

HttpRequest ContactDelivery::request(const ContactSubmission& submission, const std::string& endpoint) {
    return HttpRequest{.method = "POST",
                       .url = endpoint,
                       .headers = {{"Content-Type", "application/json"}},
                       .body = dumpJson(submission.encode(JsonEncoder())),
                       .timeout = 60};
}

ContactDelivery::Outcome ContactDelivery::send(const ContactSubmission& submission, const std::string& endpoint,
                                               HttpSession& session, std::stop_token stop) {
    int status = 0;
    try {
        status = session.send(request(submission, endpoint), stop).status;
    } catch (const std::exception& error) {
        log(appSubsystem, "contact", LogLevel::error, "The contact answer was not sent; error type: {}",
            {errorTypeName(error)});
        return Outcome::retryLater;
    }
    if (status != 200) {
        log(appSubsystem, "contact", LogLevel::error, "The contact answer was not taken: HTTP {}", {status});
    }
    return outcome(status);
}

}  // namespace tarvik
