// Work destinations: which open rows may offer to reopen their work, opening one, and filling
// in the source applications' identities. The checks read the memory database away from the
// main thread; the state may change meanwhile, so each answer is checked against the state again.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "capture/capture_privacy.hpp"
#include "sources/observation_source_url_validator.hpp"
#include "sources/observation_url_extractor.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

constexpr std::string_view openFailureText = "Couldn't open this link.";

const PendingThread* findRow(const TarvikState& state, const Uuid& id) {
    for (const PendingThread& row : state.pendingThreads) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

bool isOpen(const PendingThread& row) {
    return row.status == ThreadStatus::pending || row.status == ThreadStatus::postponed;
}

std::optional<WorkDestinationRoute> routeOf(const std::string& url) {
    if (ObservationSourceURLValidator::validBrowserDestination(url)) return WorkDestinationRoute::browserHTTPS;
    if (ObservationSourceURLValidator::validSlackNavigationDestination(url)) return WorkDestinationRoute::slackNavigation;
    return std::nullopt;
}

bool observationShows(const Observation& observation, const std::string& url) {
    if (observation.sourceMetadata.documentURL == url) return true;
    for (const ObservationLink& link : observation.sourceMetadata.links) {
        if (link.url == url) return true;
    }
    const std::vector<std::string> written = ObservationURLExtractor::literalURLs(observation.text);
    return std::find(written.begin(), written.end(), url) != written.end();
}

}  // namespace

MainTask<std::optional<WorkDestinationCapability>> AppViewModel::eligibleDestination(Uuid threadID) {
    const PendingThread* row = findRow(state_, threadID);
    if (!row || !isOpen(*row) || !row->destination) co_return std::nullopt;
    const WorkDestination destination = *row->destination;
    const std::optional<WorkDestinationRoute> route = routeOf(destination.url);
    if (!route || *route != destination.route) co_return std::nullopt;

    // The view model may go away while a read runs; then nothing more is touched.
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> store = collaborators_.memoryStore;
    TarvikMemoryStoring* reader = store.get();
    const std::vector<std::string> ids{destination.sourceObservationID};
    const std::vector<std::string>* idList = &ids;
    std::vector<Observation> observations =
        co_await runBlocking(collaborators_.runner, main_, [reader, idList] { return reader->observationsWithIDs(*idList); });
    std::vector<Account> accounts;
    if (alive.expired()) co_return std::nullopt;
    if (observations.empty()) {
        accounts = co_await runBlocking(collaborators_.runner, main_,
                                        [reader, idList] { return reader->accountsWithIDs(*idList); });
        if (alive.expired()) co_return std::nullopt;
    }

    row = findRow(state_, threadID);
    if (!row || !isOpen(*row) || !row->destination || !(*row->destination == destination)) co_return std::nullopt;

    BlockedApplication source;
    const auto observation = std::find_if(observations.begin(), observations.end(), [&](const Observation& o) {
        return o.id == destination.sourceObservationID;
    });
    const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) {
        return a.id == destination.sourceObservationID;
    });
    if (observation != observations.end()) {
        if (!observationShows(*observation, destination.url)) co_return std::nullopt;
        source = {observation->sourceMetadata.bundleIdentifier, observation->appName};
    } else if (account != accounts.end()) {
        const auto link = std::find_if(account->links.begin(), account->links.end(),
                                       [&](const AccountLink& l) { return l.url == destination.url; });
        if (link == account->links.end()) co_return std::nullopt;
        source = {link->bundleIdentifier, link->appName.value_or("")};
    } else {
        // The evidence is gone: forget it so later checks do not ask for it again.
        setState(ObservationProvenanceManager{}.removingSources({destination.sourceObservationID}, state_));
        persist();
        co_return std::nullopt;
    }

    std::vector<BlockedApplication> blocked = CapturePrivacy::alwaysBlockedApplications();
    blocked.insert(blocked.end(), state_.preferences.blockedApplications.begin(),
                   state_.preferences.blockedApplications.end());
    if (CapturePrivacy::contains(source, blocked)) co_return std::nullopt;

    std::shared_ptr<WorkDestinationOpening> keptOpener = collaborators_.destinationOpener;
    WorkDestinationOpening* opener = keptOpener.get();
    const WorkDestination* asked = &destination;
    const std::optional<WorkDestinationApplication> application =
        co_await runBlocking(collaborators_.runner, main_, [opener, asked] { return opener->application(*asked); });
    if (alive.expired() || !application) co_return std::nullopt;
    if (destination.route == WorkDestinationRoute::slackNavigation &&
        !(application->bundleIdentifier && mayOpen(destination.route, application->bundleIdentifier))) {
        co_return std::nullopt;
    }
    const std::optional<std::string> host = ObservationSourceURLValidator::hostname(destination.url);
    if (!host) co_return std::nullopt;
    co_return WorkDestinationCapability{destination, *application, *host};
}

