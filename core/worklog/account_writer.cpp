#include "worklog/account_writer.hpp"

#include <set>

#include "brain/account_writing_request.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/uuid.hpp"
#include "model/tarvik_state.hpp"
#include "worklog/account_rollup.hpp"
#include "worklog/account_text.hpp"
#include "worklog/account_window.hpp"

namespace tarvik::AccountWriter {
namespace {

std::optional<Account> writeFrom(std::optional<AccountWindowInput> input, AccountTier tier, BrainServing& brain,
                                 AccountStoring& store, BrainStateSnapshot state, Date now, std::stop_token stop) {
    if (!input) return std::nullopt;
    AccountWritingRequest writing{.tier = tier, .window = std::move(*input)};
    BrainRequest request{.purpose = BrainPurpose::accountWriting};
    request.accountWriting = writing;
    const BrainResponse response = brain.reason(request, std::move(state), now, std::move(stop));
    Account account = Accounts::account(response.account, writing, now, Uuid::random().text());
    store.recordAccount(account);
    return account;
}

}  // namespace

std::vector<Observation> earlierObservations(const std::vector<Observation>& observations, Date before,
                                             ObservationMemoryStoring& store) {
    std::set<std::string> screens;
    for (const Observation& observation : observations) screens.insert(AccountWindow::contextKey(observation));
    return store.lastObservations(before, screens);
}

std::optional<Account> write(const ClosedDateRange& window, const std::vector<Observation>& observations,
                             const std::vector<Observation>& earlier, BrainServing& brain, AccountStoring& store,
                             BrainStateSnapshot state, Date now, std::string_view timeZone, std::stop_token stop) {
    std::vector<BlockedApplication> excluding = CapturePrivacy::alwaysBlockedApplications();
    if (state) {
        const auto& blocked = state->preferences.blockedApplications;
        excluding.insert(excluding.end(), blocked.begin(), blocked.end());
    }
    return writeFrom(
        AccountWindow::assemble(observations, window.lowerBound, window.upperBound, earlier, timeZone, excluding),
        AccountTier::window, brain, store, std::move(state), now, std::move(stop));
}

std::optional<Account> write(AccountTier tier, const ClosedDateRange& span, const std::vector<Account>& children,
                             BrainServing& brain, AccountStoring& store, BrainStateSnapshot state, Date now,
                             std::string_view timeZone, std::stop_token stop) {
    return writeFrom(AccountRollup::assemble(tier, children, span.lowerBound, span.upperBound, timeZone), tier, brain,
                     store, std::move(state), now, std::move(stop));
}

}  // namespace tarvik::AccountWriter
