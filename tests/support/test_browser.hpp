#pragma once

// A real web browser (Firefox ESR or Chromium) started in a test desktop as a person runs it:
// offline, with a throwaway profile in the desktop's folder, no first-run pages, no keyring of
// its own, and two host names of its own that it sends to 127.0.0.1, so pages a test serves on
// loopback can stand for remote sites. Further tabs and private windows are opened the way a
// person's second launch opens them: handed to the running browser. It is stopped with the
// desktop.

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/test_desktop.hpp"

namespace tarvik::testing {

class TestBrowser {
public:
    enum class Engine { firefox, chromium };

    // Host names the browser resolves to 127.0.0.1 by itself.
    static constexpr const char* pagesHost = "pages.test";
    static constexpr const char* blockedHost = "blocked.test";

    // Starts the browser showing `address` and waits until it is on the accessibility bus. Null,
    // with the reason in `whyNot`, when the browser is not installed or does not come up.
    static std::unique_ptr<TestBrowser> start(TestDesktop& desktop, Engine engine, const std::string& address,
                                              std::string& whyNot);

    pid_t processIdentifier() const { return program_.processIdentifier; }
    const char* name() const { return engine_ == Engine::firefox ? "Firefox ESR" : "Chromium"; }
    Engine engine() const { return engine_; }

    // Opens the address in a new tab of the running browser, in front. False when the browser
    // did not take it.
    bool openTab(const std::string& address);
    // Opens the address in a new private (incognito) window of the running browser.
    bool openPrivateWindow(const std::string& address);

    // A page of 5,000 elements: 2,500 paragraphs of about 65 characters, each with a link inside.
    static std::string largePage();

private:
    TestBrowser(TestDesktop& desktop, Engine engine) : desktop_(desktop), engine_(engine) {}
    std::vector<std::string> commandLine(const std::vector<std::string>& extra) const;

    TestDesktop& desktop_;
    Engine engine_;
    std::string profile_;
    TestDesktop::Program program_;
};

}  // namespace tarvik::testing
