#pragma once

// The work-log account model: the stored account, its tier and links, the account as the brain
// proposes it and the refusal of a proposal. The work log turns proposals into stored accounts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "model/work_destination.hpp"

namespace tarvik {

enum class AccountTier { window, fourHour, day, week };

TARVIK_ENUM_NAMES(AccountTier,
                  {AccountTier::window, "window"},
                  {AccountTier::fourHour, "fourHour"},
                  {AccountTier::day, "day"},
                  {AccountTier::week, "week"});

// "Window", "Four hours", "One day", "One week": the tier's word in recall labels.
std::string_view recallWord(AccountTier tier);

// A link seen in the captures of an account's span.
struct AccountLink {
    std::string url{};
    WorkDestinationEvidenceRole role = WorkDestinationEvidenceRole::sourceDocument;
    std::optional<std::string> label{};
    std::optional<std::string> appName{};
    std::optional<std::string> bundleIdentifier{};
    std::vector<std::string> sourceObservationIDs{};

    // Strict, except that a missing "sourceObservationIDs" reads as an empty list.
    static AccountLink decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const AccountLink&) const = default;
};

// One stored work-log account. The memory database keeps it in a table; it has no JSON form.
struct Account {
    std::string id{};
    AccountTier tier = AccountTier::window;
    Date windowStart{};
    Date windowEnd{};
    Date writtenAt{};
    // Trimmed, 1 to 80 characters, without the "# " mark.
    std::string title{};
    // The account text in the layout of worklog/account_text.hpp.
    std::string markdown{};
    // What the account cites, in order of first citation, each once.
    std::vector<std::string> sourceIDs{};
    std::vector<AccountLink> links{};

    bool operator==(const Account&) const = default;
};

// The account as the brain returns it. All five keys are required and read strictly.
struct ProposedAccount {
    std::string title{};
    std::string whatHappened{};
    std::string exactThings{};
    std::string openAtEnd{};
    // 1-based key numbers of the window input's entries.
    std::vector<int64_t> sourceKeys{};

    static ProposedAccount decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const ProposedAccount&) const = default;
};

// The refusal of a proposed account. what() is its message.
class AccountValidationError : public Error {
public:
    struct EmptyField {
        std::string field{};
        bool operator==(const EmptyField&) const = default;
    };
    struct FieldTooLong {
        std::string field{};
        int64_t characters = 0;
        int64_t limit = 0;
        bool operator==(const FieldTooLong&) const = default;
    };
    struct UnknownSourceIDs {
        std::vector<std::string> ids{};
        bool operator==(const UnknownSourceIDs&) const = default;
    };
    struct UnknownSourceKeys {
        std::vector<int64_t> keys{};
        bool operator==(const UnknownSourceKeys&) const = default;
    };
    struct MissingAccount {
        bool operator==(const MissingAccount&) const = default;
    };
    using Reason = std::variant<EmptyField, FieldTooLong, UnknownSourceIDs, UnknownSourceKeys, MissingAccount>;

    explicit AccountValidationError(Reason reason);

    const Reason& reason() const { return reason_; }
    bool operator==(const AccountValidationError& other) const { return reason_ == other.reason_; }

    static std::string message(const Reason& reason);

private:
    Reason reason_;
};

namespace Accounts {

inline constexpr size_t maximumTitleCharacters = 80;
inline constexpr size_t maximumStoryCharacters = 3000;
inline constexpr size_t maximumExactThingsCharacters = 3000;
inline constexpr size_t maximumOpenAtEndCharacters = 800;

// "Four hours account 2025-03-04 08:00–12:00", in the given time zone (the machine's by default).
std::string recallContext(const Account& account);
std::string recallContext(const Account& account, std::string_view timeZone);

}  // namespace Accounts

}  // namespace tarvik
