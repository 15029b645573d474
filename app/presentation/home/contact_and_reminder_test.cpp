#include <gtest/gtest.h>

#include "presentation/home/contact_sheet.hpp"
#include "presentation/home/login_reminder_card.hpp"

namespace tarvik {
namespace {

TEST(ContactSheetTest, TheTwoKinds) {
    const ContactSheet::Texts setup = ContactSheet::texts(ContactAskVariant::setup, "1.4");
    EXPECT_TRUE(setup.showsIcon);
    EXPECT_EQ(setup.title, "Hi, I'm Tovan");
    EXPECT_EQ(setup.question, "How will you use Tarvik?");
    EXPECT_EQ(setup.usePlaceholder, std::optional<std::string>("For example: client work, study, running a team"));
    EXPECT_FALSE(setup.fieldsSideBySide);
    EXPECT_FALSE(setup.showsDecline);
    EXPECT_EQ(setup.width, 380);

    const ContactSheet::Texts update = ContactSheet::texts(ContactAskVariant::update, "1.4");
    EXPECT_FALSE(update.showsIcon);
    EXPECT_EQ(update.title, "Tarvik is updated to 1.4");
    EXPECT_EQ(update.question, "How is Tarvik working for you?");
    EXPECT_EQ(update.usePlaceholder, std::nullopt);
    EXPECT_TRUE(update.fieldsSideBySide);
    EXPECT_TRUE(update.showsDecline);
    EXPECT_EQ(update.width, 420);
}

TEST(LoginReminderCardTest, SubtitleMoodAndSwitch) {
    using LoginReminderCardView::subtitle;
    const LoginItemReminderCard session{LoginItemReminderMoment::newLoginSession, Date{1'790'000'000}};
    const LoginItemReminderCard filled{LoginItemReminderMoment::listFilled, Date{1'790'000'000}};
    EXPECT_EQ(subtitle(session, false), "It did not start with your computer today. Keep it always on for a complete list.");
    EXPECT_EQ(subtitle(filled, false), "Keep it always on for a complete list.");
    EXPECT_EQ(subtitle(session, true), "Tarvik will open when you log in.");
    EXPECT_EQ(subtitle(filled, true), "Tarvik will open when you log in.");
    EXPECT_EQ(LoginReminderCardView::petMood(false), "content");
    EXPECT_EQ(LoginReminderCardView::petMood(true), "celebrating");

    struct Case {
        bool on;
        LoginItemStatus status;
        bool isOn;
        LoginReminderCardView::SwitchAction action;
    };
    using A = LoginReminderCardView::SwitchAction;
    const std::vector<Case> cases{
        {true, LoginItemStatus::disabled, false, A::setLaunchAtLogin},
        {true, LoginItemStatus::notFound, false, A::setLaunchAtLogin},
        {true, LoginItemStatus::requiresApproval, false, A::openLoginItemSettings},
        {false, LoginItemStatus::requiresApproval, false, A::setLaunchAtLogin},
        {false, LoginItemStatus::enabled, true, A::setLaunchAtLogin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginReminderCardView::switchAction(c.on, c.status), c.action);
        EXPECT_EQ(LoginReminderCardView::isOn(c.status), c.isOn);
    }
}

}  // namespace
}  // namespace tarvik
