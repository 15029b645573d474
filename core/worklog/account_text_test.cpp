#include "worklog/account_text.hpp"

#include <gtest/gtest.h>

#include "brain/account_writing_request.hpp"
#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

AccountWritingRequest request(AccountTier tier = AccountTier::window, std::vector<std::string> ids = {"o1", "o2"}) {
    return AccountWritingRequest{
        .tier = tier,
        .window = AccountWindowInput{.start = Date{1000},
                                     .end = Date{1600},
                                     .text = "ignored",
                                     .sourceIDs = std::move(ids),
                                     .links = {AccountLink{.url = "https://a.example",
                                                           .role = WorkDestinationEvidenceRole::contentLink}}},
    };
}

ProposedAccount proposal() {
    return ProposedAccount{.title = "Invoice run",
                           .whatHappened = "The person sent invoices.",
                           .exactThings = "- INV-7 — the last one",
                           .openAtEnd = "Chase INV-3.",
                           .sourceKeys = {1}};
}

std::string repeated(const std::string& character, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += character;
    return text;
}

std::string refusal(const std::optional<ProposedAccount>& proposed, const AccountWritingRequest& req = request()) {
    try {
        Accounts::account(proposed, req, Date{2000}, "id");
    } catch (const AccountValidationError& error) {
        return error.what();
    }
    return "";
}

TEST(AccountValidation, RefusesWithTheExactMessages) {
    const struct {
        const char* name;
        void (*change)(ProposedAccount&);
        std::string message;
    } cases[] = {
        {"title of 80", [](ProposedAccount& p) { p.title = std::string(80, 't'); }, ""},
        {"title of 81", [](ProposedAccount& p) { p.title = std::string(81, 't'); },
         "the account's title was 81 characters, past the 80 allowed"},
        {"title of 95", [](ProposedAccount& p) { p.title = std::string(95, 't'); },
         "the account's title was 95 characters, past the 80 allowed"},
        {"title of 80 families", [](ProposedAccount& p) {
             p.title = repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 80);
         }, ""},
        {"title of spaces", [](ProposedAccount& p) { p.title = "   "; }, "the account's title was empty"},
        {"title padded to 90", [](ProposedAccount& p) { p.title = "  " + std::string(80, 't') + "\n"; }, ""},
        {"story of 3000", [](ProposedAccount& p) { p.whatHappened = std::string(3000, 's'); }, ""},
        {"story of 3001", [](ProposedAccount& p) { p.whatHappened = std::string(3001, 's'); },
         "the account's story was 3001 characters, past the 3000 allowed"},
        {"empty story", [](ProposedAccount& p) { p.whatHappened = "\n"; }, "the account's story was empty"},
        {"exact things of 3001", [](ProposedAccount& p) { p.exactThings = std::string(3001, 'e'); },
         "the account's exact things was 3001 characters, past the 3000 allowed"},
        {"open list of 800", [](ProposedAccount& p) { p.openAtEnd = std::string(800, 'o'); }, ""},
        {"open list of 801", [](ProposedAccount& p) { p.openAtEnd = std::string(801, 'o'); },
         "the account's open-at-the-end list was 801 characters, past the 800 allowed"},
        {"keys out of range", [](ProposedAccount& p) { p.sourceKeys = {3, 0, 1}; },
         "the account cited keys this window never printed: 0, 3"},
        {"a bad key twice", [](ProposedAccount& p) { p.sourceKeys = {5, 5}; },
         "the account cited keys this window never printed: 5, 5"},
        {"no keys", [](ProposedAccount& p) { p.sourceKeys = {}; }, "the account's cited captures was empty"},
        {"title checked before keys", [](ProposedAccount& p) {
             p.title = "";
             p.sourceKeys = {9};
         }, "the account's title was empty"},
    };
    for (const auto& c : cases) {
        ProposedAccount proposed = proposal();
        c.change(proposed);
        EXPECT_EQ(refusal(proposed), c.message) << c.name;
    }
    EXPECT_EQ(refusal(std::nullopt), "the account-writing response carried no account");
}

