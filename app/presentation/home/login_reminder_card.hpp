#pragma once

// The open-at-login reminder card above the task window's pages: what it says for the card the
// view model published, and what its switch does.

#include <string>

#include "lifecycle/login_item.hpp"
#include "lifecycle/login_item_reminder_policy.hpp"

namespace tarvik::LoginReminderCardView {

// Also the switch's accessibility label.
inline constexpr const char* title = "Tarvik can't notice tasks while it is closed";
inline constexpr const char* closeLabel = "Not Now";

// Open at login counts as on only when the login item reads as enabled.
bool isOn(LoginItemStatus status);
std::string subtitle(const LoginItemReminderCard& card, bool isOn);
// "celebrating" while on, else "content".
std::string petMood(bool isOn);

enum class SwitchAction {
    // The desktop must approve the login item first: its settings open, nothing else changes.
    openLoginItemSettings,
    setLaunchAtLogin,
};
SwitchAction switchAction(bool turningOn, LoginItemStatus status);

}  // namespace tarvik::LoginReminderCardView
