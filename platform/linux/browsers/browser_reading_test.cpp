// Reads real browsers (Firefox ESR and Chromium) through the accessibility bus on a private
// desktop, as a person uses them: pages served on loopback, several tabs, a filled password
// field, a blocked website, a private window and a large page. A browser starts slowly, so each
// browser is started once and goes through every case in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "capture/accessibility_content_readers.hpp"
#include "capture/accessibility_tree_traversal.hpp"
#include "capture/capture_privacy.hpp"
#include "capture/folded_window_read.hpp"
#include "foundation/text.hpp"
#include "foundation/timer_service.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "support/http_stand_in.hpp"
#include "support/counted_tree_clients.hpp"
#include "support/test_browser.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;
using testing::TestBrowser;
using testing::CountedClients;
using testing::TestDesktop;

// How the wait for the page before a read ended, as the reads so far list it: a slow browser is
// told from a lost page.
std::string describe(NativeAccessibilityContentReader::PageWait wait) {
    switch (wait) {
        case NativeAccessibilityContentReader::PageWait::notWaited: return "not waited";
        case NativeAccessibilityContentReader::PageWait::pageReady: return "the page ready";
        case NativeAccessibilityContentReader::PageWait::unreadable: return "the page unreadable";
        case NativeAccessibilityContentReader::PageWait::boundReached: return "the wait's bound reached";
    }
    return "unknown";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

constexpr const char* knownPage = R"(<!doctype html><html><head><title>Small Test Page</title></head><body>
<h1>Quarterly Orion notes</h1>
<p>The page text names the Orion milestone and <a href="/runbook.html">the runbook link</a> inside a paragraph.</p>
<form><label>Password <input type="password" value="hunter2-browser-secret"></label></form>
</body></html>)";

constexpr const char* backgroundPage = R"(<!doctype html><html><head><title>Second tab</title></head><body>
<p>Background tab words about the Lyra launch.</p><a href="/lyra.html">Lyra details</a>
</body></html>)";

constexpr const char* privatePage = R"(<!doctype html><html><head><title>Quiet page</title></head><body>
<p>Private window words about the Vela budget.</p>
</body></html>)";

// A page whose words change every two seconds, as a live page's do.
constexpr const char* tickingPage = R"(<!doctype html><html><head><title>Ticking page</title></head><body>
<p id="tick">Tick number 0 of the live page</p>
<script>let count = 0; setInterval(() => {
  document.getElementById("tick").textContent = "Tick number " + ++count + " of the live page"; }, 2000);</script>
</body></html>)";

// A page with a text field that holds the keyboard focus once it has loaded.
constexpr const char* fieldPage = R"(<!doctype html><html><head><title>Field page</title></head><body>
<p>A page with a field for the Draco notes.</p>
<input id="field" type="text" value="Draco notes" autofocus>
<script>addEventListener("load", () => document.getElementById("field").focus());</script>
</body></html>)";

// A page that takes typed text as a whole (design mode), holding the focus once it has loaded.
constexpr const char* designPage = R"(<!doctype html><html><head><title>Design page</title></head><body>
<p>Words of the Hydra draft.</p>
<script>addEventListener("load", () => { document.designMode = "on"; window.focus(); });</script>
</body></html>)";

// A page that tells the server once it has loaded.
constexpr const char* loadedPage = R"(<!doctype html><html><head><title>Loaded Test Page</title></head><body>
<h1>Pictor release checklist</h1>
<p>Every item of the Pictor checklist is on this page once it has loaded.</p>
<script>addEventListener("load", () => fetch("/loaded"));</script>
</body></html>)";

// A page whose end waits for a script the server holds back: until then the browser shows its
// start and calls the document busy.
constexpr const char* loadingPage = R"(<!doctype html><html><head><title>Loading Test Page</title></head><body>
<h1>Carina review</h1>
<p>Early words about the Carina review.</p>
<script src="/late.js"></script>
<p>Late words about the Carina review.</p>
</body></html>)";

// A form near the top of the large page, its text area below the paragraphs' level of the page's
// tree, holding the focus once the page has loaded; a filled password field beside it.
std::string longFormPage() {
    std::string page = TestBrowser::largePage();
    const std::string form = R"(<h1>Nebula intake form</h1>
<form aria-label="Nebula intake"><fieldset><legend>Nebula intake</legend>
<label for="notes">Nebula notes</label> <textarea id="notes" rows="4" cols="40"></textarea>
<label for="secret">Password</label> <input id="secret" type="password" value="hunter2-form-secret">
</fieldset></form>
<script>addEventListener("load", () => document.getElementById("notes").focus());</script>
)";
    page.insert(page.find("<body>") + 6, form);
    return page;
}

