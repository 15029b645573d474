#include "presentation/settings/settings_texts.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(HelpCenterLinkTest, AddressesUnderTheHelpRoot) {
    EXPECT_EQ(HelpCenterLink::home(), "https://tarvik.app/help/");
    const std::vector<std::pair<TarvikSettingsTab, std::string>> tabs = {
        {TarvikSettingsTab::general, "https://tarvik.app/help/settings/general/"},
        {TarvikSettingsTab::assistant, "https://tarvik.app/help/settings/assistant/"},
        {TarvikSettingsTab::health, "https://tarvik.app/help/settings/health/"},
        {TarvikSettingsTab::privacy, "https://tarvik.app/help/settings/privacy/"},
        {TarvikSettingsTab::connections, "https://tarvik.app/help/settings/connections/"},
    };
    for (const auto& [tab, address] : tabs) EXPECT_EQ(HelpCenterLink::settings(tab), address);
    EXPECT_EQ(HelpCenterLink::screenReadingPermission(),
              "https://tarvik.app/help/troubleshooting/shortcut-and-permissions/#tarvik-cannot-read-the-screen");
    EXPECT_EQ(HelpCenterLink::keyboardShortcut(),
              "https://tarvik.app/help/troubleshooting/shortcut-and-permissions/#the-shortcut-does-not-open-tarvik");
    EXPECT_EQ(HelpCenterLink::stoppedThinking(), "https://tarvik.app/help/troubleshooting/tarvik-stopped-thinking/");
    EXPECT_EQ(HelpCenterLink::setup(), "https://tarvik.app/help/get-started/setup/");
}

TEST(HistorySettingsCopyTest, WhereExcerptsGoFollowsTheStoredAssistant) {
    struct Case {
        std::string source;
        std::optional<std::string> model;
        std::string destination;
    };
    const std::vector<Case> cases = {
        {"chatgpt", std::nullopt, "ChatGPT"},
        {"key", std::nullopt, "OpenRouter, which passes them to OpenAI"},
        {"key", "luna", "OpenRouter, which passes them to OpenAI"},
        {"key", "haiku", "OpenRouter, which passes them to Anthropic"},
        {"anthropic", "haiku", "Claude, made by Anthropic"},
        {"something else", "haiku", "ChatGPT"},
    };
    for (const Case& c : cases) {
        TarvikPreferences preferences;
        preferences.assistantSourceRawValue = c.source;
        preferences.openRouterModelRawValue = c.model;
        EXPECT_EQ(HistorySettingsCopy::whereExcerptsGo(preferences),
                  " Everything is saved on this computer. When Tarvik thinks, it sends short excerpts to " +
                      c.destination + ".")
            << c.source;
    }
    // The sentence follows the retention sentences directly; its own blank separates them.
    const std::string footnote = SettingsTexts::retentionFootnote(TarvikPreferences{});
    EXPECT_NE(footnote.find("are kept for three days. Everything is saved on this computer."), std::string::npos);
}

// Only a build that sends usage counts and crash reports says it does.
TEST(SettingsTextsTest, TheStoredFootnoteSaysOnlyWhatThisBuildSends) {
    EXPECT_EQ(SettingsTexts::storedFootnote(false), "Stored on this computer. Excerpts go to your assistant when Tarvik reasons.");
    EXPECT_EQ(SettingsTexts::storedFootnote(true),
              "Stored on this computer. Excerpts go to your assistant when Tarvik reasons. Usage counts and crash "
              "reports go to PostHog (EU), never what Tarvik reads.");
}

TEST(SettingsTextsTest, TheClearQuestionNamesAtMostThreeRows) {
    struct Case {
        HistoryClearRange range;
        std::vector<std::string> titles;
        std::string message;
    };
    const std::string backups = " Backups keep a copy until they age out.";
    const std::string after = " without stored sources. You can keep or stop tracking afterward.";
    const std::vector<Case> cases = {
        {HistoryClearRange::lastTenMinutes, {}, "Remove everything Tarvik saw in the last 10 minutes?" + backups},
        {HistoryClearRange::lastHour, {"A"}, "Remove everything Tarvik saw in the last hour? This will leave \u201cA\u201d" + after + backups},
        {HistoryClearRange::lastDay, {"A", "B", "C"},
         "Remove everything Tarvik saw in the last day? This will leave \u201cA\u201d, \u201cB\u201d, \u201cC\u201d" + after + backups},
        {HistoryClearRange::lastHour, {"A", "B", "C", "D"},
         "Remove everything Tarvik saw in the last hour? This will leave \u201cA\u201d, \u201cB\u201d, \u201cC\u201d" + after + backups},
        {HistoryClearRange::lastHour, {"Say \"hi\", then go"},
         "Remove everything Tarvik saw in the last hour? This will leave \u201cSay \"hi\", then go\u201d" + after + backups},
    };
    for (const Case& c : cases) {
        HistoryClearPreview preview{.range = c.range, .sourcelessThreadTitles = c.titles};
        EXPECT_EQ(SettingsTexts::historyClearPreviewMessage(preview), c.message);
    }
}

TEST(SettingsTextsTest, AlwaysBlockedSentences) {
    // The same application under its other platforms' ids is named once.
    EXPECT_EQ(SettingsTexts::passwordManagersSentence({{"a", "1Password"}, {"b", "Bitwarden"}, {"c", "1Password"}}),
              "Tarvik never reads itself. Password managers \u2014 1Password, Bitwarden \u2014 are always blocked.");
    EXPECT_EQ(SettingsTexts::systemApplicationsSentence({{"a", "Lock Screen"}, {"b", "Password Prompts"}, {"c", "Password Prompts"}}),
              "Lock Screen, Password Prompts are always blocked too.");
}

}  // namespace
}  // namespace tarvik
