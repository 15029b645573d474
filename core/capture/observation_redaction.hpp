#pragma once

// Secret masking: every piece of screen text the application keeps passes through `redact`
// first. Secrets and personal numbers are replaced in place by "[REDACTED:<rule id>]"; text that
// must not be kept at all (a recovery phrase, payment words beside a card-like number, a card
// entry form) comes back with a drop reason. The caller decides what to do with that reason.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/linear_regex.hpp"

namespace tarvik::ObservationRedaction {

// Every mask starts with this; a stretch already holding it (in any letter case) is never
// masked or counted again.
inline constexpr std::string_view markerPrefix = "[REDACTED:";

enum class DropReason { cryptoSeedPhrase, paymentCardContext, paymentCardEntryForm };
TARVIK_ENUM_NAMES(DropReason,
                  {DropReason::cryptoSeedPhrase, "crypto-seed-phrase"},
                  {DropReason::paymentCardContext, "payment-keyword-and-card-number"},
                  {DropReason::paymentCardEntryForm, "payment-card-entry-form"});

struct Outcome {
    // The masked text; every line end is a line feed.
    std::string text;
    int redactionCount = 0;
    // Set when the text must not be kept.
    std::optional<DropReason> dropReason;
    // Rule id to the number of its hits; rules without hits have no entry.
    std::map<std::string, int> hitsByRule;

    bool operator==(const Outcome&) const = default;
};

enum class MaskStrategy {
    // The whole match becomes the marker.
    full,
    // Only the value after the first ":" or "=" becomes the marker; name, separator, the
    // blanks after it and surrounding quotes stay.
    valueAfterSeparator,
};

enum class Checksum { luhn, ibanMod97 };

namespace RuleAction {
struct Redact {
    MaskStrategy strategy = MaskStrategy::full;
    bool operator==(const Redact&) const = default;
};
struct CountPaymentKeyword {
    bool operator==(const CountPaymentKeyword&) const = default;
};
struct CountPaymentCardNumber {
    bool operator==(const CountPaymentCardNumber&) const = default;
};
// Applied to the line with blanks trimmed; only a line that is nothing but the label counts.
struct CountPaymentFormLabel {
    bool operator==(const CountPaymentFormLabel&) const = default;
};
struct CountSeedPhraseKeyword {
    bool operator==(const CountSeedPhraseKeyword&) const = default;
};
}  // namespace RuleAction

using Action = std::variant<RuleAction::Redact, RuleAction::CountPaymentKeyword, RuleAction::CountPaymentCardNumber,
                            RuleAction::CountPaymentFormLabel, RuleAction::CountSeedPhraseKeyword>;

struct Rule {
    std::string id;
    // ICU syntax, matched in time linear in the line.
    LinearRegex regex;
    Action action;
    // A test every match must pass before it is masked.
    std::optional<Checksum> checksum;
};

// The line rules in the order they are applied, built once on first use (thread-safe) and
// only read afterwards.
const std::vector<Rule>& rules();

// The masked text, the number of masks, the drop reason and the hits per rule. Pure and
// thread-safe; never throws. Every pattern runs in time linear in the text, so the outcome of any
// text depends on the patterns alone, and a text built to make a pattern backtrack costs no more
// than ordinary text of its size.
Outcome redact(std::string_view text);

// The Luhn check of ISO/IEC 7812-1 over the decimal digits of `candidate` (other characters
// skipped); false unless there are 13 to 19 digits.
bool passesLuhn(std::string_view candidate);
// The ISO 13616 mod-97 check over `candidate` with its spaces removed; false unless it has 15
// to 34 characters, all digits or capitals A to Z.
bool passesIbanMod97(std::string_view candidate);

}  // namespace tarvik::ObservationRedaction