// A form of several fields at the top of the large page (a search field, a name field, a text
// area, a password field and an editable block) and one more field at its foot; the search field
// holds the focus once the page has loaded, and Tab goes from each field to the next.
std::string fieldsPage() {
    std::string page = TestBrowser::largePage();
    const std::string top = R"(<h1>Nebula intake form</h1>
<form aria-label="Nebula intake"><fieldset><legend>Nebula intake</legend>
<label for="search">Search</label> <input id="search" type="search" tabindex="1">
<label for="name">Name</label> <input id="name" type="text" tabindex="2">
<label for="notes">Nebula notes</label> <textarea id="notes" rows="4" cols="40" tabindex="3"></textarea>
<label for="secret">Password</label> <input id="secret" type="password" tabindex="4">
<div id="story" contenteditable="true" aria-label="Story" tabindex="5"></div>
</fieldset></form>
<script>addEventListener("load", () => document.getElementById("search").focus());</script>
)";
    const std::string foot = R"(<form aria-label="Closing"><label for="closing">Closing words</label>
<input id="closing" type="text" tabindex="6"></form>
)";
    page.insert(page.find("</body>"), foot);
    page.insert(page.find("<body>") + 6, top);
    return page;
}

// The page, with a script that asks the server for /word every second: "popup" opens a pop-up
// once (which the browser blocks, saying so in its own controls, the page untouched), and any
// other word that is not empty is written into the page's first paragraph.
std::string askingPage(std::string page = TestBrowser::largePage()) {
    const std::string script = R"(<p id="word"></p>
<script>let opened = false; setInterval(async () => {
  const word = await (await fetch("/word")).text();
  const paragraph = document.getElementById("word");
  if (word === "popup") { if (!opened) { opened = true; window.open("/background.html"); } }
  else if (word && paragraph.textContent !== word) paragraph.textContent = word;
}, 1000);</script>
)";
    page.insert(page.find("<body>") + 6, script);
    return page;
}

// Polls until `done` holds, for as long as a slow machine may need; false when it never does.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

class BrowserReading : public ::testing::TestWithParam<TestBrowser::Engine> {
protected:
    void SetUp() override {
        server.answer("GET", "/page.html", html(knownPage));
        server.answer("GET", "/background.html", html(backgroundPage));
        server.answer("GET", "/private.html", html(privatePage));
        server.answer("GET", "/large.html", html(TestBrowser::largePage()));
        server.answer("GET", "/ticking.html", html(tickingPage));
        server.answer("GET", "/field.html", html(fieldPage));
        server.answer("GET", "/loaded.html", html(loadedPage));
        server.answer("GET", "/loaded", HttpStandIn::Answer{.status = 204});
        server.answer("GET", "/loading.html", html(loadingPage));
        server.answer("GET", "/form.html", html(longFormPage()));
        server.answer("GET", "/fields.html", html(fieldsPage()));
        server.answer("GET", "/design.html", html(designPage));
        server.answer("GET", "/asking.html", html(askingPage()));
        server.answer("GET", "/asking-fields.html", html(askingPage(fieldsPage())));
        server.respond("GET", "/word", [this](const HttpStandIn::Request&) {
            std::lock_guard lock(wordMutex);
            return HttpStandIn::Answer{.status = 200, .body = word, .contentType = "text/plain"};
        });
    }

    static HttpStandIn::Answer html(std::string body) {
        return HttpStandIn::Answer{.status = 200, .body = std::move(body), .contentType = "text/html; charset=utf-8"};
    }

    std::string address(const char* host, const char* path) const {
        const std::string origin = server.origin();
        return "http://" + std::string(host) + origin.substr(origin.rfind(':')) + path;
    }

    std::unique_ptr<NativeAccessibilityContentReader> reader(
        AccessibilityTreeClientFactory makeClient = AtspiTreeClient::factory()) const {
        // Generous: two busy cores and a browser answering a large page.
        auto made = std::make_unique<NativeAccessibilityContentReader>(
            30.0, AccessibilityReadLimits{}, std::move(makeClient), std::make_shared<SystemTimerService>());
        made->setRetrySleeper([](double, std::stop_token) {});
        return made;
    }

