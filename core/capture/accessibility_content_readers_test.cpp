#include "capture/accessibility_content_readers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <future>

#include "foundation/clock.hpp"
#include "support/fake_accessibility_tree.hpp"
#include "support/manual_timer_service.hpp"

namespace tarvik {
namespace {

using testing::FakeAccessibilityTree;
using testing::ManualTimerService;

void waitUntilStopped(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
}

// What one scripted read attempt does.
enum class Attempt {
    succeeds,
    timesOut,
    invalidElement,
    cannotComplete,
    failure,
    attributeUnsupported,
    apiDisabled,
    notImplemented,
    illegalArgument,
    otherCode,
    noAccessibleWindow,
    foreignError,
    pageRefused,
};

class ContentReaderRetry : public ::testing::Test {
protected:
    ContentReaderRetry() : reader(4.0, {}, tree->clientFactory(), timer) {
        reader.setRetrySleeper([this](double seconds, std::stop_token) { pauses.push_back(seconds); });
        reader.setReadAttempt([this](int32_t, const AccessibilityReadLimits&, float messagingTimeout,
                                     const BrowserDomainCapturePolicy&, std::stop_token stop) {
            const size_t number = ++attempts;
            messagingTimeouts.push_back(messagingTimeout);
            return perform(script.at(number - 1), number, stop);
        });
    }

    AccessibilityWindowContent perform(Attempt attempt, size_t number, std::stop_token stop) {
        const auto code = [](AccessibilityErrorCode c) { return AccessibilityError(c); };
        switch (attempt) {
            case Attempt::succeeds: {
                AccessibilityWindowContent content;
                content.text = "read";
                return content;
            }
            case Attempt::timesOut:
                timer->waitForScheduled(requestBase + number);  // this attempt's limit is running
                timer->advance(4.0);
                waitUntilStopped(stop);
                throw std::runtime_error("abandoned attempt finished late");
            case Attempt::invalidElement: throw code(AccessibilityErrorCode::invalidElement);
            case Attempt::cannotComplete: throw code(AccessibilityErrorCode::cannotComplete);
            case Attempt::failure: throw code(AccessibilityErrorCode::failure);
            case Attempt::attributeUnsupported: throw code(AccessibilityErrorCode::attributeUnsupported);
            case Attempt::apiDisabled: throw code(AccessibilityErrorCode::apiDisabled);
            case Attempt::notImplemented: throw code(AccessibilityErrorCode::notImplemented);
            case Attempt::illegalArgument: throw code(AccessibilityErrorCode::illegalArgument);
            case Attempt::otherCode: throw AccessibilityError(-25299);
            case Attempt::noAccessibleWindow: throw ScreenObserverError::noAccessibleWindow();
            case Attempt::foreignError: throw std::runtime_error("the bus went away");
            case Attempt::pageRefused: throw BrowserDomainRejection(BrowserDomainRejection::Case::blockedOrUnknown);
        }
        return {};
    }