MainTask<void> AppViewModel::refreshDestinationCapabilities() {
    assertOnMain();
    const Uuid refresh = Uuid::random();
    destinationCapabilityRefreshID_ = refresh;
    std::vector<Uuid> ids;
    // Read through a const list: a non-const one gives this state a copy of each row it shares.
    for (const PendingThread& row : std::as_const(state_.pendingThreads)) {
        if (row.destination && isOpen(row)) ids.push_back(row.id);
    }
    const std::weak_ptr<bool> alive = alive_;
    std::map<Uuid, WorkDestinationCapability> capabilities;
    for (const Uuid& id : ids) {
        try {
            if (auto capability = co_await eligibleDestination(id)) capabilities.emplace(id, std::move(*capability));
        } catch (...) {
            // A row whose check fails offers no destination this time.
        }
        if (alive.expired()) co_return;
    }
    if (destinationCapabilityRefreshID_ != refresh) co_return;
    if (capabilities != destinationCapabilities_) setDestinationCapabilities(capabilities);
    std::map<Uuid, std::string> errors = destinationOpenErrors_;
    std::erase_if(errors, [&](const auto& entry) { return !capabilities.contains(entry.first); });
    if (errors.size() < destinationOpenErrors_.size()) setDestinationOpenErrors(std::move(errors));
}

void AppViewModel::openDestination(const Uuid& threadID) {
    assertOnMain();
    if (openingDestinationThreadIDs_.contains(threadID)) return;
    setOpening(threadID, true);
    if (collaborators_.analytics) {
        collaborators_.analytics->record(AnalyticsEvent::SurfaceUsed{.surface = AnalyticsSurface::openClicked});
    }
    if (destinationOpenErrors_.contains(threadID)) {
        std::map<Uuid, std::string> errors = destinationOpenErrors_;
        errors.erase(threadID);
        setDestinationOpenErrors(std::move(errors));
    }
    openDestinationTask(threadID).detach();
}

MainTask<void> AppViewModel::openDestinationTask(Uuid threadID) {
    const std::weak_ptr<bool> alive = alive_;
    std::optional<WorkDestinationCapability> capability;
    bool failed = false;
    try {
        capability = co_await eligibleDestination(threadID);
    } catch (...) {
        failed = true;
    }
    if (alive.expired()) co_return;
    auto fail = [&] {
        std::map<Uuid, std::string> errors = destinationOpenErrors_;
        errors[threadID] = std::string(openFailureText);
        setDestinationOpenErrors(std::move(errors));
        setOpening(threadID, false);
    };
    if (failed) {
        fail();
        co_return;
    }
    if (!capability) {
        if (destinationCapabilities_.contains(threadID)) {
            std::map<Uuid, WorkDestinationCapability> capabilities = destinationCapabilities_;
            capabilities.erase(threadID);
            setDestinationCapabilities(std::move(capabilities));
        }
        fail();
        co_return;
    }
    std::map<Uuid, WorkDestinationCapability> capabilities = destinationCapabilities_;
    capabilities[threadID] = *capability;
    setDestinationCapabilities(std::move(capabilities));
    std::shared_ptr<WorkDestinationOpening> keptOpener = collaborators_.destinationOpener;
    WorkDestinationOpening* opener = keptOpener.get();
    const WorkDestinationCapability* target = &*capability;
    try {
        co_await runBlocking(collaborators_.runner, main_,
                             [opener, target] { opener->open(target->destination.url, target->application); });
    } catch (...) {
        failed = true;
    }
    if (alive.expired()) co_return;
    if (failed) {
        fail();
        co_return;
    }
    setOpening(threadID, false);
}