    // Reads the front window until its text holds `expected`, as the capture does at each poll:
    // a read that carries no content is a folded tree, after which the browser is asked to unfold
    // and the next poll reads again. A read that carries content never lacks the page.
    std::optional<AccessibilityWindowContent> readUntil(const std::vector<std::string>& expected,
                                                        const BrowserDomainCapturePolicy& policy = {}) {
        std::optional<AccessibilityWindowContent> found;
        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        eventually([&] {
            AccessibilityWindowContent content;
            try {
                content = contentReader->readContent(browser->processIdentifier(), policy, std::stop_token{});
            } catch (const std::exception& error) {
                reads.push_back(std::string("failed: ") + error.what());
                waits.push_back(contentReader->lastPageWait());
                return false;
            }
            waits.push_back(contentReader->lastPageWait());
            const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(content.text);
            if (!FoldedWindowRead::carriesContent(trimmed, content.windowName, browser->name())) {
                reads.push_back("folded");
                contentReader->enableManualAccessibility(browser->processIdentifier());
                return false;
            }
            // Text without a page is the browser's own controls read as if they were the page.
            reads.push_back((content.documentURL ? "" : withoutPage) + content.text);
            for (const std::string& part : expected) {
                if (!contains(content.text, part)) return false;
            }
            found = std::move(content);
            return true;
        });
        return found;
    }

    // One poll's read of the front window's text, as the capture makes it; a failure in its place.
    std::string pollText(NativeAccessibilityContentReader& contentReader) const {
        try {
            return contentReader.readContent(browser->processIdentifier(), {}, std::stop_token{}).text;
        } catch (const std::exception& error) {
            return std::string("failed: ") + error.what();
        }
    }

    // Polls once a second, ten times at most, until the text read holds `expected`; the last read.
    static std::string pollUntilItHolds(const std::function<std::string()>& poll, const char* expected) {
        std::string read;
        for (int attempt = 0; attempt < 10 && !contains(read, expected); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            read = poll();
        }
        return read;
    }
    // What the asking page is answered for /word from now on.
    void answerWord(const char* what) {
        std::lock_guard lock(wordMutex);
        word = what;
    }

    static constexpr const char* withoutPage = "WITHOUT ITS PAGE: ";

    // Starts the desktop and the browser on `page`; the reason when either cannot start.
    std::optional<std::string> startBrowserOn(const char* page) {
        std::string whyNot;
        desktop = TestDesktop::start({}, whyNot);
        if (!desktop) return "no desktop for this test: " + whyNot;
        browser = TestBrowser::start(*desktop, GetParam(), address(TestBrowser::pagesHost, page), whyNot);
        if (!browser) return "no browser for this test: " + whyNot;
        return std::nullopt;
    }

    std::string readsSoFar() const {
        std::string all;
        for (size_t index = 0; index < reads.size(); ++index) {
            all += "--- read, " + describe(waits[index]) + " ---\n" + reads[index].substr(0, 2000) + "\n";
        }
        return all;
    }

    // What the asking page is answered for /word.
    std::mutex wordMutex;
    std::string word;
    HttpStandIn server;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<TestBrowser> browser;
    std::vector<std::string> reads;
    // How the last wait for the page before each read ended.
    std::vector<NativeAccessibilityContentReader::PageWait> waits;
};