TEST(AccountValidation, BuildsTheStoredAccount) {
    ProposedAccount proposed = proposal();
    proposed.title = "  Invoice run \n";
    proposed.sourceKeys = {2, 1, 2};
    const Account account = Accounts::account(proposed, request(), Date{2000}, "acc-1");
    EXPECT_EQ(account.id, "acc-1");
    EXPECT_EQ(account.tier, AccountTier::window);
    EXPECT_EQ(account.windowStart, Date{1000});
    EXPECT_EQ(account.windowEnd, Date{1600});
    EXPECT_EQ(account.writtenAt, Date{2000});
    EXPECT_EQ(account.title, "Invoice run");
    EXPECT_EQ(account.sourceIDs, (std::vector<std::string>{"o2", "o1"}));
    EXPECT_EQ(account.links, request().window.links);
    EXPECT_EQ(account.markdown,
              "# Invoice run\n\n## What happened\n\nThe person sent invoices.\n\n"
              "## Exact things worth keeping\n\n- INV-7 — the last one\n\n"
              "## Open at the end of the window\n\nChase INV-3.");
}

TEST(AccountValidation, LeavesOutEmptyOptionalSections) {
    const struct {
        const char* exactThings;
        const char* openAtEnd;
        AccountTier tier;
        const char* markdown;
    } cases[] = {
        {"", " ", AccountTier::window, "# Invoice run\n\n## What happened\n\nThe person sent invoices."},
        {"", "Chase INV-3.", AccountTier::fourHour,
         "# Invoice run\n\n## What happened\n\nThe person sent invoices.\n\n"
         "## Open at the end of the four hours\n\nChase INV-3."},
        {"- a", "", AccountTier::day,
         "# Invoice run\n\n## What happened\n\nThe person sent invoices.\n\n## Exact things worth keeping\n\n- a"},
    };
    for (const auto& c : cases) {
        ProposedAccount proposed = proposal();
        proposed.exactThings = c.exactThings;
        proposed.openAtEnd = c.openAtEnd;
        EXPECT_EQ(Accounts::account(proposed, request(c.tier), Date{0}, "id").markdown, c.markdown);
    }
}

TEST(AccountReaders, FindTheirOwnTiersSection) {
    const struct {
        AccountTier tier;
        const char* markdown;
        const char* body;
    } cases[] = {
        {AccountTier::week, "# W\n\n## Open at the end of the day\n\nx", ""},
        {AccountTier::fourHour, "# F\n\n## Open at the end of the four hours\n\n  a\n### sub\nb\n\n## Next\nc", "a\n### sub\nb"},
        {AccountTier::window, "# T\n\n## Open at the end of the window\n\nx\n# not a section end\ny", "x\n# not a section end\ny"},
        {AccountTier::window, "# T\n\n## Open at the end of the window\n\nfirst\n## Inner\nrest", "first"},
        {AccountTier::day, "# T\n\n## Open at the end of the day\n\n   \n", ""},
        {AccountTier::day, "# T", ""},
    };
    for (const auto& c : cases) {
        const Account account{.tier = c.tier, .markdown = c.markdown};
        EXPECT_EQ(Accounts::openAtEnd(account), c.body) << c.markdown;
        const std::string section = Accounts::openAtEndSection(account);
        if (std::string(c.body).empty()) {
            EXPECT_EQ(section, "");
        } else {
            EXPECT_EQ(section, "## Open at the end of the " + std::string(c.tier == AccountTier::fourHour ? "four hours"
                                                                        : c.tier == AccountTier::day      ? "day"
                                                                                                         : "window") +
                                   "\n\n" + c.body);
        }
    }
}

TEST(AccountReaders, TitleLineNeedsTheMark) {
    const struct {
        const char* markdown;
        const char* line;
    } cases[] = {
        {"# Invoice run\n\n## What happened", "# Invoice run"},
        {"# Only a title", "# Only a title"},
        {"Invoice run\n# Later", ""},
        {"#Invoice", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Accounts::titleLine(Account{.markdown = c.markdown}), c.line);
}

}  // namespace
}  // namespace tarvik
