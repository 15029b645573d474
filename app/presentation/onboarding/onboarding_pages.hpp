#pragma once

// What the setup window's pages and its navigation bar show, decided from plain values: the
// continue button, the unresolved list of the finish page, the Codex rows, the screen-reading
// facts, the private-apps list heights, the welcome page's example rows, the first-result phase
// and the terminal that runs the sign-in command.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/block_suggestions.hpp"
#include "model/assistant_source.hpp"
#include "model/tarvik_preferences.hpp"
#include "onboarding/first_look.hpp"
#include "onboarding/onboarding_flow.hpp"
#include "presentation/settings/settings_health_rows.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

// The continue button under each page.
struct OnboardingContinueButton {
    bool shown = true;
    std::string title{};
    // Prominent buttons are also the enabled ones.
    bool prominent = false;
    bool operator==(const OnboardingContinueButton&) const = default;
};

struct OnboardingUnresolvedItem {
    std::string id;
    std::string title;
    std::string detail;
    bool operator==(const OnboardingUnresolvedItem&) const = default;
};

// Where the Codex command-line tool comes from and how it is signed in: a page that tells how
// to install it, or the sign-in command to copy or run in a terminal.
enum class CodexSetupAction { install, signIn };

struct OnboardingCodexRows {
    enum class SignIn { notYet, waiting, signedIn };
    bool codexFound = false;
    SignIn signIn = SignIn::notYet;
    std::optional<CodexSetupAction> codexAction{};
    std::optional<CodexSetupAction> signInAction{};
    bool operator==(const OnboardingCodexRows&) const = default;
};

// One way back into Tarvik on the finish page.
struct OnboardingFinishTile {
    enum class Kind { tray, shortcut, launcher };
    Kind kind = Kind::launcher;
    std::string label;
    std::string spokenLabel;
    bool operator==(const OnboardingFinishTile&) const = default;
};

// What the screen-reading page says once access was asked for and the desktop's accessibility
// is still off.
struct OnboardingStillOff {
    std::string line;
    std::string detail;
    // A command the person can run in a terminal to switch it on, then check again.
    std::string switchCommand;
    // The desktop's accessibility settings, where one is installed; no button otherwise.
    std::optional<std::vector<std::string>> settingsCommand{};
    bool operator==(const OnboardingStillOff&) const = default;
};

// One example row of the welcome page.
struct OnboardingSampleRow {
    std::string title;
    std::optional<std::string> trackTitle{};
    // A track colour's name, "gray" without a track.
    std::string tint{};
    std::string appName{};
    std::optional<std::string> bundleIdentifier{};
    std::string age{};
    bool operator==(const OnboardingSampleRow&) const = default;
};

// What the first-result page shows.
// `unreachable`: the look's model call failed, so nothing was looked at; `reason` says why when
// something did. `unanswered`: the call was taken and got no answer in time; `reason` says how
// long it was given.
struct OnboardingFirstResultPhase {
    enum class Kind { reading, result, quiet, sample, unreachable, unanswered };
    Kind kind = Kind::reading;
    std::optional<FirstResult> result{};
    std::optional<std::string> reason{};
    static OnboardingFirstResultPhase reading() { return {}; }
    static OnboardingFirstResultPhase found(FirstResult result) { return {Kind::result, std::move(result)}; }
    static OnboardingFirstResultPhase quiet() { return {Kind::quiet}; }
    static OnboardingFirstResultPhase sample() { return {Kind::sample}; }
    static OnboardingFirstResultPhase unreachable(std::optional<std::string> reason) {
        return {Kind::unreachable, std::nullopt, std::move(reason)};
    }
    static OnboardingFirstResultPhase unanswered(std::optional<std::string> reason) {
        return {Kind::unanswered, std::nullopt, std::move(reason)};
    }
    // The look's call failed: the person may look again, and the outcome is not kept.
    bool failed() const { return kind == Kind::unreachable || kind == Kind::unanswered; }
    bool operator==(const OnboardingFirstResultPhase&) const = default;
};