TEST_P(BrowserReading, ReadsTheFrontTabAsAPersonSeesIt) {
    // The browser's first page is the large one, so the first read after its start is of it.
    if (const std::optional<std::string> whyNot = startBrowserOn("/large.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());

    {
        SCOPED_TRACE("a 5,000-element page, from the first read after the start");
        // The page from its top, and far enough down that the character budget ends the read: a
        // page still loading shows in pieces.
        const std::optional<AccessibilityWindowContent> large =
            readUntil({"Paragraph 0 of the large page", "Paragraph 700 of the large page"});
        ASSERT_TRUE(large) << readsSoFar();
        // A browser is switched before its first read, and the switch waits for its page, also
        // while the browser cannot yet answer where its page is (Chromium replaces its first
        // document right after its start): the page is never taken for one that cannot be looked
        // at. The first read after a wait that found the page holds it; Chromium's from its top,
        // while Firefox under load still gives a first read that starts further down the page. A
        // browser that took longer than the wait's bound to build the page (Chromium on busy
        // cores) is read as it stood there: folded, or its controls around a page still loading,
        // and the page comes at a later read.
        for (const NativeAccessibilityContentReader::PageWait wait : waits) {
            EXPECT_NE(wait, NativeAccessibilityContentReader::PageWait::unreadable) << readsSoFar();
        }
        const auto found = std::find(waits.begin(), waits.end(), NativeAccessibilityContentReader::PageWait::pageReady);
        if (found != waits.end()) {
            const std::string& firstWithPage = reads[static_cast<size_t>(found - waits.begin())];
            EXPECT_TRUE(contains(firstWithPage, "Paragraph ")) << readsSoFar();
            if (GetParam() == TestBrowser::Engine::chromium) {
                EXPECT_TRUE(contains(firstWithPage, "Paragraph 0 of the large page")) << readsSoFar();
            }
        }
        // Every read before the page was either folded or of the page: never the browser's
        // controls alone as if they were the page.
        for (const std::string& read : reads) EXPECT_FALSE(read.starts_with(withoutPage)) << readsSoFar();
        EXPECT_EQ(large->documentURL, address(TestBrowser::pagesHost, "/large.html"));
        ASSERT_TRUE(large->readStatistics);
        EXPECT_LE(large->readStatistics->visitedNodeCount, 5000);
        EXPECT_LE(large->readStatistics->capturedCharacterCount, 50000);
        EXPECT_TRUE(large->readStatistics->reachedCharacterLimit);
        EXPECT_EQ(large->readStatistics->failureSummary.count, 0)
            << large->readStatistics->failureSummary.attribute.value_or("") << " "
            << large->readStatistics->failureSummary.code.value_or(0);
        EXPECT_FALSE(contains(large->text, "\uFFFC"));
        EXPECT_EQ(occurrences(large->text, "Paragraph 7 of the large page"), 1U) << large->text.substr(0, 3000);
    }

    ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, "/background.html")));
    ASSERT_TRUE(readUntil({"Background tab words"})) << readsSoFar();
    ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, "/page.html")));

    {
        SCOPED_TRACE("the front tab: its text, address and link, nothing of the tabs behind it");
        const std::optional<AccessibilityWindowContent> page = readUntil({"Orion milestone"});
        ASSERT_TRUE(page) << readsSoFar();
        EXPECT_TRUE(contains(page->text, "Quarterly Orion notes")) << page->text;
        // The link inside the paragraph reads on its own, and the paragraph reads as the page does.
        EXPECT_TRUE(contains(page->text, "The page text names the Orion milestone and inside a paragraph.")) << page->text;
        EXPECT_EQ(occurrences(page->text, "names the Orion milestone"), 1U) << page->text;
        EXPECT_TRUE(contains(page->text, "the runbook link")) << page->text;
        EXPECT_FALSE(contains(page->text, "\uFFFC")) << page->text;
        EXPECT_EQ(page->documentURL, address(TestBrowser::pagesHost, "/page.html"));
        const auto link = std::find_if(page->links.begin(), page->links.end(), [&](const ObservationLink& candidate) {
            return candidate.url == address(TestBrowser::pagesHost, "/runbook.html");
        });
        ASSERT_NE(link, page->links.end()) << page->text;
        EXPECT_EQ(link->label, "the runbook link");
        for (const char* behind : {"Background tab words", "Lyra", "Paragraph 0", "item 0"}) {
            EXPECT_FALSE(contains(page->text, behind)) << behind << "\n" << page->text;
        }
        for (const ObservationLink& each : page->links) EXPECT_FALSE(contains(each.url, "lyra")) << each.url;

        SCOPED_TRACE("a filled password field");
        EXPECT_FALSE(contains(page->text, "hunter2-browser-secret")) << page->text;
        for (const ObservationTextBlock& block : page->textBlocks) {
            EXPECT_FALSE(contains(block.label.value_or(""), "hunter2")) << block.localID;
        }
    }

    {
        SCOPED_TRACE("blocked websites: the front tab's address alone decides");
        const BrowserDomainCapturePolicy policy{.blockedDomains = {TestBrowser::blockedHost}};
        const std::optional<AccessibilityWindowContent> allowed = readUntil({"Orion milestone"}, policy);
        ASSERT_TRUE(allowed) << readsSoFar();
        EXPECT_EQ(allowed->documentURL, address(TestBrowser::pagesHost, "/page.html"));

        ASSERT_TRUE(browser->openTab(address(TestBrowser::blockedHost, "/page.html")));
        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        std::vector<std::string> kept;
        // Until the blocked page is in front, the allowed one is read; from then on, every read is
        // refused before any text is kept.
        const bool refused = eventually([&] {
            try {
                kept.push_back(contentReader->readContent(browser->processIdentifier(), policy, std::stop_token{}).text);
                return false;
            } catch (const BrowserDomainRejection& rejection) {
                return rejection.kind() == BrowserDomainRejection::Case::blockedOrUnknown;
            } catch (const std::exception&) {
                return false;
            }
        });
        EXPECT_TRUE(refused);
        for (int again = 0; again < 3; ++again) {
            EXPECT_THROW(contentReader->readContent(browser->processIdentifier(), policy, std::stop_token{}),
                         BrowserDomainRejection);
        }
        // Without the block, the same page is read.
        ASSERT_TRUE(readUntil({"Orion milestone"})) << readsSoFar();
    }

    {
        SCOPED_TRACE("a page that changes between polls is read anew at each");
        ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, "/ticking.html")));
        ASSERT_TRUE(readUntil({"of the live page"})) << readsSoFar();
        // One reader for every poll, as the capture keeps one.
        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        const auto tick = [&] {
            const std::string text = contentReader->readContent(browser->processIdentifier(), {}, std::stop_token{}).text;
            const size_t at = text.find("Tick number ");
            return at == std::string::npos ? std::string("none: ") + text : text.substr(at, text.find(" of", at) - at);
        };
        std::string last = tick();
        for (int poll = 0; poll < 4; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            const std::string now = tick();
            EXPECT_NE(now, last) << "poll " << poll;
            last = now;
        }
    }

    {
        SCOPED_TRACE("typing into a field of the page between two polls is read at the next");
        ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, "/field.html")));
        ASSERT_TRUE(readUntil({"field for the Draco notes"})) << readsSoFar();
        ASSERT_TRUE(desktop->activate(browser->processIdentifier()));
        // One reader for every poll, as the capture keeps one; the second read holds the page as
        // read, and the watch vouches for it from then on.
        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        const auto poll = [&] { return contentReader->readContent(browser->processIdentifier(), {}, std::stop_token{}).text; };
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_FALSE(contains(poll(), "zephyrtyped"));
        ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string typed = poll();
        EXPECT_TRUE(contains(typed, "zephyrtyped")) << typed;
    }

    {
        SCOPED_TRACE("a private window: recognised by its accessible name, nothing of it read");
        ASSERT_TRUE(browser->openPrivateWindow(address(TestBrowser::pagesHost, "/private.html")));
        std::optional<AccessibilityElement> privateWindow;
        AtspiTreeClient client;
        ASSERT_TRUE(eventually([&] {
            AtspiTreeClient lookup;
            try {
                for (const AccessibilityElement& window : lookup.windows(browser->processIdentifier())) {
                    if (CapturePrivacy::isPrivateBrowsingTitle(lookup.windowName(window))) privateWindow = window;
                }
            } catch (const std::exception&) {
            }
            return privateWindow.has_value();
        }));
        const AccessibilityWindowContent content = AccessibilityTreeTraversal::readWindow(
            *privateWindow, privateWindow->identifierText(), AccessibilityReadLimits{}, client, BrowserDomainCapturePolicy{},
            [] { return true; }, std::stop_token{});
        EXPECT_TRUE(CapturePrivacy::isPrivateBrowsingTitle(content.windowName)) << content.windowName;
        EXPECT_EQ(content.text, "");
        EXPECT_FALSE(content.readStatistics);

        // The sweep of every window of the browser keeps nothing of it either.
        const std::vector<AccessibilityWindowContent> all =
            NativeBackgroundAccessibilityContentReader(AccessibilityReadLimits{}, 5.0F, AtspiTreeClient::factory())
                .readContents(browser->processIdentifier(), BrowserDomainCapturePolicy{}, std::nullopt, std::stop_token{});
        EXPECT_FALSE(all.empty());
        for (const AccessibilityWindowContent& window : all) {
            EXPECT_FALSE(contains(window.text, "Vela")) << window.windowName << "\n" << window.text;
            EXPECT_FALSE(CapturePrivacy::isPrivateBrowsingTitle(window.windowName)) << window.windowName;
        }
    }
}

