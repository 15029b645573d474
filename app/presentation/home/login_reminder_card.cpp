#include "presentation/home/login_reminder_card.hpp"

namespace tarvik::LoginReminderCardView {

bool isOn(LoginItemStatus status) { return status == LoginItemStatus::enabled; }

std::string subtitle(const LoginItemReminderCard& card, bool isOn) {
    if (isOn) return "Tarvik will open when you log in.";
    if (card.moment == LoginItemReminderMoment::newLoginSession)
        return "It did not start with your computer today. Keep it always on for a complete list.";
    return "Keep it always on for a complete list.";
}

std::string petMood(bool isOn) { return isOn ? "celebrating" : "content"; }

SwitchAction switchAction(bool turningOn, LoginItemStatus status) {
    return turningOn && status == LoginItemStatus::requiresApproval ? SwitchAction::openLoginItemSettings
                                                                     : SwitchAction::setLaunchAtLogin;
}

}  // namespace tarvik::LoginReminderCardView
