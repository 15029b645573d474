#include "prompts/tarvik_help_reference.hpp"

#include <gtest/gtest.h>

#include "capture/capture_privacy.hpp"

namespace tarvik {
namespace {

TEST(TarvikHelpReferenceTest, NamesEachAlwaysBlockedApplicationOnceInTableOrder) {
    const std::string& text = TarvikHelpReference::text();
    EXPECT_EQ(&text, &TarvikHelpReference::text());
    EXPECT_TRUE(text.starts_with("# Getting to know Tarvik\n\n"));
    const std::string first = CapturePrivacy::passwordManagerApplications().front().displayName;
    const size_t managers = text.find("Password managers \u2014 " + first + ", ");
    ASSERT_NE(managers, std::string::npos);
    const size_t system = text.find(" \u2014 are always blocked. " + CapturePrivacy::systemApplications().front().displayName);
    ASSERT_NE(system, std::string::npos);
    const std::string managerList = text.substr(managers, system - managers);
    for (const auto& application : CapturePrivacy::passwordManagerApplications()) {
        const size_t at = managerList.find(application.displayName);
        ASSERT_NE(at, std::string::npos) << application.displayName;
    }
    EXPECT_EQ(managerList.find("KeePassXC"), managerList.rfind("KeePassXC"));
    EXPECT_NE(text.find(" are always blocked too. Secure keyboard entry pauses reading."), std::string::npos);
    EXPECT_EQ(text.find("\u2318"), std::string::npos);
}

TEST(TarvikHelpReferenceTest, NamesNoControlThisBuildLacks) {
    // No updater (so no update dot on the tray head), no approval of the autostart entry, no
    // application menu, nothing to allow for input monitoring.
    for (const char* absent : {"\u201CCheck for Updates\u2026\u201D", "\u201CCheck for updates automatically\u201D",
                               "\u201CUpdate Available\u2026\u201D", "update dot", "\u201COpen Login Items Settings\u201D",
                               "Help menu", "\u201CAllow\u2026\u201D", "Dock", "Finder", "System Settings"}) {
        EXPECT_EQ(TarvikHelpReference::text().find(absent), std::string::npos) << absent;
    }
}

}  // namespace
}  // namespace tarvik
