#include "support/test_browser.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik::testing {

namespace {

// A fresh profile that starts on the given page: no welcome or what's-new pages, no preloaded
// new-tab page, nothing fetched from the network on its own, and plain http kept plain.
constexpr const char* firefoxPreferences = R"(user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.newtab.preload", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.proxy.type", 0);
user_pref("dom.security.https_first", false);
user_pref("dom.security.https_first_pbm", false);
user_pref("dom.security.https_first_schemeless", false);
user_pref("dom.security.https_only_mode", false);
user_pref("network.dns.localDomains", "pages.test,blocked.test");
)";

}  // namespace

std::vector<std::string> TestBrowser::commandLine(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments;
    if (engine_ == Engine::firefox) {
        arguments = {"firefox-esr", "--profile", profile_};
    } else {
        arguments = {"chromium",
                     "--user-data-dir=" + profile_,
                     "--no-first-run",
                     "--no-default-browser-check",
                     // Its own password store, so it starts no keyring.
                     "--password-store=basic",
                     "--disable-gpu",
                     "--disable-dev-shm-usage",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable,MediaRouter",
                     "--ozone-platform=x11",
                     // Its own complaints (no system bus, no GPU) would bury a failing test's report.
                     "--log-level=3",
                     std::string("--host-resolver-rules=MAP ") + pagesHost + " 127.0.0.1, MAP " + blockedHost +
                         " 127.0.0.1"};
        // Chromium's sandbox refuses to run as root.
        if (geteuid() == 0) arguments.insert(arguments.begin() + 1, "--no-sandbox");
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

std::unique_ptr<TestBrowser> TestBrowser::start(TestDesktop& desktop, Engine engine, const std::string& address,
                                                std::string& whyNot) {
    const char* program = engine == Engine::firefox ? "/usr/bin/firefox-esr" : "/usr/bin/chromium";
    if (access(program, X_OK) != 0) {
        whyNot = std::string(program) + " is not installed";
        return nullptr;
    }
    std::unique_ptr<TestBrowser> browser(new TestBrowser(desktop, engine));
    const std::filesystem::path profile =
        desktop.folder() / (engine == Engine::firefox ? "firefox-profile" : "chromium-profile");
    std::filesystem::create_directories(profile);
    browser->profile_ = profile.string();
    if (engine == Engine::firefox) std::ofstream(profile / "user.js") << firefoxPreferences;
    const std::map<std::string, std::string> environment{{"MOZ_CRASHREPORTER_DISABLE", "1"},
                                                         {"MOZ_CRASHREPORTER", "0"}};
    browser->program_ = desktop.launch(browser->commandLine({address}), environment);
    if (!desktop.waitForAccessibleApplication(browser->program_.processIdentifier)) {
        whyNot = std::string(browser->name()) + " did not join the accessibility bus";
        return nullptr;
    }
    return browser;
}

std::string TestBrowser::largePage() {
    std::string page = "<!doctype html><html><head><title>Large Test Page</title></head><body>";
    for (int index = 0; index < 2500; ++index) {
        const std::string number = std::to_string(index);
        page += "<p>Paragraph " + number + " of the large page tells a short story <a href=\"/item/" + number +
                "\">item " + number + "</a> and ends here.</p>\n";
    }
    return page + "</body></html>";
}

bool TestBrowser::openTab(const std::string& address) {
    return desktop_.run(commandLine(engine_ == Engine::firefox ? std::vector<std::string>{"--new-tab", address}
                                                               : std::vector<std::string>{address})) == 0;
}

bool TestBrowser::openPrivateWindow(const std::string& address) {
    return desktop_.run(commandLine(engine_ == Engine::firefox ? std::vector<std::string>{"--private-window", address}
                                                               : std::vector<std::string>{"--incognito", address})) == 0;
}

}  // namespace tarvik::testing