// The first-result page's heading, its line (empty for none) and the button that looks again
// (empty for none).
struct OnboardingFirstResultHeading {
    std::string title;
    std::string line;
    std::string retryLabel;
    bool operator==(const OnboardingFirstResultHeading&) const = default;
};

// Rows of the private-apps page's three areas, whole or ending in a half.
struct OnboardingListHeights {
    double suggested = 0;
    double blocked = 0;
    double spare = 0;
    bool operator==(const OnboardingListHeights&) const = default;
};

namespace OnboardingPages {

// Hidden on the choose page and while the page says screen reading was asked for and is still
// off; "Get Started", "Allow Access", "Open Tarvik" or "Continue"; prominent (and enabled) where
// the page can be left.
OnboardingContinueButton continueButton(const OnboardingFlowModel& flow, bool screenReadingStillOff);

// The finish page's missing pieces: the assistant unless the key was skipped, then screen reading.
std::vector<OnboardingUnresolvedItem> unresolvedItems(const OnboardingFlowModel& flow);

OnboardingCodexRows codexRows(const CodexHealthState& health);
// "Found" or what to do, and "Not yet", "Waiting…" or "Signed in".
std::string codexStepDetail(const OnboardingCodexRows& rows);
std::string signInDetail(OnboardingCodexRows::SignIn signIn);

// The desktop's accessibility switch as a command: the setting the accessibility bus follows,
// kept across logins, so it works where Tarvik's own switch on the bus did not take.
inline constexpr std::string_view accessibilitySwitchCommand =
    "gsettings set org.gnome.desktop.interface toolkit-accessibility true";

// The command a person runs to sign the Codex tool in with ChatGPT.
inline constexpr const char* codexSignInCommand = "codex login";
// Where the Codex tool's installation is told.
inline constexpr const char* codexInstallURL = "https://developers.openai.com/codex/cli";

// The ways in that work in this session: the tray where a host runs, the shortcut where the
// session lets a program take one, and always the application launcher.
std::vector<OnboardingFinishTile> finishTiles(const SettingsHealthDesktop& desktop);
// Said once under the tiles where the tray or the shortcut is missing; none where both work.
std::optional<std::string> finishNote(const SettingsHealthDesktop& desktop);

// "Saved on this computer", "Screen text: 3 days", "Excerpts to " and the assistant's vendor.
std::vector<std::string> screenReadingFacts(AssistantSource source);
// The desktop has one accessibility switch for every app, which Tarvik sets itself: what is
// true when it stays off, and the settings program where one is installed.
OnboardingStillOff stillOff(const SettingsHealthDesktop& desktop);
// The screen-reading page's line on usage counts and crash reports: empty for a build that
// sends none.
std::string analyticsLine(bool sendsAnalytics);

// "Block All 3 suggested apps".
std::string blockAllLabel(int64_t count);
OnboardingListHeights listHeights(int64_t suggestionCount, int64_t blockedCount);

// Up to three rows of the welcome sample, in the page's order, their ages from `now`.
std::vector<OnboardingSampleRow> welcomeRows(Date now, const std::string& timeZone = {});

// The same applications, ignoring order and repeats.
bool sameApplications(const std::vector<BlockedApplication>& a, const std::vector<BlockedApplication>& b);

// The sample after a skipped key without an assistant; the kept phase while it was found for the
// blocked list now in force; reading otherwise.
OnboardingFirstResultHeading firstResultHeading(const OnboardingFirstResultPhase& phase);
OnboardingFirstResultPhase shownFirstResultPhase(const OnboardingFlowModel& flow,
                                                 const std::optional<OnboardingFirstResultPhase>& phase,
                                                 const std::optional<std::vector<BlockedApplication>>& phaseBlocked,
                                                 const std::vector<BlockedApplication>& blocked);

// The program and arguments that open the desktop's terminal running `command`:
// x-terminal-emulator -e, else gnome-terminal --, else none (the command is only shown).
std::optional<std::vector<std::string>> terminalCommand(const std::vector<std::string>& command,
                                                        const std::function<bool(const std::string&)>& isInstalled);

}  // namespace OnboardingPages
}  // namespace tarvik
