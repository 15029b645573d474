#pragma once

// The one layout of a work-log account's text: a title line and up to three sections under
// fixed headings, joined by blank lines. Everything that writes or reads an account's Markdown
// goes through here, and so does turning a proposed account into a stored one.

#include <optional>
#include <string>
#include <string_view>

#include "model/account.hpp"

namespace tarvik {

struct AccountWritingRequest;

}  // namespace tarvik

namespace tarvik::AccountText {

// "Open at the end of the window" / "… four hours" / "… day" / "… week".
std::string openAtEndHeading(AccountTier tier);

// The account text from already trimmed parts; `exactThings` and `openAtEnd` are left out
// when empty. No line break follows the last part.
std::string compose(AccountTier tier, std::string_view title, std::string_view whatHappened,
                    std::string_view exactThings, std::string_view openAtEnd);

// The first line when it begins with "# " (kept with its mark), else "".
std::string titleLine(std::string_view markdown);
// The text after the first "## <tier heading>" up to the next "\n## ", trimmed; "" when the
// heading does not occur.
std::string openAtEnd(std::string_view markdown, AccountTier tier);
// "## <heading>\n\n<body>", or "" when the body is empty.
std::string openAtEndSection(std::string_view markdown, AccountTier tier);

}  // namespace tarvik::AccountText

namespace tarvik::Accounts {

// Validates a proposal against the request's window and builds the stored account. Throws
// AccountValidationError with the first refusal; nothing of a refused proposal is kept.
Account account(const std::optional<ProposedAccount>& proposal, const AccountWritingRequest& request, Date writtenAt,
                std::string id);

// The trimmed body of the account's open-at-end section (its own tier's heading), or "".
std::string openAtEnd(const Account& account);
// That section with its "## " heading, or "" when the body is empty.
std::string openAtEndSection(const Account& account);
// The first line when it begins with "# " (kept), else "".
std::string titleLine(const Account& account);

}  // namespace tarvik::Accounts