    std::shared_ptr<FakeAccessibilityTree> tree = FakeAccessibilityTree::make();
    std::shared_ptr<ManualTimerService> timer = std::make_shared<ManualTimerService>();
    NativeAccessibilityContentReader reader;
    std::vector<Attempt> script;
    std::atomic<size_t> attempts = 0;
    std::vector<float> messagingTimeouts;
    std::vector<double> pauses;
    // Limits asked for before the read under test.
    size_t requestBase = 0;
};

TEST_F(ContentReaderRetry, RetryAndTimeLimitTable) {
    using E = ScreenObserverError;
    struct Case {
        std::vector<Attempt> script;
        // Either the content's retry result, or the error thrown (with whether it came wrapped).
        std::optional<CaptureRetryResult> retryResult;
        std::optional<E> error;
        bool wrapped = false;
        bool refused = false;
    };
    const Case cases[] = {
        {{Attempt::succeeds}, CaptureRetryResult::notAttempted, {}},
        {{Attempt::invalidElement, Attempt::succeeds}, CaptureRetryResult::succeeded, {}},
        {{Attempt::cannotComplete, Attempt::succeeds}, CaptureRetryResult::succeeded, {}},
        {{Attempt::failure, Attempt::succeeds}, CaptureRetryResult::succeeded, {}},
        {{Attempt::timesOut, Attempt::succeeds}, CaptureRetryResult::succeeded, {}},
        {{Attempt::attributeUnsupported}, {}, E::accessibilityReadFailed("AXError -25205")},
        {{Attempt::apiDisabled}, {}, E::accessibilityPermissionDenied()},
        {{Attempt::notImplemented}, {}, E::accessibilityUnsupported()},
        {{Attempt::illegalArgument}, {}, E::accessibilityInvalidData()},
        {{Attempt::otherCode}, {}, E::accessibilityReadFailed("AXError -25299")},
        {{Attempt::noAccessibleWindow}, {}, E::noAccessibleWindow()},
        {{Attempt::foreignError}, {}, E::accessibilityReadFailed("the bus went away")},
        {{Attempt::invalidElement, Attempt::invalidElement}, {}, E::accessibilityElementInvalidated(), true},
        {{Attempt::timesOut, Attempt::timesOut}, {}, E::accessibilityTimedOut(), true},
        {{Attempt::cannotComplete, Attempt::apiDisabled}, {}, E::accessibilityPermissionDenied(), true},
        {{Attempt::pageRefused}, {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.script.front())) + " then " +
                     ::testing::PrintToString(c.script.size()));
        script = c.script;
        attempts = 0;
        pauses.clear();
        requestBase = timer->scheduledDelays().size();
        int hookRuns = 0;
        try {
            const AccessibilityWindowContent content = reader.readContent(7, {}, [&] { ++hookRuns; }, {});
            ASSERT_TRUE(c.retryResult);
            EXPECT_EQ(content.retryResult, *c.retryResult);
        } catch (const AccessibilityRetriedReadError& retried) {
            EXPECT_TRUE(c.wrapped);
            EXPECT_EQ(std::optional(retried.error()), c.error);
        } catch (const ScreenObserverError& error) {
            EXPECT_FALSE(c.wrapped);
            EXPECT_EQ(std::optional(error), c.error);
        } catch (const BrowserDomainRejection&) {
            EXPECT_TRUE(c.refused);
        }
        EXPECT_EQ(attempts, c.script.size());
        EXPECT_EQ(hookRuns, static_cast<int>(c.script.size()) - 1);
        EXPECT_EQ(pauses, std::vector<double>(c.script.size() - 1, 0.5));

        // The two-argument form throws the retried error bare.
        if (c.wrapped) {
            attempts = 0;
            requestBase = timer->scheduledDelays().size();
            try {
                reader.readContent(7, {}, {});
                ADD_FAILURE();
            } catch (const ScreenObserverError& error) {
                EXPECT_EQ(std::optional(error), c.error);
            }
        }
    }
    // Every attempt's requests are bounded 0.1 s inside the limit.
    EXPECT_FLOAT_EQ(messagingTimeouts.front(), 3.9F);
}

TEST_F(ContentReaderRetry, AFailingHookEndsTheReadWithoutASecondAttempt) {
    script = {Attempt::invalidElement, Attempt::succeeds};
    struct GateClosed : std::runtime_error {
        GateClosed() : std::runtime_error("gate") {}
    };
    EXPECT_THROW(reader.readContent(7, {}, [] { throw GateClosed(); }, {}), GateClosed);
    EXPECT_EQ(attempts, 1u);
}

TEST_F(ContentReaderRetry, ACancelledPauseMakesNoSecondAttempt) {
    script = {Attempt::invalidElement, Attempt::succeeds};
    NativeAccessibilityContentReader sleeping(4.0, {}, tree->clientFactory(), timer);
    sleeping.setReadAttempt([this](int32_t, const AccessibilityReadLimits&, float, const BrowserDomainCapturePolicy&,
                                   std::stop_token stop) { return perform(script.at(attempts++), attempts, stop); });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(sleeping.readContent(7, {}, [] {}, stop.get_token()), CaptureCancelled);
    EXPECT_EQ(attempts, 1u);
}

TEST(ContentReaders, Floors) {
    auto tree = FakeAccessibilityTree::make();
    auto timer = std::make_shared<ManualTimerService>();
    const NativeAccessibilityContentReader reader(0, {0, -5, 0}, tree->clientFactory(), timer);
    EXPECT_DOUBLE_EQ(reader.timeout(), 0.1);
    EXPECT_EQ(reader.limits().maximumNodeCount, 1);
    EXPECT_EQ(reader.limits().maximumCharacterCount, 1);
    EXPECT_EQ(reader.limits().maximumDepth, 1);
    const NativeBackgroundAccessibilityContentReader background({0, 0, -1}, 0.0F, tree->clientFactory());
    EXPECT_EQ(background.limits().maximumDepth, 1);
    EXPECT_FLOAT_EQ(background.messagingTimeout(), 0.1F);
}

TEST(ContentReaders, ForegroundReadsThroughAFreshClient) {
    auto tree = FakeAccessibilityTree::make();
    tree->addWindow(7, "w", "Notes");
    tree->addTextChildren("w", 2, "line");
    tree->application(7).acceptsManualAccessibility = false;
    NativeAccessibilityContentReader reader(4.0, {}, tree->clientFactory(), std::make_shared<SystemTimerService>());

    const AccessibilityWindowContent content = reader.readContent(7, {}, {});
    EXPECT_EQ(content.text, "line 0\nline 1");
    EXPECT_FLOAT_EQ(*tree->messagingTimeout(0), 3.9F);
    EXPECT_FLOAT_EQ(*tree->messagingTimeout(7), 3.9F);
    EXPECT_FALSE(reader.enableManualAccessibility(7));
    EXPECT_EQ(tree->count("enableManualAccessibility"), 1u);
}

TEST(ContentReaders, AnApplicationThatBuildsItsTreeOnlyWhenSwitchedIsSwitchedBeforeTheRead) {
    for (const bool needsSwitch : {false, true}) {
        SCOPED_TRACE(needsSwitch ? "switched first" : "read as it is");
        auto tree = FakeAccessibilityTree::make();
        tree->addWindow(7, "w", "Page");
        tree->addTextChildren("w", 1, "heading");
        tree->application(7).needsManualAccessibilityFirst = needsSwitch;
        NativeAccessibilityContentReader reader(4.0, {}, tree->clientFactory(), std::make_shared<SystemTimerService>());
        EXPECT_EQ(reader.readContent(7, {}, {}).text, "heading 0");
        const std::vector<FakeAccessibilityTree::Call> calls = tree->calls();
        const auto named = [&](const std::string& operation) {
            return std::find_if(calls.begin(), calls.end(), [&](const auto& call) { return call.operation == operation; });
        };
        EXPECT_EQ(tree->count("enableManualAccessibility"), needsSwitch ? 1u : 0u);
        if (needsSwitch) {
            EXPECT_LT(named("enableManualAccessibility"), named("focusedWindow"));
        }
    }
}

// Application 7's window "w" of `lines` lines of text, whose count of announced changes stands at 5.
std::shared_ptr<FakeAccessibilityTree> notesWindow(int lines, bool everyChangeAnnounced = true) {
    auto tree = FakeAccessibilityTree::make();
    tree->addWindow(7, "w", "Notes");
    tree->addTextChildren("w", lines, "line");
    tree->application(7).announcedChanges = 5;
    tree->application(7).announcesEveryChange = everyChangeAnnounced;
    return tree;
}

// A reader on `clock`, whose pauses between looks at a page move that clock on.
std::unique_ptr<NativeAccessibilityContentReader> readerOnClock(FakeAccessibilityTree& tree,
                                                                const std::shared_ptr<ManualClock>& clock) {
    auto reader = std::make_unique<NativeAccessibilityContentReader>(4.0, AccessibilityReadLimits{}, tree.clientFactory(),
                                                                     std::make_shared<SystemTimerService>());
    reader->setClock(clock);
    reader->setPageSleeper([clock](double seconds, std::stop_token) { clock->advance(seconds); });
    return reader;
}

// A browser's page after the switch, as its progress moves on a scripted timeline: the read
// begins once the page has shown, and stands only if the page held still through it and for the
// quiet time; a page that moved is read again once it holds still, within the wait's bound.
TEST(ContentReaders, TheFirstReadOfABrowserWaitsForItsPageAndReadsAgainWhatMovedDuringTheRead) {
    using PageWait = NativeAccessibilityContentReader::PageWait;
    const PageProgress loaded{.elementCount = 3, .loading = false, .startText = "Intro"};
    const PageProgress grown{.elementCount = 5, .loading = false, .startText = "Intro"};
    const PageProgress loading{.elementCount = 3, .loading = true, .startText = "Intro"};
    const PageProgress textless{.elementCount = 3, .loading = false, .startText = ""};
    const PageProgress none{};
    // Grows every 0.25 s, never holding still for the quiet time: 4 elements at 0.1 s, 27 at 5.85 s.
    std::vector<std::pair<double, std::optional<PageProgress>>> growing{{0, loaded}};
    for (int step = 0; step < 40; ++step) {
        growing.emplace_back(0.1 + 0.25 * step, PageProgress{.elementCount = 4 + step, .loading = false, .startText = "Intro"});
    }
    struct Case {
        const char* name;
        // From each time (seconds since the switch) on, the page's progress; absent: it cannot
        // be looked at.
        std::vector<std::pair<double, std::optional<PageProgress>>> timeline;
        double readTakes;
        std::vector<double> readsBeginAt;
        double returnsAt;
        int64_t elementsRead;
        PageWait wait;
        bool needsSwitch = true;
        bool acceptsSwitch = true;
        // Until this time each look at the page fails with this error.
        double looksFailUntil = 0;
        AccessibilityErrorCode looksFailWith = AccessibilityErrorCode::invalidElement;
    };
    const std::vector<Case> cases = {
        {"a loaded page is read at once; the read counts towards the quiet time", {{0, loaded}}, 0.5, {0}, 0.5, 3,
         PageWait::pageReady},
        {"a quick read stands once the page has held still for the quiet time", {{0, loaded}}, 0.1, {0}, 0.3, 3,
         PageWait::pageReady},
        {"a page that grew during the read is read again once it holds still", {{0, loaded}, {0.2, grown}}, 0.5,
         {0, 0.8}, 1.3, 5, PageWait::pageReady},
        {"a page that grew right after a quick read is read again", {{0, loaded}, {0.15, grown}}, 0.1, {0, 0.45}, 0.55,
         5, PageWait::pageReady},
        {"a page still loading is not read before it has loaded", {{0, loading}, {1, loaded}}, 0.5, {1}, 1.5, 3,
         PageWait::pageReady},
        {"a page without elements yet is waited for", {{0, none}, {1.5, loaded}}, 0.5, {1.5}, 2, 3,
         PageWait::pageReady},
        {"a start without text is read once its text has come", {{0, textless}, {0.4, loaded}}, 0.5, {0.4}, 0.9, 3,
         PageWait::pageReady},
        {"a start that keeps no text is read after the longer quiet time", {{0, textless}}, 0.5, {1}, 1.5, 3,
         PageWait::pageReady},
        {"a page that never shows is read at the bound", {{0, none}}, 0.5, {6}, 6.5, 0, PageWait::boundReached},
        {"a page still growing at the bound is read again there, once", growing, 0.5, {0, 6}, 6.5, 27,
         PageWait::boundReached},
        {"a page that cannot be looked at is read at once", {{0, std::nullopt}}, 0.5, {0}, 0.5, 0,
         PageWait::unreadable},
        {"a page whose document is replaced as it is looked at is waited for", {{0, loaded}}, 0.5, {1}, 1.5, 3,
         PageWait::pageReady, true, true, 1},
        {"a browser too busy to answer is waited for", {{0, loaded}}, 0.5, {2}, 2.5, 3, PageWait::pageReady, true,
         true, 2, AccessibilityErrorCode::cannotComplete},
        {"a browser that never answers is read at the bound", {{0, loaded}}, 0.5, {6}, 6.5, 3, PageWait::boundReached,
         true, true, 10, AccessibilityErrorCode::cannotComplete},
        {"without the accessibility bus nothing is waited for", {{0, loaded}}, 0.5, {0}, 0.5, 3, PageWait::unreadable,
         true, true, 10, AccessibilityErrorCode::apiDisabled},
        {"an application read as it is is not waited for", {{0, none}}, 0.5, {0}, 0.5, 0, PageWait::notWaited, false},
        {"a refused switch is not waited for", {{0, none}}, 0.5, {0}, 0.5, 0, PageWait::notWaited, true, false},
    };
    // The page is looked at this often; a time on the scripted clock may fall just short of a
    // moment and take one more look.
    const double lookSpacing = NativeAccessibilityContentReader::pageCheckInterval * 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = FakeAccessibilityTree::make();
        tree->addWindow(7, "w", "Page");
        tree->application(7).needsManualAccessibilityFirst = c.needsSwitch;
        tree->application(7).acceptsManualAccessibility = c.acceptsSwitch;
        const auto clock = std::make_shared<ManualClock>();
        const double start = clock->seconds();
        const auto elapsed = [&] { return clock->seconds() - start; };
        // The page as the timeline has it at the clock's time.
        const auto follow = [&] {
            std::optional<PageProgress> page;
            for (const auto& [from, progress] : c.timeline) {
                if (elapsed() >= from - 1e-9) page = progress;
            }
            tree->change([&](FakeAccessibilityTree& t) {
                t.application(7).page = page;
                if (elapsed() < c.looksFailUntil - 1e-9)
                    t.application(7).errors["pageProgress"] = static_cast<int>(c.looksFailWith);
                else
                    t.application(7).errors.erase("pageProgress");
            });
        };
        follow();
        NativeAccessibilityContentReader reader(4.0, {}, tree->clientFactory(), std::make_shared<SystemTimerService>());
        reader.setClock(clock);
        reader.setPageSleeper([&](double seconds, std::stop_token) {
            clock->advance(seconds);
            follow();
        });
        std::vector<double> readsBeginAt;
        reader.setReadAttempt([&](int32_t, const AccessibilityReadLimits&, float, const BrowserDomainCapturePolicy&,
                                  std::stop_token) {
            readsBeginAt.push_back(elapsed());
            AccessibilityWindowContent content;
            tree->change([&](FakeAccessibilityTree& t) {
                content.text = std::to_string(t.application(7).page ? t.application(7).page->elementCount : 0);
            });
            clock->advance(c.readTakes);
            follow();
            return content;
        });

        const AccessibilityWindowContent content = reader.readContent(7, {}, {});
        EXPECT_EQ(content.text, std::to_string(c.elementsRead));
        ASSERT_EQ(readsBeginAt.size(), c.readsBeginAt.size());
        for (size_t index = 0; index < readsBeginAt.size(); ++index) {
            EXPECT_NEAR(readsBeginAt[index], c.readsBeginAt[index], lookSpacing);
        }
        EXPECT_NEAR(elapsed(), c.returnsAt, lookSpacing);
        EXPECT_EQ(reader.lastPageWait(), c.wait);
    }
}