MainTask<void> AppViewModel::refreshSourceAppIdentities() {
    assertOnMain();
    std::set<std::string> names;
    for (const PendingThread& row : std::as_const(state_.pendingThreads)) {
        if (!row.sourceBundleIdentifier && row.sourceApp && !row.sourceApp->empty()) names.insert(*row.sourceApp);
    }
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> store = collaborators_.memoryStore;
    TarvikMemoryStoring* reader = store.get();
    for (const std::string& name : names) {
        std::optional<std::string> identifier;
        const std::string* asked = &name;
        try {
            identifier = co_await runBlocking(collaborators_.runner, main_,
                                              [reader, asked] { return reader->latestBundleIdentifier(*asked); });
        } catch (...) {
            if (alive.expired()) co_return;
            continue;
        }
        if (alive.expired()) co_return;
        if (!identifier || identifier->empty()) continue;
        TarvikState changed = state_;
        bool set = false;
        // Only the rows that change are reached through the list: each row reached becomes a copy
        // of its own, no longer shared with the state it came from.
        const SharedRows<PendingThread>& rows = std::as_const(changed.pendingThreads);
        for (size_t index = 0; index < rows.size(); ++index) {
            if (rows[index].sourceApp == name && !rows[index].sourceBundleIdentifier) {
                changed.pendingThreads[index].sourceBundleIdentifier = identifier;
                set = true;
            }
        }
        if (!set) continue;
        setState(std::move(changed));
        persist();
    }
}

void AppViewModel::refreshRowSources(bool identities) {
    assertOnMain();
    if (rowSourcesRefresh_) {
        rowSourcesRefresh_->again = true;
        rowSourcesRefresh_->identities = rowSourcesRefresh_->identities || identities;
        return;
    }
    rowSourcesRefresh_ = RowSourcesAsk{.identities = identities};
    runRowSourcesRefresh().detach();
}

MainTask<void> AppViewModel::runRowSourcesRefresh() {
    const std::weak_ptr<bool> alive = alive_;
    do {
        const bool identities = std::exchange(rowSourcesRefresh_->identities, false);
        rowSourcesRefresh_->again = false;
        try {
            co_await refreshDestinationCapabilities();
            if (!alive.expired() && identities) co_await refreshSourceAppIdentities();
        } catch (...) {
            // A failed refresh leaves what the last one found; the next ask tries again.
        }
        if (alive.expired()) co_return;
    } while (rowSourcesRefresh_->again);
    rowSourcesRefresh_.reset();
}

void AppViewModel::setDestinationCapabilities(std::map<Uuid, WorkDestinationCapability> capabilities) {
    destinationCapabilities_ = std::move(capabilities);
    publish(ViewModelField::destinationCapabilities);
}

void AppViewModel::setDestinationOpenErrors(std::map<Uuid, std::string> errors) {
    destinationOpenErrors_ = std::move(errors);
    publish(ViewModelField::destinationOpenErrors);
}

void AppViewModel::setOpening(const Uuid& id, bool opening) {
    if (opening) openingDestinationThreadIDs_.insert(id);
    else openingDestinationThreadIDs_.erase(id);
    publish(ViewModelField::openingDestinationThreadIDs);
}

}  // namespace tarvik
