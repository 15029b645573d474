#include "activity/input_activity_event_source.hpp"

#include <gtest/gtest.h>

#include "support/fake_activity_sources.hpp"

namespace tarvik {
namespace {

using testing::FakeInputTap;
using enum ActivityEventKind;
using Kind = RawInputAction::Kind;

ActivityEventApplication editor(std::optional<std::string> title = "Notes") {
    return ActivityEventApplication{.bundleIdentifier = "org.gnome.TextEditor",
                                    .name = "Text Editor",
                                    .processIdentifier = 42,
                                    .processStartedAt = Date{1000},
                                    .windowIdentifier = "101",
                                    .windowTitle = std::move(title),
                                    .documentURL = "file:///notes.txt",
                                    .capturePolicyRevision = 7};
}

RawInputAction action(Kind kind, double at, std::optional<std::string> target = "AXTextArea",
                      ActivityEventApplication application = editor(), std::string name = "") {
    return RawInputAction{.kind = kind,
                          .shortcutName = std::move(name),
                          .characterCount = 1,
                          .application = std::move(application),
                          .target = std::move(target),
                          .occurredAt = Date{at},
                          .lastOccurredAt = Date{at},
                          .press = std::nullopt};
}

struct InputRig {
    std::shared_ptr<FakeInputTap::Shared> shared = std::make_shared<FakeInputTap::Shared>();
    InputActivityEventSource source{[this] { return std::make_unique<FakeInputTap>(shared); }};
    std::vector<RawActivityEvent> events;

