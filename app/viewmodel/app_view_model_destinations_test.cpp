#include <gtest/gtest.h>

#include "support/memory_fixtures.hpp"
#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;
using testing::sampleRow;
using testing::ViewModelRig;

const std::string page = "https://docs.example.com/plan";
const std::string slackView = "slack://channel?team=T0123ABC&id=C0456DEF";

const WorkDestinationApplication browser{.applicationURL = "/usr/share/applications/firefox.desktop",
                                         .bundleIdentifier = "firefox",
                                         .displayName = "Firefox"};
const WorkDestinationApplication slack{.applicationURL = "/usr/share/applications/slack.desktop",
                                       .bundleIdentifier = "slack",
                                       .displayName = "Slack"};

PendingThread rowWithDestination(const std::string& title, const std::string& url, WorkDestinationRoute route,
                                 const std::string& source) {
    PendingThread row = sampleRow(title);
    row.sourceObservationIDs = {source};
    row.destination = WorkDestination{.url = url,
                                      .route = route,
                                      .sourceObservationID = source,
                                      .observedAt = Date{1'765'000'000},
                                      .selectedAt = Date{1'765'000'000}};
    return row;
}

Observation showing(const std::string& id, const std::string& appName, std::optional<std::string> bundle,
                    std::optional<std::string> documentURL, const std::string& text = "notes") {
    Observation observation = sampleObservation(id, 1'765'000'000, appName, "Window", text);
    observation.sourceMetadata.bundleIdentifier = std::move(bundle);
    observation.sourceMetadata.documentURL = std::move(documentURL);
    return observation;
}

struct DestinationRig : ViewModelRig {
    DestinationRig() {
        opener->setApplication(WorkDestinationRoute::browserHTTPS, browser);
        opener->setApplication(WorkDestinationRoute::slackNavigation, slack);
    }

    void refresh() {
        model->refreshDestinationCapabilities().detach();
        executor.drain();
    }
};

TEST(WorkDestinationsTest, WhichRowsOfferTheirDestination) {
    struct Case {
        const char* name;
        PendingThread row;
        std::vector<Observation> stored;
        std::vector<Account> accounts;
        bool offered;
        // Whether the row still cites its source afterwards.
        bool sourceKept = true;
        std::vector<BlockedApplication> blocked = {};
    };
    PendingThread closed = rowWithDestination("Closed", page, WorkDestinationRoute::browserHTTPS, "obs-1");
    closed.status = ThreadStatus::resolved;
    const Case cases[] = {
        {"a page the capture showed", rowWithDestination("Page", page, WorkDestinationRoute::browserHTTPS, "obs-1"),
         {showing("obs-1", "Firefox", "org.mozilla.firefox", page)}, {}, true},
        {"a page written in the capture's text",
         rowWithDestination("Text", page, WorkDestinationRoute::browserHTTPS, "obs-1"),
         {showing("obs-1", "Editor", std::nullopt, std::nullopt, "see " + page + " for details")}, {}, true},
        {"a page recorded as a Slack view", rowWithDestination("Mixed", page, WorkDestinationRoute::slackNavigation, "obs-1"),
         {showing("obs-1", "Firefox", "org.mozilla.firefox", page)}, {}, false},
        {"a closed row", closed, {showing("obs-1", "Firefox", "org.mozilla.firefox", page)}, {}, false},
        {"a capture that no longer shows the page",
         rowWithDestination("Moved", page, WorkDestinationRoute::browserHTTPS, "obs-1"),
         {showing("obs-1", "Firefox", "org.mozilla.firefox", "https://docs.example.com/other")}, {}, false},
        {"a source no longer stored", rowWithDestination("Gone", page, WorkDestinationRoute::browserHTTPS, "obs-9"),
         {}, {}, false, false},
        {"a page seen in a blocked application",
         rowWithDestination("Blocked", page, WorkDestinationRoute::browserHTTPS, "obs-1"),
         {showing("obs-1", "Firefox", "org.mozilla.firefox", page)}, {}, false, true,
         {{.bundleIdentifier = "ORG.MOZILLA.FIREFOX", .displayName = "Browser"}}},
        {"a link of a work-log account",
         rowWithDestination("Account", page, WorkDestinationRoute::browserHTTPS, "account-1"), {},
         {testing::sampleAccount("account-1", AccountTier::window, 1'764'999'400, 1'765'000'000, {},
                                 {{.url = page, .appName = "Firefox", .bundleIdentifier = "firefox"}})},
         true},
    };
    for (const Case& test : cases) {
        DestinationRig rig;
        rig.initialState = testing::sampleState({test.row});
        rig.initialState.preferences.blockedApplications = test.blocked;
        if (!test.stored.empty()) rig.memory->storeObservations(test.stored);
        for (const Account& account : test.accounts) rig.memory->recordAccount(account);
        AppViewModel& model = rig.make();
        rig.refresh();
        EXPECT_EQ(model.destinationCapabilities().contains(test.row.id), test.offered) << test.name;
        EXPECT_EQ(!model.state().pendingThreads[0].sourceObservationIDs.empty(), test.sourceKept) << test.name;
        EXPECT_EQ(!rig.saved().pendingThreads[0].sourceObservationIDs.empty(), test.sourceKept) << test.name;
        if (test.offered) {
            EXPECT_EQ(model.destinationCapabilities().at(test.row.id).hostname, "docs.example.com") << test.name;
        }
    }
}

TEST(WorkDestinationsTest, ASlackViewOpensOnlyInSlack) {
    for (const bool slackInstalled : {true, false}) {
        DestinationRig rig;
        if (!slackInstalled) rig.opener->setApplication(WorkDestinationRoute::slackNavigation, browser);
        const PendingThread row = rowWithDestination("Slack", slackView, WorkDestinationRoute::slackNavigation, "obs-1");
        rig.initialState = testing::sampleState({row});
        Observation seen = showing("obs-1", "Slack", "com.tinyspeck.slackmacgap", std::nullopt);
        seen.sourceMetadata.links = {{.url = slackView, .label = std::nullopt}};
        rig.memory->storeObservations({seen});
        AppViewModel& model = rig.make();
        rig.refresh();
        EXPECT_EQ(model.destinationCapabilities().contains(row.id), slackInstalled);
    }
}

TEST(WorkDestinationsTest, OnlyTheNewestOfTwoRefreshesPublishes) {
    DestinationRig rig;
    const PendingThread row = rowWithDestination("Page", page, WorkDestinationRoute::browserHTTPS, "obs-1");
    rig.initialState = testing::sampleState({row});
    rig.memory->storeObservations({showing("obs-1", "Firefox", "org.mozilla.firefox", page)});
    AppViewModel& model = rig.make();
    const TarvikState before = model.state();
    int published = 0;
    model.changed().connect([&](ViewModelField field) { published += field == ViewModelField::destinationCapabilities; });
    model.refreshDestinationCapabilities().detach();
    model.refreshDestinationCapabilities().detach();
    rig.executor.drain();
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(model.destinationCapabilities().contains(row.id));
    // The check only reads the rows: the state still shares them with its earlier copy.
    EXPECT_EQ(&model.state().pendingThreads[0], &before.pendingThreads[0]);
}

TEST(WorkDestinationsTest, RowSourceRefreshesRunOneAtATime) {
    DestinationRig rig;
    PendingThread row = rowWithDestination("Page", page, WorkDestinationRoute::browserHTTPS, "obs-1");
    row.sourceApp = "Firefox";
    rig.initialState = testing::sampleState({row});
    rig.memory->storeObservations({showing("obs-1", "Firefox", "org.mozilla.firefox", page)});
    AppViewModel& model = rig.make();
    // Three asks while the first runs: the first run, then one more for the others, which
    // asked for the source applications too.
    model.refreshRowSources(false);
    model.refreshRowSources(false);
    model.refreshRowSources(true);
    rig.executor.drain();
    EXPECT_EQ(rig.opener->askedDestinations().size(), 2u);
    EXPECT_TRUE(model.destinationCapabilities().contains(row.id));
    EXPECT_EQ(model.state().pendingThreads[0].sourceBundleIdentifier, "org.mozilla.firefox");
    // Once they are over, the next ask runs again.
    model.refreshRowSources(false);
    rig.executor.drain();
    EXPECT_EQ(rig.opener->askedDestinations().size(), 3u);
}

TEST(WorkDestinationsTest, OpeningADestination) {
    DestinationRig rig;
    const PendingThread row = rowWithDestination("Page", page, WorkDestinationRoute::browserHTTPS, "obs-1");
    rig.initialState = testing::sampleState({row});
    rig.memory->storeObservations({showing("obs-1", "Firefox", "org.mozilla.firefox", page)});
    AppViewModel::Collaborators c = rig.collaborators();
    auto sink = std::make_shared<testing::RecordingAnalyticsSink>();
    c.analytics = sink;
    AppViewModel& model = rig.make(std::move(c));

    rig.opener->failOpens("no display");
    model.openDestination(row.id);
    model.openDestination(row.id);  // a second click while the first runs does nothing
    EXPECT_EQ(sink->events.size(), 1u);
    EXPECT_TRUE(model.openingDestinationThreadIDs().contains(row.id));
    rig.executor.drain();
    EXPECT_FALSE(model.openingDestinationThreadIDs().contains(row.id));
    EXPECT_EQ(model.destinationOpenErrors().at(row.id), "Couldn't open this link.");
    EXPECT_TRUE(model.destinationCapabilities().contains(row.id)) << "a failed launch keeps the capability";

    rig.opener->succeedOpens();
    model.openDestination(row.id);
    EXPECT_FALSE(model.destinationOpenErrors().contains(row.id));
    rig.executor.drain();
    EXPECT_FALSE(model.destinationOpenErrors().contains(row.id));
    ASSERT_EQ(rig.opener->openRequests().size(), 2u);
    EXPECT_EQ(rig.opener->openRequests().back().url, page);

    // A row closed since no longer opens, and loses its capability.
    TarvikState closed = model.state();
    closed.pendingThreads[0].status = ThreadStatus::resolved;
    model.setState(closed);
    model.openDestination(row.id);
    rig.executor.drain();
    EXPECT_FALSE(model.destinationCapabilities().contains(row.id));
    EXPECT_EQ(model.destinationOpenErrors().at(row.id), "Couldn't open this link.");
    EXPECT_EQ(rig.opener->openRequests().size(), 2u);
}

TEST(WorkDestinationsTest, SourceApplicationIdentitiesAreFilledInOncePerName) {
    ViewModelRig rig;
    PendingThread first = sampleRow("First");
    first.sourceApp = "Firefox";
    PendingThread second = sampleRow("Second");
    second.sourceApp = "Firefox";
    PendingThread unknown = sampleRow("Unknown");
    unknown.sourceApp = "Unheard of";
    rig.initialState = testing::sampleState({first, second, unknown});
    rig.memory->storeObservations({showing("obs-1", "Firefox", "org.mozilla.firefox", std::nullopt)});
    AppViewModel& model = rig.make();
    const TarvikState before = model.state();
    int saves = 0;
    model.changed().connect([&](ViewModelField field) { saves += field == ViewModelField::state; });
    model.refreshSourceAppIdentities().detach();
    rig.executor.drain();
    EXPECT_EQ(saves, 1);
    // The row left alone is still the one the earlier state holds, not a copy.
    EXPECT_EQ(&model.state().pendingThreads[2], &before.pendingThreads[2]);
    EXPECT_EQ(rig.saved().pendingThreads[0].sourceBundleIdentifier, "org.mozilla.firefox");
    EXPECT_EQ(rig.saved().pendingThreads[1].sourceBundleIdentifier, "org.mozilla.firefox");
    EXPECT_FALSE(rig.saved().pendingThreads[2].sourceBundleIdentifier);
}

}  // namespace
}  // namespace tarvik
