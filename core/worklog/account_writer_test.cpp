#include "worklog/account_writer.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "brain/account_writing_request.hpp"
#include "foundation/uuid.hpp"
#include "memory/memory_store.hpp"
#include "model/tarvik_state.hpp"
#include "support/fake_brain.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;
using testing::sampleObservation;

constexpr double nine = 1'772'442'000;  // 2026-03-02 09:00 UTC
const ClosedDateRange window{Date{nine}, Date{nine + 600}};

BrainResponse answer(std::vector<int64_t> keys, std::string title = "Quarterly report") {
    BrainResponse response;
    response.account = ProposedAccount{.title = std::move(title),
                                       .whatHappened = "The person drafted the report.",
                                       .exactThings = "- Q3 report \u2014 the draft",
                                       .openAtEnd = "",
                                       .sourceKeys = std::move(keys)};
    return response;
}

// Stores every account it is given except when told to fail; reads go to the real store.
class FailingRecorder final : public AccountStoring {
public:
    explicit FailingRecorder(AccountStoring& store) : store_(store) {}
    void recordAccount(const Account&) override { throw std::runtime_error("disk full"); }
    std::vector<Account> accounts(AccountTier t, Date f, Date b) override { return store_.accounts(t, f, b); }
    int64_t accountCount(AccountTier t, Date f, Date b) override { return store_.accountCount(t, f, b); }
    std::vector<Date> accountWindowStarts(AccountTier t, Date f, Date b) override {
        return store_.accountWindowStarts(t, f, b);
    }
    std::vector<Account> latestAccounts(AccountTier t, int64_t l) override { return store_.latestAccounts(t, l); }
    std::vector<Account> accountsWithIDs(const std::vector<std::string>& ids) override {
        return store_.accountsWithIDs(ids);
    }
    std::vector<std::string> accountIDsCleared(HistoryClearRange r, Date t) override {
        return store_.accountIDsCleared(r, t);
    }

private:
    AccountStoring& store_;
};

class AccountWriterTest : public ::testing::Test {
protected:
    std::optional<Account> writeWindow(BrainStateSnapshot forState = nullptr) {
        const auto captures = store.observations(window.lowerBound, window.upperBound);
        const auto earlier = AccountWriter::earlierObservations(captures, window.lowerBound, store);
        return AccountWriter::write(window, captures, earlier, brain, store, forState ? forState : state, Date{nine + 700},
                                    "UTC", {});
    }
    int64_t storedWindows() { return store.accountCount(AccountTier::window, Date{0}, Date{nine * 2}); }

    testing::TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
    FakeBrain brain;
    BrainStateSnapshot state = std::make_shared<const TarvikState>();
};

TEST_F(AccountWriterTest, WritesAndStoresTheWindowsAccount) {
    store.storeObservations({sampleObservation("before", nine - 120, "Mail", "Inbox", "Inbox"),
                             sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport"),
                             sampleObservation("o2", nine + 300, "Editor", "report.md", "Draft")});
    brain.answerWith(answer({2, 2, 1}));

    const auto account = writeWindow();
    ASSERT_TRUE(account);
    const auto asked = brain.asked();
    ASSERT_EQ(asked.size(), 1u);
    const BrainRequest& request = asked[0].request;
    EXPECT_EQ(request.purpose, BrainPurpose::accountWriting);
    ASSERT_TRUE(request.accountWriting);
    EXPECT_EQ(request.accountWriting->tier, AccountTier::window);
    EXPECT_EQ(request.accountWriting->window.sourceIDs, (std::vector<std::string>{"o1", "o2"}));
    EXPECT_NE(request.accountWriting->window.text.find("changes since 08:58, before this window"), std::string::npos);
    EXPECT_EQ(request, (BrainRequest{.purpose = BrainPurpose::accountWriting, .accountWriting = request.accountWriting}));

    EXPECT_TRUE(Uuid::parse(account->id));
    EXPECT_EQ(account->id, Uuid::parse(account->id)->text());
    EXPECT_EQ(account->tier, AccountTier::window);
    EXPECT_EQ(account->windowStart, window.lowerBound);
    EXPECT_EQ(account->windowEnd, window.upperBound);
    EXPECT_EQ(account->writtenAt, Date{nine + 700});
    EXPECT_EQ(account->sourceIDs, (std::vector<std::string>{"o2", "o1"}));
    EXPECT_EQ(account->markdown,
              "# Quarterly report\n\n## What happened\n\nThe person drafted the report.\n\n"
              "## Exact things worth keeping\n\n- Q3 report \u2014 the draft");
    EXPECT_EQ(store.accounts(AccountTier::window, Date{0}, Date{nine * 2}), std::vector<Account>{*account});
}