// The switch the capture asks for returns once the page has loaded and held still, and its wait
// ends when the read is cancelled.
TEST(ContentReaders, TheSwitchWaitsForThePageToHoldStill) {
    using PageWait = NativeAccessibilityContentReader::PageWait;
    auto tree = FakeAccessibilityTree::make();
    tree->addWindow(7, "w", "Page");
    tree->application(7).page = PageProgress{.elementCount = 3, .loading = false, .startText = "Intro"};
    const auto clock = std::make_shared<ManualClock>();
    const double start = clock->seconds();
    const std::unique_ptr<NativeAccessibilityContentReader> reader = readerOnClock(*tree, clock);
    EXPECT_TRUE(reader->enableManualAccessibility(7));
    EXPECT_NEAR(clock->seconds() - start, NativeAccessibilityContentReader::pageQuietTime,
                NativeAccessibilityContentReader::pageCheckInterval * 1.5);
    EXPECT_EQ(reader->lastPageWait(), PageWait::pageReady);

    // A page that never shows, with the read cancelled: the pause between looks ends the wait.
    tree->application(7).needsManualAccessibilityFirst = true;
    tree->application(7).page = PageProgress{};
    NativeAccessibilityContentReader cancelled(4.0, {}, tree->clientFactory(), std::make_shared<SystemTimerService>());
    std::stop_source stop;
    stop.request_stop();
    tree->clearCalls();
    EXPECT_THROW(cancelled.readContent(7, {}, stop.get_token()), CaptureCancelled);
    EXPECT_EQ(tree->count("focusedWindow"), 0u);
}

