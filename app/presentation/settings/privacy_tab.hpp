#pragma once

// What the Privacy tab shows: the paused line, the blocked applications and websites as rows,
// the "Add app…" menu and the running applications it offers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "model/tarvik_preferences.hpp"

namespace tarvik {

namespace BlockedApplicationSelection {

// The running applications that could still be blocked: not this application, not always
// blocked, not in `blocked`, each once (the first wins); sorted by name as a person reads a list.
std::vector<BlockedApplication> availableRunningApplications(const std::vector<BlockedApplication>& running,
                                                             const std::vector<BlockedApplication>& blocked);

}  // namespace BlockedApplicationSelection

// One entry of the "Add app…" menu: a button that blocks `adds`, a divider, or the button that
// opens the chooser.
struct AddApplicationMenuItem {
    enum class Kind { block, divider, choose };
    Kind kind = Kind::block;
    std::string title{};
    std::vector<BlockedApplication> adds{};
    bool operator==(const AddApplicationMenuItem&) const = default;
};

namespace BlockedApplicationAddMenu {

inline constexpr std::string_view chooseTitle = "Choose from Applications\u2026";

// "Block All Suggested (n)", one button per suggestion and a divider while there are
// suggestions among `installed`; a button per running application left to block; a divider;
// "Choose from Applications…".
std::vector<AddApplicationMenuItem> items(const std::vector<BlockedApplication>& installed,
                                          const std::vector<BlockedApplication>& running,
                                          const std::vector<BlockedApplication>& blocked);

}  // namespace BlockedApplicationAddMenu

struct BlockedApplicationRow {
    BlockedApplication application{};
    // Blocked by its name only: it has no id.
    bool matchedByName = false;
    // "Remove <name> from blocked apps".
    std::string removeLabel{};
    bool showsDivider = false;
    bool operator==(const BlockedApplicationRow&) const = default;
};

struct BlockedWebsiteRow {
    std::string domain{};
    std::string removeLabel{};
    bool showsDivider = false;
    bool operator==(const BlockedWebsiteRow&) const = default;
};

namespace PrivacyTab {

// A divider under every row but those equal to the last one.
std::vector<BlockedApplicationRow> applicationRows(const std::vector<BlockedApplication>& blocked);
std::vector<BlockedWebsiteRow> websiteRows(const std::vector<std::string>& domains);

// "Paused until 3:15 PM" while a pause runs; none otherwise.
std::optional<std::string> pausedLine(std::optional<Date> storedEnd, Date now, std::string_view timeZone);

}  // namespace PrivacyTab

}  // namespace tarvik
