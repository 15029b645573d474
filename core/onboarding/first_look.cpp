#include "onboarding/first_look.hpp"

#include <algorithm>

#include "foundation/text.hpp"
#include "taskpass/work_presentation_validator.hpp"

namespace tarvik {
namespace {

std::string normalized(std::string_view text) { return text::collapsingWhiteSpace(text::lowercased(text)); }

// Lines at line feeds that are not part of a carriage return and line feed pair.
std::vector<std::string_view> lineFeedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' || (at > 0 && text[at - 1] == '\r')) continue;
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool saysMoreThanItsNames(const BackgroundWindowSnapshot& window) {
    const std::string windowName = normalized(window.windowName);
    const std::string appName = normalized(window.appName);
    for (std::string_view line : lineFeedLines(window.text)) {
        if (line.empty()) continue;
        const std::string shown = normalized(line);
        if (!shown.empty() && shown != windowName && shown != appName) return true;
    }
    return false;
}

}  // namespace

const std::vector<std::string>& FirstLook::settingsApplications() {
    static const std::vector<std::string> identifiers = {
        "com.apple.systempreferences",
        // GNOME, KDE Plasma, Xfce, Cinnamon, MATE, LXQt and Budgie.
        "org.gnome.Settings", "gnome-control-center",
        "systemsettings", "org.kde.systemsettings", "systemsettings5",
        "xfce-settings-manager", "xfce4-settings-manager",
        "cinnamon-settings",
        "matecc", "mate-control-center",
        "lxqt-config",
        "budgie-control-center",
    };
    return identifiers;
}

FirstResultRequest FirstLook::prepared(const std::vector<BackgroundWindowSnapshot>& windows,
                                       const std::set<std::string, std::less<>>& excludingBundleIdentifiers) {
    // Identifiers differ in case between packagings of one application (Flatpak, distribution
    // packages), so a private application is left out whatever the case.
    std::set<std::string, std::less<>> excluded;
    for (const std::string& identifier : excludingBundleIdentifiers) excluded.insert(text::lowercased(identifier));
    FirstResultRequest request;
    size_t budget = textBudget;
    for (const BackgroundWindowSnapshot& window : windows) {
        if (window.bundleIdentifier && excluded.contains(text::lowercased(*window.bundleIdentifier))) continue;
        if (!saysMoreThanItsNames(window)) continue;
        if (budget < 1) break;
        std::string text = window.text.size() <= budget ? window.text : text::prefixUtf8Bytes(window.text, budget);
        budget -= text.size();
        request.windows.push_back({.index = static_cast<int64_t>(request.windows.size()) + 1,
                                   .appName = window.appName,
                                   .bundleIdentifier = window.bundleIdentifier,
                                   .windowName = window.windowName,
                                   .text = std::move(text)});
    }
    return request;
}

std::variant<FirstResult, FirstResultQuietReason> FirstLook::checked(const FirstResultResponse& response,
                                                                     const FirstResultRequest& request) {
    if (!response.windowIndex) return FirstResultQuietReason::noWindowPicked;
    const auto window = std::find_if(request.windows.begin(), request.windows.end(),
                                     [&](const FirstResultWindow& w) { return w.index == *response.windowIndex; });
    if (window == request.windows.end()) return FirstResultQuietReason::unsentWindow;
    const std::optional<std::string> title = WorkPresentationValidator{}.validatedTitle(response.title);
    if (!title) return FirstResultQuietReason::titleRejected;
    return FirstResult{*title, window->appName, window->bundleIdentifier};
}

}  // namespace tarvik