// The capture switches a browser again right after its first read: a page that read found holding
// still, and that still shows the same, is not waited for again.
TEST(ContentReaders, TheSwitchRightAfterAFirstReadDoesNotWaitForTheSamePageAgain) {
    using PageWait = NativeAccessibilityContentReader::PageWait;
    const PageProgress loaded{.elementCount = 3, .loading = false, .startText = "Intro"};
    struct Case {
        const char* name;
        double later;
        std::optional<PageProgress> pageThen;
        double waits;
    };
    const std::vector<Case> cases = {
        {"the same page at once", 0, loaded, 0},
        {"a page that grew since", 0, PageProgress{.elementCount = 4, .loading = false, .startText = "Intro"},
         NativeAccessibilityContentReader::pageQuietTime},
        {"the same page a while later", 1, loaded, NativeAccessibilityContentReader::pageQuietTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = FakeAccessibilityTree::make();
        tree->addWindow(7, "w", "Page");
        tree->addTextChildren("w", 1, "heading");
        tree->application(7).needsManualAccessibilityFirst = true;
        tree->application(7).page = loaded;
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> reader = readerOnClock(*tree, clock);
        reader->setReadAttempt([&](int32_t, const AccessibilityReadLimits&, float, const BrowserDomainCapturePolicy&,
                                  std::stop_token) {
            clock->advance(0.5);
            return AccessibilityWindowContent{};
        });
        reader->readContent(7, {}, {});
        ASSERT_EQ(reader->lastPageWait(), PageWait::pageReady);

        clock->advance(c.later);
        tree->application(7).page = c.pageThen;
        const double switchedAt = clock->seconds();
        EXPECT_TRUE(reader->enableManualAccessibility(7));
        EXPECT_NEAR(clock->seconds() - switchedAt, c.waits, NativeAccessibilityContentReader::pageCheckInterval * 1.5);
        EXPECT_EQ(reader->lastPageWait(), PageWait::pageReady);
    }
}

// A window whose application announced no change since its last read is not walked again; any
// change of the count, the window, the blocked websites or enough time walks it again.
TEST(ContentReaders, AWindowWithoutAnnouncedChangesIsNotWalkedAgain) {
    struct Case {
        const char* name;
        // Between the two reads; the label's text changes in every case.
        std::function<void(FakeAccessibilityTree&, ManualClock&, BrowserDomainCapturePolicy&)> meanwhile;
        bool walkedAgain;
        // The capture switches an application whose read came back folded, then reads again.
        bool switched = false;
    };
    const auto editLabel = [](FakeAccessibilityTree& tree) { tree.node("w.0").text.value = "edited"; };
    const std::vector<Case> cases{
        {"nothing announced", [&](auto& tree, auto&, auto&) { editLabel(tree); }, false},
        {"a change announced",
         [&](auto& tree, auto&, auto&) {
             editLabel(tree);
             tree.application(7).announcedChanges = 6;
         },
         true},
        {"the application announces nothing at all",
         [&](auto& tree, auto&, auto&) {
             editLabel(tree);
             tree.application(7).announcedChanges = std::nullopt;
         },
         true},
        {"another window in front",
         [&](auto& tree, auto&, auto&) {
             tree.addWindow(7, "other", "Other");
             tree.addTextChildren("other", 1, "elsewhere");
             tree.application(7).focusedWindow = "other";
         },
         true},
        {"other blocked websites",
         [&](auto& tree, auto&, auto& policy) {
             editLabel(tree);
             policy.blockedDomains = {"example.com"};
         },
         true},
        {"kept just short of its lifetime",
         [&](auto& tree, auto& clock, auto&) {
             editLabel(tree);
             clock.advance(NativeAccessibilityContentReader::unchangedWindowLifetime - 1);
         },
         false},
        {"kept for its lifetime",
         [&](auto& tree, auto& clock, auto&) {
             editLabel(tree);
             clock.advance(NativeAccessibilityContentReader::unchangedWindowLifetime);
         },
         true},
        {"a browser switched, announcing nothing",
         [&](auto& tree, auto&, auto&) {
             editLabel(tree);
             tree.application(7).page = PageProgress{.elementCount = 3, .loading = false, .startText = "edited"};
         },
         true, true},
        // The capture switches an application once after its first read: one that shows no page
        // is not walked again for it.
        {"an application without a page switched", [&](auto& tree, auto&, auto&) { editLabel(tree); }, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = notesWindow(2);
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> reader = readerOnClock(*tree, clock);
        BrowserDomainCapturePolicy policy;
        const AccessibilityWindowContent first = reader->readContent(7, policy, {});
        EXPECT_EQ(first.text, "line 0\nline 1");

        test.meanwhile(*tree, *clock, policy);
        if (test.switched) {
            EXPECT_TRUE(reader->enableManualAccessibility(7));
        }
        tree->clearCalls();
        // What a walk finds now: a window that is no browser page is refused once websites are
        // blocked.
        const auto outcome = [&](const std::function<AccessibilityWindowContent()>& read) {
            try {
                return read().text;
            } catch (const BrowserDomainRejection&) {
                return std::string("refused");
            }
        };
        const std::string second = outcome([&] { return reader->readContent(7, policy, {}); });
        EXPECT_EQ(tree->count("metadata") > 0, test.walkedAgain);
        const std::string walked =
            outcome([&] { return AccessibilityTreeTraversal::read(7, {}, *tree->makeClient(), policy, {}); });
        EXPECT_EQ(second, test.walkedAgain ? walked : first.text);
    }
}

// A kept window is looked at (the top of its tree, or the application's glance) once its lifetime
// has passed, and in front at every read where the count does not vouch for every change: it is
// walked again only where the look finds a change, and past the longest lifetime whatever the
// look finds. Behind, such a window waits for its lifetime like any other.
TEST(ContentReaders, AKeptWindowIsLookedAtAndWalkedAgainOnlyWhereTheLookFindsAChange) {
    constexpr int lines = 300;
    struct Case {
        const char* name;
        std::function<void(FakeAccessibilityTree&, ManualClock&)> meanwhile;
        bool walkedAgain;
        // Whether the count vouches for every change, and what a glance sees before and after;
        // where it does not, the window behind is not looked at before its lifetime.
        bool everyChangeAnnounced = true;
        std::optional<std::string> glanceBefore = std::nullopt;
        std::optional<std::string> glanceAfter = std::nullopt;
    };
    const auto edit = [](int line) {
        return [line](FakeAccessibilityTree& tree) { tree.node("w." + std::to_string(line)).text.value = "edited"; };
    };
    const std::vector<Case> cases{
        {"past the lifetime, unchanged", [](auto&, auto& clock) { clock.advance(KeptWindowContents::lifetime); }, false},
        {"past the lifetime, changed at the top",
         [&](auto& tree, auto& clock) {
             edit(0)(tree);
             clock.advance(KeptWindowContents::lifetime);
         },
         true},
        {"past the lifetime, changed below what a look sees",
         [&](auto& tree, auto& clock) {
             edit(lines - 1)(tree);
             clock.advance(KeptWindowContents::lifetime);
         },
         false},
        {"past the longest lifetime",
         [&](auto& tree, auto& clock) {
             edit(lines - 1)(tree);
             clock.advance(KeptWindowContents::longestLifetime);
         },
         true},
        {"a count that does not vouch, changed at the top", [&](auto& tree, auto&) { edit(0)(tree); }, true, false},
        {"a count that does not vouch, unchanged", [](auto&, auto&) {}, false, false},
        {"a glance that sees a change", [&](auto& tree, auto&) { edit(lines - 1)(tree); }, true, false, "page", "page edited"},
        {"a glance that sees none", [&](auto& tree, auto&) { edit(0)(tree); }, false, false, "page", "page"},
    };
    for (const bool inFront : {true, false}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (inFront ? ", in front" : ", behind"));
            auto tree = notesWindow(lines, test.everyChangeAnnounced);
            tree->application(7).glance = test.glanceBefore;
            const auto clock = std::make_shared<ManualClock>();
            const std::unique_ptr<NativeAccessibilityContentReader> front = readerOnClock(*tree, clock);
            NativeBackgroundAccessibilityContentReader background({}, 1.5F, tree->clientFactory(), front->keptContents());
            const auto read = [&] {
                if (inFront) return front->readContent(7, {}, {}).text;
                const std::vector<AccessibilityWindowContent> behind = background.readContents(7, {}, std::nullopt, {});
                return behind.empty() ? std::string() : behind.front().text;
            };
            const std::string first = read();
            // A later read of what is kept has nothing new to look at.
            clock->advance(1);
            EXPECT_EQ(read(), first);

            test.meanwhile(*tree, *clock);
            tree->application(7).glance = test.glanceAfter;
            tree->clearCalls();
            const std::string second = read();
            // A walk asks for every element; a look for the top of the tree at most.
            const bool walkedAgain = test.walkedAgain && (inFront || test.everyChangeAnnounced);
            EXPECT_EQ(tree->count("metadata") > lines, walkedAgain) << tree->count("metadata");
            if (test.glanceAfter && !walkedAgain) {
                EXPECT_EQ(tree->count("metadata"), 0U);
            }
            const std::string walked = AccessibilityTreeTraversal::read(7, {}, *tree->makeClient(), {}, {}).text;
            EXPECT_EQ(second, walkedAgain ? walked : first);
        }
    }
}