// A person types into a form near the top of a page of 5,000 elements whose text fills the
// character budget long before the walk reaches the form: what they type is read at the next poll
// all the same, after the page's text, and the password field beside it stays out.
TEST_P(BrowserReading, WhatIsTypedIntoAFormOnALongPageIsRead) {
    if (const std::optional<std::string> whyNot = startBrowserOn("/form.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());
    ASSERT_TRUE(readUntil({"Nebula intake form", "Paragraph 0 of the large page"})) << readsSoFar();
    ASSERT_TRUE(desktop->activate(browser->processIdentifier()));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "zephyrtyped"}), 0);

    // One reader for every poll, as the capture keeps one.
    const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
    std::string typed;
    for (int poll = 0; poll < 8 && !contains(typed, "zephyrtyped"); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        try {
            typed = contentReader->readContent(browser->processIdentifier(), {}, std::stop_token{}).text;
        } catch (const std::exception& error) {
            typed = std::string("failed: ") + error.what();
        }
    }
    EXPECT_TRUE(contains(typed, "zephyrtyped")) << typed.substr(typed.size() - std::min<size_t>(typed.size(), 2000));
    EXPECT_LT(typed.find("Paragraph 0 of the large page"), typed.find("zephyrtyped"));
    EXPECT_FALSE(contains(typed, "hunter2-form-secret"));
}

