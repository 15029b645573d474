#include "presentation/settings/privacy_tab.hpp"

#include <algorithm>

#include "capture/block_suggestions.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/name_order.hpp"
#include "foundation/text.hpp"
#include "lifecycle/screen_reading_pause.hpp"

namespace tarvik {

std::vector<BlockedApplication> BlockedApplicationSelection::availableRunningApplications(
    const std::vector<BlockedApplication>& running, const std::vector<BlockedApplication>& blocked) {
    std::vector<BlockedApplication> excluded = CapturePrivacy::alwaysBlockedApplications();
    excluded.insert(excluded.end(), blocked.begin(), blocked.end());
    const std::optional<std::string>& own = CapturePrivacy::tarvikApplication().bundleIdentifier;
    std::vector<BlockedApplication> available;
    for (const BlockedApplication& application : running) {
        if (own && application.bundleIdentifier &&
            text::lowercased(*own) == text::lowercased(*application.bundleIdentifier))
            continue;
        if (CapturePrivacy::contains(application, excluded)) continue;
        if (CapturePrivacy::contains(application, available)) continue;
        available.push_back(application);
    }
    const NameOrder order;
    std::stable_sort(available.begin(), available.end(), [&](const BlockedApplication& a, const BlockedApplication& b) {
        return order.less(a.displayName, b.displayName);
    });
    return available;
}

std::vector<AddApplicationMenuItem> BlockedApplicationAddMenu::items(const std::vector<BlockedApplication>& installed,
                                                                     const std::vector<BlockedApplication>& running,
                                                                     const std::vector<BlockedApplication>& blocked) {
    using Kind = AddApplicationMenuItem::Kind;
    std::vector<AddApplicationMenuItem> items;
    const std::vector<SuggestedApplication> suggestions = BlockSuggestions::suggestions(installed, blocked);
    if (!suggestions.empty()) {
        AddApplicationMenuItem all{.title = "Block All Suggested (" + std::to_string(suggestions.size()) + ")"};
        for (const SuggestedApplication& suggestion : suggestions) all.adds.push_back(suggestion.blockedApplication());
        items.push_back(std::move(all));
        for (const SuggestedApplication& suggestion : suggestions)
            items.push_back({.title = suggestion.displayName, .adds = {suggestion.blockedApplication()}});
        items.push_back({.kind = Kind::divider});
    }
    for (const BlockedApplication& application : BlockedApplicationSelection::availableRunningApplications(running, blocked))
        items.push_back({.title = application.displayName, .adds = {application}});
    items.push_back({.kind = Kind::divider});
    items.push_back({.kind = Kind::choose, .title = std::string(chooseTitle)});
    return items;
}

std::vector<BlockedApplicationRow> PrivacyTab::applicationRows(const std::vector<BlockedApplication>& blocked) {
    std::vector<BlockedApplicationRow> rows;
    for (const BlockedApplication& application : blocked) {
        rows.push_back({.application = application,
                        .matchedByName = !application.bundleIdentifier,
                        .removeLabel = "Remove " + application.displayName + " from blocked apps",
                        .showsDivider = application != blocked.back()});
    }
    return rows;
}

std::vector<BlockedWebsiteRow> PrivacyTab::websiteRows(const std::vector<std::string>& domains) {
    std::vector<BlockedWebsiteRow> rows;
    for (const std::string& domain : domains) {
        rows.push_back({.domain = domain,
                        .removeLabel = "Remove " + domain + " from blocked websites",
                        .showsDivider = domain != domains.back()});
    }
    return rows;
}

std::optional<std::string> PrivacyTab::pausedLine(std::optional<Date> storedEnd, Date now, std::string_view timeZone) {
    const std::optional<Date> end = ScreenReadingPause::activeEnd(storedEnd, now);
    if (!end) return std::nullopt;
    return "Paused " + ScreenReadingPause::endTime(*end, now, timeZone);
}

}  // namespace tarvik