// Behind, each look at a kept window that finds the same puts the next one off for twice as long,
// up to the longest lifetime, when the window is walked again; in front (there from the start, or
// brought there), and behind where the count does not vouch for every change (a page whose
// scripts change it unannounced), the next look comes a lifetime after the last. An announced
// change is walked at the next read whenever a look is due.
TEST(ContentReaders, BehindEachLookThatFindsTheSamePutsTheNextOffForTwiceAsLong) {
    constexpr int lines = 300;
    enum class Asked { nothing, look, walk };
    // Seconds since the first read, and what the read then asks of the window.
    using Schedule = std::vector<std::pair<double, Asked>>;
    constexpr double lifetime = KeptWindowContents::lifetime;
    const Schedule lengthening{{lifetime - 1, Asked::nothing},
                               {lifetime, Asked::look},
                               {2 * lifetime, Asked::nothing},
                               {3 * lifetime - 1, Asked::nothing},
                               {3 * lifetime, Asked::look},
                               {7 * lifetime - 1, Asked::nothing},
                               {7 * lifetime, Asked::look},
                               {KeptWindowContents::longestLifetime - 1, Asked::nothing},
                               {KeptWindowContents::longestLifetime, Asked::walk},
                               {KeptWindowContents::longestLifetime + lifetime, Asked::look}};
    const Schedule eachLifetime{{lifetime - 1, Asked::nothing},
                                {lifetime, Asked::look},
                                {2 * lifetime, Asked::look},
                                {3 * lifetime, Asked::look}};
    struct Case {
        const char* name;
        bool front;
        bool everyChangeAnnounced;
        const Schedule& schedule;
    };
    const Case cases[] = {{"in front", true, true, eachLifetime},
                          {"behind", false, true, lengthening},
                          {"behind, a count that does not vouch for every change", false, false, eachLifetime}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = notesWindow(lines, test.everyChangeAnnounced);
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> frontReader = readerOnClock(*tree, clock);
        NativeBackgroundAccessibilityContentReader background({}, 1.5F, tree->clientFactory(), frontReader->keptContents());
        const auto asked = [&] {
            // A walk asks for every element; a look for the top of the tree at most.
            const size_t metadata = tree->count("metadata");
            return metadata == 0 ? Asked::nothing : metadata > lines ? Asked::walk : Asked::look;
        };
        const auto read = [&] {
            tree->clearCalls();
            if (test.front) frontReader->readContent(7, {}, {});
            else background.readContents(7, {}, std::nullopt, {});
            return asked();
        };
        ASSERT_EQ(read(), Asked::walk);
        double at = 0;
        for (const auto& [when, expected] : test.schedule) {
            clock->advance(when - at);
            at = when;
            EXPECT_EQ(read(), expected) << "at " << when << " s";
        }
        if (!test.front && test.everyChangeAnnounced) {
            // Brought to the front, the window is looked at a lifetime after its last look.
            clock->advance(lifetime);
            tree->clearCalls();
            frontReader->readContent(7, {}, {});
            EXPECT_EQ(asked(), Asked::look) << "in front a lifetime after the last look";
        }
        tree->application(7).announcedChanges = 6;
        EXPECT_EQ(read(), Asked::walk) << "after an announced change";
    }
}