// A person fills a form at the top of a page of 5,000 elements, then a field at its foot, one field
// after another within one poll interval: everything typed is read at the next poll wherever the
// field stands, but the password field's text. Typing on into a field of the page, which otherwise
// holds still, is read from that field at the next poll: the page is not walked again.
TEST_P(BrowserReading, EveryFieldTypedIntoOnALongPageIsRead) {
    if (const std::optional<std::string> whyNot = startBrowserOn("/fields.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());
    ASSERT_TRUE(readUntil({"Nebula intake form", "Paragraph 0 of the large page"})) << readsSoFar();
    ASSERT_TRUE(desktop->activate(browser->processIdentifier()));
    // One reader for every poll, as the capture keeps one; the second read holds the page as read,
    // and the watch vouches for it from then on.
    CountedClients clients;
    const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader(clients.factory());
    const auto poll = [&] { return pollText(*contentReader); };
    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    poll();

    const auto type = [&](const char* text) { return desktop->run({"xdotool", "type", "--delay", "30", text}) == 0; };
    const auto tab = [&] { return desktop->run({"xdotool", "key", "Tab"}) == 0; };
    ASSERT_TRUE(type("searchtyped") && tab() && type("nametyped") && tab() && type("notestyped") && tab() &&
                type("hunter2typed") && tab() && type("storytyped") && tab() && type("closingtyped"));
    // The read that holds the last field's text holds every field's.
    std::string filled;
    for (int read = 0; read < 8 && !contains(filled, "closingtyped"); ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        filled = poll();
    }
    const std::string end = filled.substr(filled.size() - std::min<size_t>(filled.size(), 2000));
    for (const char* typed : {"searchtyped", "nametyped", "notestyped", "storytyped", "closingtyped"})
        EXPECT_TRUE(contains(filled, typed)) << typed << "\n" << end;
    EXPECT_FALSE(contains(filled, "hunter2typed")) << end;
    EXPECT_TRUE(contains(filled, "Paragraph 0 of the large page"));

    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    poll();
    clients.takeCalls();
    ASSERT_TRUE(type(" moretyped"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string more = poll();
    const int64_t calls = clients.takeCalls();
    EXPECT_TRUE(contains(more, "closingtyped moretyped")) << more.substr(more.size() - std::min<size_t>(more.size(), 2000));
    EXPECT_FALSE(contains(more, "hunter2typed"));
    // A walk of the page takes thousands of calls.
    EXPECT_LT(calls, 1000) << "the page was walked again for typing into one of its fields";
    // What each field held is kept from its last read: a poll reads again only the field typed
    // into since, and after nothing typed, none.
    const std::string still = poll();
    const int64_t stillCalls = clients.takeCalls();
    EXPECT_TRUE(contains(still, "closingtyped moretyped"));
    EXPECT_FALSE(contains(still, "hunter2typed"));
    // Reading all five fields again takes over thirty.
    EXPECT_LE(calls, 20) << "the fields typed into before were read again";
    EXPECT_LT(stillCalls, calls) << "a poll after nothing typed read the fields again";
}

// The browser's own controls change while the page of 5,000 elements holds still (Chromium
// renames a tab as its page's memory grows; here either browser says it blocked a pop-up): the
// next poll reads that change without asking the page again, and a script's change inside the
// page is still read at the poll after it.
TEST_P(BrowserReading, AChangeOfTheBrowsersOwnControlsIsReadWithoutThePage) {
    if (const std::optional<std::string> whyNot = startBrowserOn("/asking.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());
    ASSERT_TRUE(readUntil({"Paragraph 0 of the large page"})) << readsSoFar();
    CountedClients clients;
    const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader(clients.factory());
    const auto poll = [&] { return pollText(*contentReader); };
    // The second read holds the page as read, and the watch vouches for it from then on.
    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    poll();
    clients.takeCalls();

    answerWord("popup");
    std::string blocked;
    int64_t calls = 0;
    for (int read = 0; read < 10 && !contains(blocked, "op-up"); ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        blocked = poll();
        calls = std::max(calls, clients.takeCalls());
    }
    const std::string start = blocked.substr(0, 2000);
    EXPECT_TRUE(contains(blocked, "op-up")) << start;
    EXPECT_TRUE(contains(blocked, "Paragraph 0 of the large page")) << start;
    // A walk of the page takes thousands of calls. Firefox builds its notice of more elements than
    // the watch tells changes by, and is walked again.
    if (GetParam() == TestBrowser::Engine::chromium) {
        EXPECT_LT(calls, 1000) << "the page was walked again for a change of the browser's controls";
    }

    answerWord("Scorpiuschanged");
    const std::string changed = pollUntilItHolds(poll, "Scorpiuschanged");
    EXPECT_TRUE(contains(changed, "Scorpiuschanged")) << changed.substr(0, 2000);
    EXPECT_TRUE(contains(changed, "op-up")) << changed.substr(0, 2000);
}

// A field of the page is typed into before the reader's first walk, which climbs from the field to
// its window before it lists the page: a script's change inside the page later is still read at
// the poll after it, not answered from that walk.
TEST_P(BrowserReading, AScriptsChangeInsideAPageWhoseFieldWasTypedIntoIsRead) {
    if (const std::optional<std::string> whyNot = startBrowserOn("/asking-fields.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());
    ASSERT_TRUE(readUntil({"Nebula intake form", "Paragraph 0 of the large page"})) << readsSoFar();
    ASSERT_TRUE(desktop->activate(browser->processIdentifier()));
    ASSERT_EQ(desktop->run({"xdotool", "type", "--delay", "30", "searchtyped"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    CountedClients clients;
    const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader(clients.factory());
    const auto poll = [&] { return pollText(*contentReader); };
    std::string typed = poll();
    ASSERT_TRUE(contains(typed, "searchtyped")) << typed.substr(0, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    poll();

    answerWord("Scorpiuschanged");
    const std::string changed = pollUntilItHolds(poll, "Scorpiuschanged");
    EXPECT_TRUE(contains(changed, "Scorpiuschanged")) << changed.substr(0, 2000);
    EXPECT_TRUE(contains(changed, "searchtyped")) << changed.substr(0, 2000);
}

// What the reads reserve room for before walking a window: the focused element that takes typed
// text. A page that holds the focus itself answers for the whole window, taking typed text or not;
// a field of a page that holds it is the answer.
TEST_P(BrowserReading, FindsTheFocusedEditableElementOfAPage) {
    if (const std::optional<std::string> whyNot = startBrowserOn("/large.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());
    ASSERT_TRUE(readUntil({"Paragraph 0 of the large page"})) << readsSoFar();
    struct Case {
        const char* name;
        const char* path;
        const char* words;
        // Firefox gives a page in design mode the focus itself, Chromium an element inside it.
        std::optional<bool> pageHoldsTheFocus;
        bool takesTypedText;
    };
    const Case cases[] = {
        {"a long page holding the focus", nullptr, nullptr, true, false},
        {"a field holding the focus", "/field.html", "Draco notes", false, true},
        {"a page in design mode holding the focus", "/design.html", "Hydra draft", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path) {
            ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, c.path)));
            ASSERT_TRUE(readUntil({c.words})) << readsSoFar();
        }
        std::optional<AccessibilityElement> focused;
        std::optional<AccessibilityElement> editable;
        bool pageFocused = false;
        // The focus settles a moment after the page has loaded.
        const bool settled = eventually(
            [&] {
                AtspiTreeClient client;
                const std::optional<AccessibilityElement> window = client.focusedWindow(browser->processIdentifier());
                if (!window) return false;
                focused = client.focusedElement(*window);
                editable = client.focusedEditableElement(*window);
                pageFocused = focused && client.role(*focused) == static_cast<uint32_t>(atspi::Role::documentWeb);
                return (!c.pageHoldsTheFocus || pageFocused == *c.pageHoldsTheFocus) &&
                       editable.has_value() == c.takesTypedText;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(settled) << "page focused " << pageFocused << ", editable answer " << editable.has_value();
        if (c.takesTypedText) {
            EXPECT_EQ(editable, focused);
        }
    }
}

TEST_P(BrowserReading, WaitsForThePageOnlyUntilItHasLoaded) {
    // The script that ends the loading page is held until the test lets it go.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    server.respond("GET", "/late.js", [released](const HttpStandIn::Request&) {
        released.wait_for(std::chrono::seconds(60));
        return HttpStandIn::Answer{.status = 200, .body = "", .contentType = "text/javascript"};
    });
    // Let go before the server stops, whatever happens below.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void now() {
            if (!std::exchange(done, true)) promise.set_value();
        }
        ~Release() { now(); }
    } letGo{release};

    if (const std::optional<std::string> whyNot = startBrowserOn("/loaded.html")) GTEST_SKIP() << *whyNot;
    SCOPED_TRACE(browser->name());

    {
        SCOPED_TRACE("the first read of a page that has loaded");
        ASSERT_TRUE(eventually([&] { return !server.requests("/loaded").empty(); }));
        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        const AccessibilityWindowContent first =
            contentReader->readContent(browser->processIdentifier(), {}, std::stop_token{});
        EXPECT_TRUE(contains(first.text, "Every item of the Pictor checklist")) << first.text;
        // The browser was switched before its first read, and the wait found the page there
        // instead of waiting out its bound.
        EXPECT_EQ(contentReader->lastPageWait(), NativeAccessibilityContentReader::PageWait::pageReady);

        // The capture switches a process again after its first read that carries content: the
        // page is there, so that switch does not wait out its bound either.
        contentReader->enableManualAccessibility(browser->processIdentifier());
        EXPECT_EQ(contentReader->lastPageWait(), NativeAccessibilityContentReader::PageWait::pageReady);
    }

    {
        SCOPED_TRACE("a page still loading when the switch comes");
        ASSERT_TRUE(browser->openTab(address(TestBrowser::pagesHost, "/loading.html")));
        ASSERT_TRUE(eventually([&] { return !server.requests("/late.js").empty(); }));
        // Its start shows, and stays as it is, while the rest is held.
        ASSERT_TRUE(readUntil({"Early words about the Carina review"})) << readsSoFar();
        EXPECT_FALSE(contains(reads.back(), "Late words")) << readsSoFar();

        const std::unique_ptr<NativeAccessibilityContentReader> contentReader = reader();
        // The switch and the read right after it, as the capture makes them after unfolding.
        std::future<AccessibilityWindowContent> switchedAndRead = std::async(std::launch::async, [&] {
            contentReader->enableManualAccessibility(browser->processIdentifier());
            return contentReader->readContent(browser->processIdentifier(), {}, std::stop_token{});
        });
        // Long enough for a wait that took no notice of the loading to end on the page's start.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        letGo.now();
        const AccessibilityWindowContent after = switchedAndRead.get();
        EXPECT_TRUE(contains(after.text, "Late words about the Carina review")) << after.text;
        EXPECT_EQ(contentReader->lastPageWait(), NativeAccessibilityContentReader::PageWait::pageReady);
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserReading,
                         ::testing::Values(TestBrowser::Engine::firefox, TestBrowser::Engine::chromium),
                         [](const ::testing::TestParamInfo<TestBrowser::Engine>& info) {
                             return info.param == TestBrowser::Engine::firefox ? "FirefoxEsr" : "Chromium";
                         });

}  // namespace
}  // namespace tarvik
