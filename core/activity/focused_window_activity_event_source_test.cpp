#include "activity/focused_window_activity_event_source.hpp"

#include <gtest/gtest.h>

#include "support/fake_activity_sources.hpp"

namespace tarvik {
namespace {

using testing::FakeFocusedWindowObserver;
using enum ActivityEventKind;
using Kind = FocusedWindowObservation::Kind;

ActivityEventApplication editor(std::string window = "101", std::optional<std::string> title = "Notes") {
    return ActivityEventApplication{.bundleIdentifier = "org.gnome.TextEditor",
                                    .name = "Text Editor",
                                    .processIdentifier = 42,
                                    .processStartedAt = Date{1000},
                                    .windowIdentifier = std::move(window),
                                    .windowTitle = std::move(title),
                                    .documentURL = std::nullopt,
                                    .capturePolicyRevision = std::nullopt};
}

struct FocusRig {
    std::shared_ptr<FakeFocusedWindowObserver::Shared> shared = std::make_shared<FakeFocusedWindowObserver::Shared>();
    FocusedWindowActivityEventSource source{
        [this] { return std::make_unique<FakeFocusedWindowObserver>(shared); }};
    std::vector<RawActivityEvent> events;

    void startAndSubscribe() {
        source.start();
        source.events([this](RawActivityEvent event) { events.push_back(std::move(event)); });
    }
    bool report(Kind kind, const ActivityEventApplication& application, std::string text, double at) {
        return FakeFocusedWindowObserver::report(*shared, FocusedWindowObservation{kind, application, std::move(text), Date{at}});
    }
};

TEST(FocusedWindowActivityEventSourceTest, WindowEventsAreTrimmedAndNotRepeated) {
    FocusRig rig;
    rig.startAndSubscribe();
    ASSERT_TRUE(rig.report(Kind::window, editor(), "  Notes\n", 10));
    rig.report(Kind::window, editor(), "Notes", 11);          // focus moved inside the same window
    rig.report(Kind::window, editor(), "   ", 12);            // only spaces: nothing
    rig.report(Kind::window, editor(), "Notes draft", 13);    // a new title
    rig.report(Kind::window, editor("102"), "Notes draft", 14);  // same title, another window
    ASSERT_EQ(rig.events.size(), 3U);
    EXPECT_EQ(rig.events[0].kind, windowChanged);
    EXPECT_EQ(rig.events[0].windowTitle, "Notes");
    EXPECT_EQ(rig.events[0].timestamp, Date{10});
    EXPECT_EQ(rig.events[0].appName, "Text Editor");
    EXPECT_EQ(rig.events[0].sourceIdentity, (ObservationSourceIdentity{42, Date{1000}, "101"}));
    EXPECT_FALSE(rig.events[0].detail);
    EXPECT_EQ(rig.events[1].windowTitle, "Notes draft");
    EXPECT_EQ(rig.events[2].sourceIdentity.windowIdentifier, "102");
}

TEST(FocusedWindowActivityEventSourceTest, SelectionsRepeatOnlyAfterFiveSeconds) {
    FocusRig rig;
    rig.startAndSubscribe();
    rig.report(Kind::selection, editor(), " AXTextArea — Body ", 100);
    rig.report(Kind::selection, editor(), "AXTextArea — Body", 104.9);  // dropped; the start stays at 100
    rig.report(Kind::selection, editor(), "AXTextArea — Body", 105.0);
    rig.report(Kind::selection, editor(), "AXTextArea — Title", 105.5);  // another element
    rig.report(Kind::selection, editor(), "  ", 106);                    // no target: nothing
    ASSERT_EQ(rig.events.size(), 3U);
    EXPECT_EQ(rig.events[0].kind, selectionChanged);
    EXPECT_EQ(rig.events[0].detail, "AXTextArea — Body");
    EXPECT_EQ(rig.events[0].windowTitle, "Notes") << "the window's title as read";
    EXPECT_EQ(rig.events[1].timestamp, Date{105.0});
    EXPECT_EQ(rig.events[2].detail, "AXTextArea — Title");
}

TEST(FocusedWindowActivityEventSourceTest, OldSelectionsAreForgottenSoTheMemoryStaysSmall) {
    FocusRig rig;
    rig.startAndSubscribe();
    for (int index = 0; index < 1000; ++index) {
        rig.report(Kind::selection, editor(std::to_string(index)), "AXTextArea", 100.0 + index);
    }
    EXPECT_EQ(rig.events.size(), 1000U);
    EXPECT_LE(rig.source.rememberedSelectionCount(), 6U) << "only the last five seconds are remembered";
    // A clock that went back still holds the later entries' repeats back.
    rig.report(Kind::selection, editor("1099"), "AXTextArea", 1097.0);
    rig.report(Kind::selection, editor("1099"), "AXTextArea", 1098.0);
    EXPECT_EQ(rig.events.size(), 1001U);
}

TEST(FocusedWindowActivityEventSourceTest, UnheardReportsStillCountAndStopForgets) {
    FocusRig rig;
    rig.source.start();
    rig.report(Kind::window, editor(), "Notes", 1);  // before events(): not delivered
    rig.source.events([&rig](RawActivityEvent event) { rig.events.push_back(std::move(event)); });
    rig.report(Kind::window, editor(), "Notes", 2);
    EXPECT_TRUE(rig.events.empty()) << "the unheard window holds its repeat back";

    rig.source.stop();
    EXPECT_EQ(rig.shared->stops, 1);
    EXPECT_FALSE(rig.report(Kind::window, editor(), "Notes", 3));
    rig.startAndSubscribe();
    EXPECT_EQ(rig.shared->starts, 2);
    rig.report(Kind::window, editor(), "Notes", 4);
    ASSERT_EQ(rig.events.size(), 1U) << "after a restart the same window is new";
    EXPECT_EQ(rig.events[0].timestamp, Date{4});
}

}  // namespace
}  // namespace tarvik