// A change announced while the walk runs is a change at the next read, though the count the
// walk began with was already taken.
TEST(ContentReaders, AChangeAnnouncedDuringTheWalkIsReadNextTime) {
    auto tree = notesWindow(2);
    NativeAccessibilityContentReader reader(4.0, {}, tree->clientFactory(), std::make_shared<SystemTimerService>());
    bool edited = false;
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation != "text" || call.reference != "w.1" || edited) return;
        edited = true;
        tree->change([](FakeAccessibilityTree& changed) {
            changed.node("w.0").text.value = "typed meanwhile";
            changed.application(7).announcedChanges = 6;
        });
    });
    EXPECT_EQ(reader.readContent(7, {}, {}).text, "line 0\nline 1");
    EXPECT_EQ(reader.readContent(7, {}, {}).text, "typed meanwhile\nline 1");
    tree->clearCalls();
    EXPECT_EQ(reader.readContent(7, {}, {}).text, "typed meanwhile\nline 1");
    EXPECT_EQ(tree->count("metadata"), 0u);
}

// A browser's window whose count moved for changes named by element: where the client that walked
// it last finds them all outside its pages, the window is walked through that client again (which
// asks only those); otherwise, or where what was kept no longer stands (other websites blocked,
// its lifetime over) or the window shows no pages, through a fresh client as ever. Each read finds
// what a fresh walk finds.
TEST(ContentReaders, AChangeOutsideABrowsersPagesIsWalkedThroughTheLastWalksClient) {
    struct Case {
        const char* name;
        std::function<void(FakeAccessibilityTree&, ManualClock&, BrowserDomainCapturePolicy&)> meanwhile;
        // How often the last walk's client was offered the changes.
        size_t offered;
        bool showsWebPages = true;
    };
    const auto renameTab = [](FakeAccessibilityTree& tree) {
        tree.node("w.tab").text.title = "Notes - Memory usage - 48 MB";
        tree.application(7).announcedChanges = 6;
        tree.application(7).changedSince[5] = {"w.tab"};
    };
    const std::vector<Case> cases{
        {"the tab renamed", [&](auto& tree, auto&, auto&) { renameTab(tree); }, 1},
        {"a paragraph of the page edited",
         [&](auto& tree, auto&, auto&) {
             tree.node("w.page.0").text.value = "edited";
             tree.application(7).announcedChanges = 6;
             tree.application(7).changedSince[5] = {"w.page.0"};
         },
         1},
        {"changes named by no element",
         [&](auto& tree, auto&, auto&) {
             renameTab(tree);
             tree.application(7).changedSince.clear();
         },
         0},
        {"other blocked websites",
         [&](auto& tree, auto&, auto& policy) {
             renameTab(tree);
             policy.blockedDomains = {"example.org"};
         },
         0},
        {"past the lifetime",
         [&](auto& tree, auto& clock, auto&) {
             renameTab(tree);
             clock.advance(KeptWindowContents::lifetime);
         },
         0},
        {"no pages shown", [&](auto& tree, auto&, auto&) { renameTab(tree); }, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = FakeAccessibilityTree::make();
        tree->addWindow(7, "w", "Notes");
        tree->addChild("w", "w.tab", "AXRadioButton").text.title = "Notes";
        FakeAccessibilityTree::Node& page = tree->addChild("w", "w.page", "AXWebArea");
        page.url = "https://example.com/notes";
        tree->addTextChildren("w.page", 2, "line");
        tree->application(7).announcedChanges = 5;
        tree->application(7).showsWebPages = test.showsWebPages;
        tree->application(7).outsidePages = {"w.tab"};
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> reader = readerOnClock(*tree, clock);
        BrowserDomainCapturePolicy policy;
        const std::string first = reader->readContent(7, policy, {}).text;
        ASSERT_TRUE(first.find("line 1") != std::string::npos) << first;

        test.meanwhile(*tree, *clock, policy);
        tree->clearCalls();
        std::string second;
        try {
            second = reader->readContent(7, policy, {}).text;
        } catch (const BrowserDomainRejection&) {
            second = "refused";
        }
        EXPECT_EQ(tree->count("forgetChangedOutsidePages"), test.offered);
        std::string walked;
        try {
            walked = AccessibilityTreeTraversal::read(7, {}, *tree->makeClient(), policy, {}).text;
        } catch (const BrowserDomainRejection&) {
            walked = "refused";
        }
        EXPECT_EQ(second, walked);
    }
}

// The background reader keeps what it read of each window as the front reader does, in the same
// memory: a window whose application announced nothing since its read is answered from it, and an
// announced change, a window new since, other blocked websites, the lifetime or a switch walk it
// again. The window in front is only named, whatever was kept of it.
TEST(ContentReaders, ABackgroundWindowWithoutAnnouncedChangesIsNotWalkedAgain) {
    struct Case {
        const char* name;
        // Between the two reads; the labels' texts change in every case.
        std::function<void(FakeAccessibilityTree&, ManualClock&, BrowserDomainCapturePolicy&,
                           NativeAccessibilityContentReader&)>
            meanwhile;
        // The texts the second read answers, in order, and the windows it walked.
        std::vector<std::string> texts;
        std::vector<std::string> walked;
        // The window the front reader just read, which the second read only names.
        std::optional<std::string> inFront = std::nullopt;
    };
    const auto edit = [](FakeAccessibilityTree& tree) {
        tree.node("a.0").text.value = "edited a";
        tree.node("b.0").text.value = "edited b";
    };
    const auto announce = [](FakeAccessibilityTree& tree) { tree.application(7).announcedChanges = 6; };
    const std::vector<Case> cases{
        {"nothing announced", [&](auto& tree, auto&, auto&, auto&) { edit(tree); }, {"first 0", "second 0"}, {}},
        {"a change announced",
         [&](auto& tree, auto&, auto&, auto&) {
             edit(tree);
             announce(tree);
         },
         {"edited a", "edited b"},
         {"a", "b"}},
        {"the application announces nothing at all",
         [&](auto& tree, auto&, auto&, auto&) {
             edit(tree);
             tree.application(7).announcedChanges = std::nullopt;
         },
         {"edited a", "edited b"},
         {"a", "b"}},
        {"a window opened",
         [&](auto& tree, auto&, auto&, auto&) {
             edit(tree);
             tree.addWindow(7, "c", "C");
             tree.addTextChildren("c", 1, "third");
         },
         {"first 0", "second 0", "third 0"},
         {"c"}},
        {"a window closed",
         [&](auto& tree, auto&, auto&, auto&) {
             edit(tree);
             tree.application(7).windows = {"a"};
         },
         {"first 0"},
         {}},
        {"other blocked websites: no page to check, so refused",
         [&](auto& tree, auto&, auto& policy, auto&) {
             edit(tree);
             policy.blockedDomains = {"example.com"};
         },
         {"", ""},
         {"a", "b"}},
        {"kept just short of its lifetime",
         [&](auto& tree, auto& clock, auto&, auto&) {
             edit(tree);
             clock.advance(KeptWindowContents::lifetime - 1);
         },
         {"first 0", "second 0"},
         {}},
        {"kept for its lifetime",
         [&](auto& tree, auto& clock, auto&, auto&) {
             edit(tree);
             clock.advance(KeptWindowContents::lifetime);
         },
         {"edited a", "edited b"},
         {"a", "b"}},
        {"the front reader switched the application, which announced nothing",
         [&](auto& tree, auto&, auto&, auto& front) {
             edit(tree);
             tree.application(7).page = PageProgress{.elementCount = 3, .loading = false, .startText = "edited"};
             EXPECT_TRUE(front.enableManualAccessibility(7));
         },
         {"edited a", "edited b"},
         {"a", "b"}},
        {"read in front after the change, then left behind",
         [&](auto& tree, auto&, auto&, auto& front) {
             edit(tree);
             announce(tree);
             EXPECT_EQ(front.readContent(7, {}, {}).text, "edited a");
         },
         {"edited a", "edited b"},
         {"b"}},
        {"in front now", [&](auto& tree, auto&, auto&, auto&) { edit(tree); }, {"", "second 0"}, {}, "a"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = FakeAccessibilityTree::make();
        tree->addWindow(7, "a", "A");
        tree->addTextChildren("a", 1, "first");
        tree->addWindow(7, "b", "B");
        tree->addTextChildren("b", 1, "second");
        tree->application(7).announcedChanges = 5;
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> front = readerOnClock(*tree, clock);
        NativeBackgroundAccessibilityContentReader background({}, 1.5F, tree->clientFactory(), front->keptContents());
        BrowserDomainCapturePolicy policy;
        const auto texts = [&](const std::optional<std::string>& inFront) {
            std::vector<std::string> found;
            for (const AccessibilityWindowContent& content : background.readContents(7, policy, inFront, {}))
                found.push_back(content.text);
            return found;
        };
        ASSERT_EQ(texts(std::nullopt), (std::vector<std::string>{"first 0", "second 0"}));

        test.meanwhile(*tree, *clock, policy, *front);
        tree->clearCalls();
        const std::optional<std::string> inFront =
            test.inFront ? std::optional(tree->element(*test.inFront).identifierText()) : std::nullopt;
        EXPECT_EQ(texts(inFront), test.texts);
        // A walk asks for the window's elements; naming the window does not.
        std::vector<std::string> walked;
        for (const char* window : {"a", "b", "c"}) {
            if (tree->count("children", window) > 0) walked.push_back(window);
        }
        EXPECT_EQ(walked, test.walked);
    }
}

// A read behind stopped halfway (its limit passed) keeps no content of the window it was walking,
// only the walk: the next read takes it up where it stopped while the window is as the walk found
// it, and walks it from the start otherwise. Either way the read's failure record holds the whole
// walk's failures: a walk goes on through the client it began with.
TEST(ContentReaders, AStoppedBackgroundWalkGoesOnWhereItStoppedWhileTheWindowIsAsItFoundIt) {
    constexpr int lines = 300;
    constexpr int stoppedAfter = 100;
    struct Case {
        const char* name;
        std::function<void(FakeAccessibilityTree&, ManualClock&, NativeAccessibilityContentReader&)> meanwhile;
        bool goesOn;
        bool everyChangeAnnounced = true;
    };
    const auto edit = [](FakeAccessibilityTree& tree) { tree.node("w.0").text.value = "edited"; };
    const std::vector<Case> cases{
        {"nothing happened", [](auto&, auto&, auto&) {}, true},
        {"a change announced",
         [&](auto& tree, auto&, auto&) {
             edit(tree);
             tree.application(7).announcedChanges = 6;
         },
         false},
        {"a lifetime later", [](auto&, auto& clock, auto&) { clock.advance(KeptWindowContents::lifetime); }, false},
        {"what was kept of the application forgotten (a switch in front)",
         [](auto&, auto&, auto& front) { front.keptContents()->forgetApplication(7); }, false},
        {"a count that does not vouch, a look that finds the same", [](auto&, auto&, auto&) {}, true, false},
        {"a count that does not vouch, a look that finds a change",
         [](auto& tree, auto&, auto&) { tree.application(7).glance = "page edited"; }, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = notesWindow(lines, test.everyChangeAnnounced);
        tree->application(7).glance = "page";
        tree->node("w.5").errors["AXRole"] = static_cast<int>(AccessibilityErrorCode::cannotComplete);
        const auto clock = std::make_shared<ManualClock>();
        const std::unique_ptr<NativeAccessibilityContentReader> front = readerOnClock(*tree, clock);
        NativeBackgroundAccessibilityContentReader reader({}, 1.5F, tree->clientFactory(), front->keptContents());
        std::stop_source stop;
        tree->setHook([&](const FakeAccessibilityTree::Call& call) {
            if (call.operation == "text" && call.reference == "w." + std::to_string(stoppedAfter)) stop.request_stop();
        });
        EXPECT_THROW(reader.readContents(7, {}, std::nullopt, stop.get_token()), CaptureCancelled);
        tree->setHook({});
        // The window itself and the lines up to where it stopped, but the one whose role failed.
        EXPECT_EQ(tree->count("text"), static_cast<size_t>(stoppedAfter + 1));

        test.meanwhile(*tree, *clock, *front);
        tree->clearCalls();
        const std::vector<AccessibilityWindowContent> contents = reader.readContents(7, {}, std::nullopt, {});
        const size_t walked = tree->count("text");
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents[0].text, AccessibilityTreeTraversal::read(7, {}, *tree->makeClient(), {}, {}).text);
        EXPECT_EQ(walked, test.goesOn ? static_cast<size_t>(lines - stoppedAfter - 1) : static_cast<size_t>(lines));
        ASSERT_TRUE(contents[0].readStatistics);
        EXPECT_EQ(contents[0].readStatistics->failureSummary.count, 1);
    }
}

// A read behind whose limit strikes just as its walk ends, a first walk or one taken up again,
// answers nothing; but the walk is whole, so the next read answers it without walking the window
// again.
TEST(ContentReaders, ABackgroundWalkThatEndsAsItsLimitStrikesIsNotWalkedAgain) {
    constexpr int lines = 300;
    struct StopAt {
        std::string operation;
        std::string reference;
    };
    struct Case {
        const char* name;
        // Where each read's limit strikes: the last, at the check for a page that comes after the
        // walk's last element.
        std::vector<StopAt> reads;
    };
    const std::vector<Case> cases{
        {"a first walk", {{"showsWebPages", "w"}}},
        {"a walk taken up again", {{"text", "w.100"}, {"showsWebPages", "w"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto tree = notesWindow(lines);
        NativeBackgroundAccessibilityContentReader reader({}, 1.5F, tree->clientFactory());
        for (const StopAt& at : test.reads) {
            std::stop_source stop;
            tree->setHook([&](const FakeAccessibilityTree::Call& call) {
                if (call.operation == at.operation && call.reference == at.reference) stop.request_stop();
            });
            EXPECT_THROW(reader.readContents(7, {}, std::nullopt, stop.get_token()), CaptureCancelled);
        }
        tree->setHook({});
        tree->clearCalls();
        const std::vector<AccessibilityWindowContent> contents = reader.readContents(7, {}, std::nullopt, {});
        EXPECT_EQ(tree->count("text"), 0u) << "walked again";
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents[0].text, AccessibilityTreeTraversal::read(7, {}, *tree->makeClient(), {}, {}).text);
    }
}

TEST(ContentReaders, BackgroundReadsEveryWindow) {
    auto tree = FakeAccessibilityTree::make();
    tree->addWindow(7, "a", "A");
    tree->addTextChildren("a", 1, "first");
    tree->addWindow(7, "b", "B");
    tree->addTextChildren("b", 1, "second");
    NativeBackgroundAccessibilityContentReader reader({}, 1.5F, tree->clientFactory());

    const auto contents = reader.readContents(7, {}, std::nullopt, {});
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0].text, "first 0");
    EXPECT_EQ(contents[1].windowName, "B");
    EXPECT_FLOAT_EQ(*tree->messagingTimeout(7), 1.5F);
    EXPECT_EQ(tree->messagingTimeout(0), std::nullopt);  // the system-wide bound is left alone

    tree->application(7).running = false;
    try {
        reader.readContents(7, {}, std::nullopt, {});
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::accessibilityElementInvalidated());
    }
}

TEST(ContentReaders, BackgroundWindowThatClosesDuringItsReadIsRefusedUnderBlockedWebsites) {
    auto tree = FakeAccessibilityTree::make();
    tree->addWindow(7, "a", "A").url = "https://news.example/";
    tree->addChild("a", "web", "AXWebArea").url = "https://news.example/";
    tree->addTextChildren("web", 1, "story");
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "web.0") {
            tree->change([](FakeAccessibilityTree& t) { t.application(7).windows.clear(); });
        }
    });
    NativeBackgroundAccessibilityContentReader reader({}, 1.5F, tree->clientFactory());
    const auto contents = reader.readContents(7, BrowserDomainCapturePolicy{.blockedDomains = {"other.example"}}, std::nullopt, {});
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].domainRejection, BrowserDomainRejection::Case::changedDuringRead);
}

