#include "worklog/account_text.hpp"

#include <set>

#include "brain/account_writing_request.hpp"
#include "foundation/text.hpp"

namespace tarvik::AccountText {

std::string openAtEndHeading(AccountTier tier) {
    switch (tier) {
        case AccountTier::window:
            return "Open at the end of the window";
        case AccountTier::fourHour:
            return "Open at the end of the four hours";
        case AccountTier::day:
            return "Open at the end of the day";
        case AccountTier::week:
            return "Open at the end of the week";
    }
    return "Open at the end of the window";
}

std::string compose(AccountTier tier, std::string_view title, std::string_view whatHappened,
                    std::string_view exactThings, std::string_view openAtEnd) {
    std::string text;
    text.reserve(title.size() + whatHappened.size() + exactThings.size() + openAtEnd.size() + 128);
    text += "# ";
    text += title;
    text += "\n\n## What happened\n\n";
    text += whatHappened;
    if (!exactThings.empty()) {
        text += "\n\n## Exact things worth keeping\n\n";
        text += exactThings;
    }
    if (!openAtEnd.empty()) {
        text += "\n\n## ";
        text += openAtEndHeading(tier);
        text += "\n\n";
        text += openAtEnd;
    }
    return text;
}

std::string titleLine(std::string_view markdown) {
    const std::string_view line = markdown.substr(0, markdown.find('\n'));
    if (!line.starts_with("# ")) return {};
    return std::string(line);
}

std::string openAtEnd(std::string_view markdown, AccountTier tier) {
    const std::string needle = "## " + openAtEndHeading(tier);
    const size_t found = markdown.find(needle);
    if (found == std::string_view::npos) return {};
    std::string_view rest = markdown.substr(found + needle.size());
    rest = rest.substr(0, rest.find("\n## "));
    return text::trimmingWhiteSpaceAndNewlines(rest);
}

std::string openAtEndSection(std::string_view markdown, AccountTier tier) {
    const std::string body = openAtEnd(markdown, tier);
    if (body.empty()) return {};
    return "## " + openAtEndHeading(tier) + "\n\n" + body;
}

}  // namespace tarvik::AccountText

namespace tarvik {

namespace Accounts {
namespace {

// Trims a field and checks its length in user-perceived characters.
std::string checkedField(std::string_view value, const char* field, size_t limit, bool required) {
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(value);
    if (required && trimmed.empty()) throw AccountValidationError(AccountValidationError::EmptyField{field});
    const size_t characters = text::graphemeCount(trimmed);
    if (characters > limit) {
        throw AccountValidationError(AccountValidationError::FieldTooLong{
            field, static_cast<int64_t>(characters), static_cast<int64_t>(limit)});
    }
    return trimmed;
}

}  // namespace

Account account(const std::optional<ProposedAccount>& proposal, const AccountWritingRequest& request, Date writtenAt,
                std::string id) {
    if (!proposal) throw AccountValidationError(AccountValidationError::MissingAccount{});
    const std::string title = checkedField(proposal->title, "title", maximumTitleCharacters, true);
    const std::string story = checkedField(proposal->whatHappened, "story", maximumStoryCharacters, true);
    const std::string exactThings =
        checkedField(proposal->exactThings, "exact things", maximumExactThingsCharacters, false);
    const std::string openAtEnd =
        checkedField(proposal->openAtEnd, "open-at-the-end list", maximumOpenAtEndCharacters, false);

    const std::vector<std::string>& windowIDs = request.window.sourceIDs;
    std::vector<int64_t> invalidKeys;
    for (const int64_t key : proposal->sourceKeys) {
        if (key < 1 || static_cast<uint64_t>(key) > windowIDs.size()) invalidKeys.push_back(key);
    }
    if (!invalidKeys.empty()) throw AccountValidationError(AccountValidationError::UnknownSourceKeys{invalidKeys});

    std::vector<std::string> cited;
    cited.reserve(proposal->sourceKeys.size());
    for (const int64_t key : proposal->sourceKeys) cited.push_back(windowIDs[static_cast<size_t>(key - 1)]);

    // Keys map into the window's own ids, so this holds by construction; it guards the
    // invariant that an account cites only its own window.
    const std::set<std::string> known(windowIDs.begin(), windowIDs.end());
    std::vector<std::string> outside;
    for (const std::string& citedID : cited) {
        if (!known.contains(citedID)) outside.push_back(citedID);
    }
    if (!outside.empty()) throw AccountValidationError(AccountValidationError::UnknownSourceIDs{outside});

    std::vector<std::string> sourceIDs;
    std::set<std::string> seen;
    for (std::string& citedID : cited) {
        if (seen.insert(citedID).second) sourceIDs.push_back(std::move(citedID));
    }
    if (sourceIDs.empty()) throw AccountValidationError(AccountValidationError::EmptyField{"cited captures"});

    return Account{
        .id = std::move(id),
        .tier = request.tier,
        .windowStart = request.window.start,
        .windowEnd = request.window.end,
        .writtenAt = writtenAt,
        .title = title,
        .markdown = AccountText::compose(request.tier, title, story, exactThings, openAtEnd),
        .sourceIDs = std::move(sourceIDs),
        .links = request.window.links,
    };
}

std::string openAtEnd(const Account& account) { return AccountText::openAtEnd(account.markdown, account.tier); }

std::string openAtEndSection(const Account& account) {
    return AccountText::openAtEndSection(account.markdown, account.tier);
}

std::string titleLine(const Account& account) { return AccountText::titleLine(account.markdown); }

}  // namespace Accounts

}  // namespace tarvik
