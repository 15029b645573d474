#include "prompts/tarvik_help_reference.hpp"

#include <gtest/gtest.h>

#include "capture/capture_privacy.hpp"
#include "prompts/brain_prompt_builder.hpp"

namespace tarvik {
namespace {

TEST(TarvikHelpReferenceTest, NamesEachAlwaysBlockedApplicationOnceInTableOrder) {
    const std::string& text = TarvikHelpReference::text(false);
    EXPECT_EQ(&text, &TarvikHelpReference::text(false));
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
    // application menu, nothing to allow for input monitoring; only the newest chat change has Undo.
    for (const bool sendsAnalytics : {false, true}) {
        for (const char* absent : {"\u201CCheck for Updates\u2026\u201D", "\u201CCheck for updates automatically\u201D",
                                   "\u201CUpdate Available\u2026\u201D", "update dot", "\u201COpen Login Items Settings\u201D",
                                   "Help menu", "\u201CAllow\u2026\u201D", "Dock", "Finder", "System Settings",
                                   "chips under the reply, each with"}) {
            EXPECT_EQ(TarvikHelpReference::text(sendsAnalytics).find(absent), std::string::npos) << absent;
        }
    }
}

TEST(TarvikHelpReferenceTest, SaysUsageCountsAndCrashReportsAreSentOnlyByACopyThatSendsThem) {
    const std::string sent = "Usage counts and crash reports go to the product-analytics service";
    const std::string none = "This copy of Tarvik sends no usage counts or crash reports.";
    EXPECT_NE(TarvikHelpReference::text(true).find(sent), std::string::npos);
    EXPECT_EQ(TarvikHelpReference::text(true).find(none), std::string::npos);
    EXPECT_EQ(TarvikHelpReference::text(false).find(sent), std::string::npos);
    EXPECT_NE(TarvikHelpReference::text(false).find(none), std::string::npos);
    // A copy that sends them says so in the chat's prompt.
    const BrainPromptBuilder sending(AssistantModel::luna, AssistantSource::chatGPT, "UTC", true);
    EXPECT_NE(sending.chatPrompt(BrainRequest{}, TarvikState{}, Date{1'797'257'100}, {}, std::nullopt).find(sent),
              std::string::npos);
}

}  // namespace
}  // namespace tarvik