TEST(WithTimeout, TheLimitWinsOverALateResult) {
    auto timer = std::make_shared<ManualTimerService>();
    auto started = std::make_shared<std::promise<void>>();
    auto finishLate = std::make_shared<std::promise<void>>();
    auto lateFinished = std::make_shared<std::promise<void>>();
    std::function<int(std::stop_token)> operation = [started, finishLate, lateFinished,
                                                     release = finishLate->get_future().share()](std::stop_token) {
        started->set_value();
        release.wait();
        lateFinished->set_value();
        return 42;
    };
    WorkerPool pool(1);
    auto call = std::async(std::launch::async, [&] {
        return withTimeout(2.0, ScreenObserverError::accessibilityTimedOut(), operation, *timer, pool);
    });
    started->get_future().wait();
    timer->waitForScheduled(1);
    timer->advance(2.0);
    try {
        call.get();
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::accessibilityTimedOut());
    }
    finishLate->set_value();  // the abandoned operation finishes into the shared race only
    lateFinished->get_future().wait();
}

TEST(WithTimeout, AnOperationStillQueuedAtTheLimitNeverStarts) {
    auto timer = std::make_shared<ManualTimerService>();
    WorkerPool pool(1);
    std::promise<void> release;
    pool.submit([&] { release.get_future().wait(); });  // the pool's one thread is busy
    std::atomic<bool> ran = false;
    std::function<int(std::stop_token)> operation = [&](std::stop_token) {
        ran = true;
        return 1;
    };
    auto call = std::async(std::launch::async, [&] {
        return withTimeout(2.0, ScreenObserverError::accessibilityTimedOut(), operation, *timer, pool);
    });
    timer->waitForScheduled(1);
    timer->advance(2.0);
    EXPECT_THROW(call.get(), ScreenObserverError);
    release.set_value();
    std::promise<void> drained;
    pool.submit([&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_FALSE(ran);
}

TEST(WithTimeout, AnImmediateFailureStopsTheTimer) {
    auto timer = std::make_shared<ManualTimerService>();
    WorkerPool pool(1);
    std::function<int(std::stop_token)> operation = [](std::stop_token) -> int { throw std::runtime_error("failed"); };
    EXPECT_THROW(withTimeout(2.0, ScreenObserverError::accessibilityTimedOut(), operation, *timer, pool), std::runtime_error);
    EXPECT_EQ(timer->waiting(), 0u);
    std::function<int(std::stop_token)> quick = [](std::stop_token) { return 5; };
    EXPECT_EQ(withTimeout(2.0, ScreenObserverError::accessibilityTimedOut(), quick, *timer, pool), 5);
    EXPECT_EQ(timer->waiting(), 0u);
    EXPECT_EQ(timer->scheduledDelays(), (std::vector<double>{2.0, 2.0}));
}

}  // namespace
}  // namespace tarvik