TEST_F(AccountWriterTest, WritesNothingForAWindowWithoutPermittedCaptures) {
    TarvikState blocking;
    blocking.preferences.blockedApplications = {{.bundleIdentifier = std::nullopt, .displayName = "chat"}};
    store.storeObservations({sampleObservation("vault", nine + 10, "KeePassXC", "Passwords", "secret"),
                             sampleObservation("chat", nine + 20, "Chat", "General", "hello"),
                             sampleObservation("next", nine + 600, "Editor", "x", "after the window")});
    EXPECT_FALSE(writeWindow(std::make_shared<const TarvikState>(blocking)));
    EXPECT_FALSE(AccountWriter::write(window, {}, {}, brain, store, state, Date{nine + 700}, "UTC", {}));
    EXPECT_TRUE(brain.asked().empty());
    EXPECT_EQ(storedWindows(), 0);
}

TEST_F(AccountWriterTest, RefusedOrFailedAnswersStoreNothing) {
    store.storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "a"),
                             sampleObservation("o2", nine + 20, "Mail", "Drafts", "b"),
                             sampleObservation("o3", nine + 30, "Mail", "Sent", "c")});
    struct Case {
        const char* name;
        std::variant<BrainResponse, std::exception_ptr> reply;
        std::string error;
    };
    const Case cases[] = {
        {"no account", BrainResponse{}, "the account-writing response carried no account"},
        {"title of 81", answer({1}, std::string(81, 't')), "the account's title was 81 characters, past the 80 allowed"},
        {"keys never printed", answer({4, 0}), "the account cited keys this window never printed: 0, 4"},
        {"no keys", answer({}), "the account's cited captures was empty"},
        {"a timed-out call", std::make_exception_ptr(CodexBrainError::timedOut()), CodexBrainError::timedOut().what()},
    };
    for (const Case& c : cases) {
        if (const auto* response = std::get_if<BrainResponse>(&c.reply)) {
            brain.answerWith(*response);
        } else {
            brain.failWith(std::get<std::exception_ptr>(c.reply));
        }
        try {
            writeWindow();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.error) << c.name;
        }
        EXPECT_EQ(storedWindows(), 0) << c.name;
    }
    EXPECT_THROW(
        { AccountWriter::write(window, store.observations(window.lowerBound, window.upperBound), {}, brain, store, state,
                               Date{nine}, "UTC", {}); },
        AccountValidationError);

    FailingRecorder failing(store);
    brain.answerWith(answer({1}));
    EXPECT_THROW(AccountWriter::write(window, store.observations(window.lowerBound, window.upperBound), {}, brain,
                                      failing, state, Date{nine}, "UTC", {}),
                 std::runtime_error);
    EXPECT_EQ(storedWindows(), 0);
}

TEST_F(AccountWriterTest, RollsUpTheChildAccountsOfASpan) {
    const ClosedDateRange span{Date{nine - 3600}, Date{nine + 10800}};
    std::vector<Account> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back({.id = "w" + std::to_string(i),
                            .tier = AccountTier::window,
                            .windowStart = Date{nine + 600.0 * i},
                            .windowEnd = Date{nine + 600.0 * (i + 1)},
                            .title = "W",
                            .markdown = "# W\n\n## What happened\n\nWork " + std::to_string(i),
                            .links = {{.url = "https://w" + std::to_string(i) + ".example"}}});
    }
    brain.answerWith(answer({3, 1}, "Morning"));
    const auto rollup = AccountWriter::write(AccountTier::fourHour, span, children, brain, store, state,
                                             Date{nine + 11000}, "UTC", {});
    ASSERT_TRUE(rollup);
    EXPECT_EQ(rollup->tier, AccountTier::fourHour);
    EXPECT_EQ(rollup->sourceIDs, (std::vector<std::string>{"w2", "w0"}));
    EXPECT_EQ(rollup->links.size(), 3u);
    EXPECT_EQ(brain.asked().at(0).request.accountWriting->tier, AccountTier::fourHour);
    EXPECT_EQ(store.accountCount(AccountTier::fourHour, span.lowerBound, span.upperBound), 1);

    EXPECT_FALSE(AccountWriter::write(AccountTier::day, span, children, brain, store, state, Date{nine}, "UTC", {}));
    EXPECT_FALSE(AccountWriter::write(AccountTier::window, span, children, brain, store, state, Date{nine}, "UTC", {}));
    EXPECT_EQ(brain.asked().size(), 1u);
}

TEST_F(AccountWriterTest, LoadsOneEarlierCaptureForTitlesThatCleanAlike) {
    store.storeObservations({sampleObservation("old", nine - 600, "Mail", "Inbox", "old"),
                             sampleObservation("latest", nine - 60, "Mail", "(2) Inbox", "latest"),
                             sampleObservation("other", nine - 30, "Editor", "notes", "n")});
    const std::vector<Observation> captures = {sampleObservation("a", nine + 1, "Mail", "(3) Inbox", "a"),
                                               sampleObservation("b", nine + 2, "Mail", "Inbox - Audio playing", "b")};
    const auto earlier = AccountWriter::earlierObservations(captures, Date{nine}, store);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier[0].id, "latest");
}

}  // namespace
}  // namespace tarvik