    void startAndSubscribe() {
        source.start();
        source.events([this](RawActivityEvent event) { events.push_back(std::move(event)); });
    }
    void report(RawInputAction input) { ASSERT_TRUE(FakeInputTap::report(*shared, std::move(input))); }
    std::vector<ActivityEventKind> kinds() const {
        std::vector<ActivityEventKind> result;
        for (const RawActivityEvent& event : events) result.push_back(event.kind);
        return result;
    }
};

TEST(InputActivityEventSourceTest, TenKeyPressesThenAClickAreOneBurstAndOneClick) {
    InputRig rig;
    rig.startAndSubscribe();
    for (int index = 0; index < 10; ++index) rig.report(action(Kind::character, 100 + index * 2.9));
    EXPECT_TRUE(rig.events.empty()) << "no timer: the burst waits for the next action";
    rig.report(action(Kind::click, 140, "AXButton — Save"));
    ASSERT_EQ(rig.kinds(), (std::vector{keyboardTextInput, mouseClick}));
    const RawActivityEvent& burst = rig.events[0];
    EXPECT_EQ(burst.timestamp, Date{100});
    EXPECT_EQ(burst.detail, "AXTextArea");
    EXPECT_EQ(burst.bundleIdentifier, "org.gnome.TextEditor");
    EXPECT_EQ(burst.appName, "Text Editor");
    EXPECT_EQ(burst.windowTitle, "Notes");
    EXPECT_EQ(burst.documentURL, "file:///notes.txt");
    EXPECT_EQ(burst.capturePolicyRevision, 7U);
    EXPECT_EQ(burst.sourceIdentity, (ObservationSourceIdentity{42, Date{1000}, "101"}));
    EXPECT_EQ(rig.events[1].detail, "AXButton — Save");
    EXPECT_EQ(rig.events[1].timestamp, Date{140});
}

TEST(InputActivityEventSourceTest, BurstsEndAtGapsAndChangesOfPlace) {
    struct Case {
        const char* name;
        std::vector<RawInputAction> actions;
        std::vector<ActivityEventKind> expected;
        std::vector<std::optional<std::string>> details;
    };
    const std::vector<Case> cases{
        {"a gap of exactly three seconds",
         {action(Kind::character, 10), action(Kind::character, 13), action(Kind::submit, 14)},
         {keyboardTextInput, keyboardTextInput, keyboardSubmit},
         {"AXTextArea", "AXTextArea", "AXTextArea"}},
        {"alternating fields",
         {action(Kind::character, 10, "A"), action(Kind::character, 11, "B"), action(Kind::character, 12, "A"),
          action(Kind::click, 13, std::nullopt)},
         {keyboardTextInput, keyboardTextInput, keyboardTextInput, mouseClick},
         {"A", "B", "A", std::nullopt}},
        {"the title changes while typing",
         {action(Kind::character, 10), action(Kind::character, 11, "AXTextArea", editor("Notes*")),
          action(Kind::contextMenuClick, 12)},
         {keyboardTextInput, keyboardTextInput, mouseContextMenu},
         {"AXTextArea", "AXTextArea", "AXTextArea"}},
        {"a shortcut in the middle of typing, with and without a target",
         {action(Kind::character, 10), action(Kind::shortcut, 11, "AXTextArea", editor(), "Ctrl-S"),
          action(Kind::character, 12), action(Kind::shortcut, 13, std::nullopt, editor(), "Ctrl-Alt-Shift-Super-K")},
         {keyboardTextInput, keyboardShortcut, keyboardTextInput, keyboardShortcut},
         {"AXTextArea", "Ctrl-S in AXTextArea", "AXTextArea", "Ctrl-Alt-Shift-Super-K"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        InputRig rig;
        rig.startAndSubscribe();
        for (const RawInputAction& input : test.actions) rig.report(input);
        EXPECT_EQ(rig.kinds(), test.expected);
        std::vector<std::optional<std::string>> details;
        for (const RawActivityEvent& event : rig.events) details.push_back(event.detail);
        EXPECT_EQ(details, test.details);
    }
}

TEST(InputActivityEventSourceTest, JoinedPressesCountAsTheirFirstAndLastTimes) {
    InputRig rig;
    rig.startAndSubscribe();
    RawInputAction joined = action(Kind::character, 10);
    joined.characterCount = 5;
    joined.lastOccurredAt = Date{12.5};
    rig.report(joined);
    rig.report(action(Kind::character, 15));  // 2.5 seconds after the last joined press
    rig.report(action(Kind::submit, 16));
    EXPECT_EQ(rig.kinds(), (std::vector{keyboardTextInput, keyboardSubmit}));
    EXPECT_EQ(rig.events[0].timestamp, Date{10});
}

TEST(InputActivityEventSourceTest, StopSendsTheOpenBurstLastAndTheStatusFollowsTheTap) {
    InputRig rig;
    rig.startAndSubscribe();
    EXPECT_TRUE(rig.source.isAvailable());
    EXPECT_EQ(rig.source.inputActivityStatus(), CompanionInputActivityStatus::recording);
    rig.source.start();
    EXPECT_EQ(rig.shared->starts, 1) << "no second tap";
    rig.report(action(Kind::character, 10));
    rig.source.stop();
    EXPECT_EQ(rig.kinds(), std::vector{keyboardTextInput});
    EXPECT_FALSE(rig.source.isAvailable());
    EXPECT_EQ(rig.shared->running, 0);
    EXPECT_FALSE(FakeInputTap::report(*rig.shared, action(Kind::click, 11)));

    rig.shared->mayStart = false;
    rig.events.clear();
    rig.startAndSubscribe();
    EXPECT_FALSE(rig.source.isAvailable());
    EXPECT_EQ(rig.source.inputActivityStatus(), CompanionInputActivityStatus::permissionRequired);
    EXPECT_EQ(rig.shared->running, 0);
}

TEST(InputActivityEventSourceTest, NoEventCarriesTypedTextOrACount) {
    InputRig rig;
    rig.startAndSubscribe();
    RawInputAction typed = action(Kind::character, 10, "AXTextArea — Message");
    typed.characterCount = 42;
    rig.report(typed);
    rig.source.stop();
    ASSERT_EQ(rig.events.size(), 1U);
    EXPECT_EQ(rig.events[0].detail, "AXTextArea — Message");
    EXPECT_EQ(rig.events[0].windowTitle, "Notes");
}

TEST(InputActionQueueTest, WaitingKeyPressesJoinAndTheOldestAreDroppedPastTheBound) {
    InputActionQueue queue(3);
    EXPECT_TRUE(queue.push(action(Kind::character, 1)));
    EXPECT_FALSE(queue.push(action(Kind::character, 2)));
    EXPECT_FALSE(queue.push(action(Kind::character, 3)));
    EXPECT_EQ(queue.size(), 1U) << "a typing burst waits as one action";
    queue.push(action(Kind::click, 4));
    queue.push(action(Kind::character, 5, "AXTextArea", editor("Other")));  // another window: not joined
    queue.push(action(Kind::submit, 6));
    EXPECT_EQ(queue.size(), 3U);
    EXPECT_EQ(queue.droppedCount(), 1U);
    std::optional<RawInputAction> first = queue.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::click) << "the joined burst was the oldest and was dropped";
    queue.take();
    queue.take();
    EXPECT_FALSE(queue.take());
    EXPECT_TRUE(queue.push(action(Kind::character, 7)));

    InputActionQueue joined(8);
    joined.push(action(Kind::character, 1));
    joined.push(action(Kind::character, 2));
    const RawInputAction burst = *joined.take();
    EXPECT_EQ(burst.characterCount, 2);
    EXPECT_EQ(burst.occurredAt, Date{1});
    EXPECT_EQ(burst.lastOccurredAt, Date{2});
    EXPECT_EQ(InputActionQueue(0).push(action(Kind::click, 1)), true) << "a capacity below one counts as one";

    // A key that moved the focus between two presses (Tab) parts them: each goes where the focus was.
    InputActionQueue parted(8);
    RawInputAction before = action(Kind::character, 1);
    RawInputAction after = action(Kind::character, 2);
    after.focusMoves = before.focusMoves + 1;
    parted.push(before);
    EXPECT_TRUE(!parted.push(after) && parted.size() == 2U) << "presses on either side of a focus move were joined";
}

}  // namespace
}  // namespace tarvik
