#include "presentation/onboarding/onboarding_pages.hpp"

#include <algorithm>
#include <cmath>

#include "presentation/tasks/sample_tasks.hpp"
#include "presentation/tasks/tasks_copy.hpp"
#include "viewmodel/codex_health_state.hpp"

namespace tarvik::OnboardingPages {

OnboardingContinueButton continueButton(const OnboardingFlowModel& flow, bool screenReadingStillOff) {
    const std::optional<OnboardingStep> step = flow.currentStep();
    const bool granted = flow.status.accessibilityGranted;
    OnboardingContinueButton button;
    if (!step || *step == OnboardingStep::choose) button.shown = false;
    if (step == OnboardingStep::welcome) {
        button.title = "Get Started";
    } else if (step == OnboardingStep::finish) {
        button.title = "Open Tarvik";
    } else if (step == OnboardingStep::screenAwareness && !granted) {
        // Still off, the way on is to switch it on again and look once more.
        button.title = screenReadingStillOff ? "Check Again" : "Allow Access";
    } else {
        button.title = "Continue";
    }
    if (!step) return button;
    switch (*step) {
    case OnboardingStep::welcome:
    case OnboardingStep::screenAwareness:
    case OnboardingStep::blockedApplications:
    case OnboardingStep::firstResult: button.prominent = true; break;
    case OnboardingStep::codex:
    case OnboardingStep::key: button.prominent = flow.status.codexReady; break;
    case OnboardingStep::finish: button.prominent = flow.canFinish(); break;
    case OnboardingStep::choose: break;
    }
    return button;
}

std::vector<OnboardingUnresolvedItem> unresolvedItems(const OnboardingFlowModel& flow) {
    std::vector<OnboardingUnresolvedItem> items;
    if (!flow.status.codexReady && !flow.skippedKey) {
        const bool usesKey = flow.assistantSource && AssistantSources::usesKey(*flow.assistantSource);
        items.push_back({"codex", usesKey ? "Key" : "ChatGPT", "Not connected"});
    }
    if (!flow.status.accessibilityGranted) items.push_back({"access", "Screen Reading", "Access is off"});
    return items;
}

OnboardingCodexRows codexRows(const CodexHealthState& health) {
    using SignIn = OnboardingCodexRows::SignIn;
    return std::visit(
        [](const auto& value) -> OnboardingCodexRows {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CodexHealthState::Ready> || std::is_same_v<T, CodexHealthState::UsageLimited>) {
                return {true, SignIn::signedIn, std::nullopt, std::nullopt};
            } else if constexpr (std::is_same_v<T, CodexHealthState::SignedOut>) {
                return {true, SignIn::notYet, std::nullopt, CodexSetupAction::signIn};
            } else if constexpr (std::is_same_v<T, CodexHealthState::NotInstalled> ||
                                 std::is_same_v<T, CodexHealthState::CodexOutdated>) {
                return {false, SignIn::notYet, CodexSetupAction::install, std::nullopt};
            } else {
                return {true, SignIn::waiting, std::nullopt, std::nullopt};
            }
        },
        health.value);
}

std::string codexStepDetail(const OnboardingCodexRows& rows) {
    return rows.codexFound ? "Found" : "Install the Codex command-line tool";
}

std::string signInDetail(OnboardingCodexRows::SignIn signIn) {
    switch (signIn) {
    case OnboardingCodexRows::SignIn::notYet: return "Not yet";
    case OnboardingCodexRows::SignIn::waiting: return "Waiting\u2026";
    case OnboardingCodexRows::SignIn::signedIn: return "Signed in";
    }
    return {};
}

std::vector<std::string> screenReadingFacts(AssistantSource source) {
    std::string vendor = "ChatGPT";
    if (source == AssistantSource::key) vendor = "OpenRouter";
    if (source == AssistantSource::anthropic) vendor = "Claude";
    return {"Saved on this computer", "Screen text: 3 days", "Excerpts to " + vendor};
}

std::vector<OnboardingFinishTile> finishTiles(const SettingsHealthDesktop& desktop) {
    using Kind = OnboardingFinishTile::Kind;
    std::vector<OnboardingFinishTile> tiles;
    if (desktop.hasTrayHost) tiles.push_back({Kind::tray, "Tray", "Tray: Tarvik's head, beside the clock"});
    if (!desktop.isWaylandSession) tiles.push_back({Kind::shortcut, "Shortcut", "Shortcut: Super Shift P"});
    tiles.push_back({Kind::launcher, "App launcher", "App launcher: open Tarvik again to bring its window forward"});
    return tiles;
}

std::optional<std::string> finishNote(const SettingsHealthDesktop& desktop) {
    std::string note;
    if (!desktop.hasTrayHost) note = "This desktop shows no tray, so Tarvik opens its window when it starts.";
    if (desktop.isWaylandSession) {
        if (!note.empty()) note += " ";
        note += "For a shortcut, set one that runs tarvik in your desktop's keyboard settings.";
    }
    if (note.empty()) return std::nullopt;
    return note;
}

OnboardingStillOff stillOff(const SettingsHealthDesktop& desktop) {
    OnboardingStillOff off{
        .line = "Tarvik could not switch on your desktop's accessibility.",
        .detail = "One switch lets every app be read, and Tarvik sets it itself. Apps opened before it was on, such "
                  "as Qt apps, need a restart before Tarvik can read them.",
        .switchCommand = std::string(accessibilitySwitchCommand),
        .settingsCommand = desktop.accessibilitySettingsCommand};
    if (off.settingsCommand) off.detail += " You can also turn it on in your desktop's accessibility settings.";
    return off;
}

std::string analyticsLine(bool sendsAnalytics) {
    return sendsAnalytics ? "Tarvik also sends usage counts and crash reports. Never what it reads." : "";
}

std::string blockAllLabel(int64_t count) {
    return "Block All " + std::to_string(count) + " suggested " + (count == 1 ? "app" : "apps");
}

OnboardingListHeights listHeights(int64_t suggestionCount, int64_t blockedCount) {
    const double s = static_cast<double>(suggestionCount);
    const double b = static_cast<double>(blockedCount);
    if (suggestionCount <= 0) {
        const double blocked = blockedCount == 0 ? 1 : (blockedCount <= 6 ? b : 5.5);
        return {0, blocked, 0};
    }
    double suggested = s;
    if (blockedCount >= 2 && suggestionCount >= 5) {
        suggested = 3.5;
    } else if (blockedCount <= 1 && suggestionCount >= 6) {
        suggested = 4.5;
    }
    const double available = std::min(s + b + 1, 6.0) - suggested;
    if (blockedCount == 0) return {suggested, 1, available - 1};
    double blocked = b;
    if (b > available) blocked = available != std::floor(available) ? available : available - 0.5;
    return {suggested, blocked, available - blocked};
}

std::vector<OnboardingSampleRow> welcomeRows(Date now, const std::string& timeZone) {
    const TarvikState sample = TasksSample::state(now, timeZone);
    const char* titles[] = {"Fix notarization failure on build 214", "Send the August invoices to Brenna",
                            "Book a passport renewal appointment"};
    std::vector<OnboardingSampleRow> rows;
    for (const char* title : titles) {
        const auto row = std::find_if(sample.pendingThreads.begin(), sample.pendingThreads.end(),
                                      [&](const PendingThread& thread) { return thread.title == title; });
        if (row == sample.pendingThreads.end()) continue;
        const auto track = std::find_if(sample.tracks.begin(), sample.tracks.end(), [&](const Track& candidate) {
            return std::find(candidate.memberThreadIDs.begin(), candidate.memberThreadIDs.end(), row->id) !=
                   candidate.memberThreadIDs.end();
        });
        OnboardingSampleRow made{.title = row->title};
        if (track != sample.tracks.end()) {
            made.trackTitle = track->title;
            made.tint = std::string(rawValue(track->color));
        } else {
            made.tint = "gray";
        }
        made.appName = row->sourceApp.value_or("");
        made.bundleIdentifier = row->sourceBundleIdentifier;
        made.age = TasksCopy::relative(row->lastObservedAt, now);
        rows.push_back(std::move(made));
    }
    return rows;
}

bool sameApplications(const std::vector<BlockedApplication>& a, const std::vector<BlockedApplication>& b) {
    const auto covers = [](const std::vector<BlockedApplication>& from, const std::vector<BlockedApplication>& in) {
        return std::all_of(from.begin(), from.end(), [&](const BlockedApplication& application) {
            return std::find(in.begin(), in.end(), application) != in.end();
        });
    };
    return covers(a, b) && covers(b, a);
}

OnboardingFirstResultHeading firstResultHeading(const OnboardingFirstResultPhase& phase) {
    using Kind = OnboardingFirstResultPhase::Kind;
    switch (phase.kind) {
        case Kind::reading: return {"Reading your screen\u2026", "", ""};
        case Kind::result: return {"Here is what I see", "", ""};
        case Kind::quiet: return {"Tarvik is reading now", "Your rows come as you work.", ""};
        case Kind::sample: return {"Rows look like this", "", ""};
        case Kind::unreachable:
            return {std::string(couldNotReachAssistant), endedAsSentence(phase.reason.value_or("Nothing came back from it.")),
                    "Try Again"};
        case Kind::unanswered:
            return {"The assistant did not answer in time",
                    endedAsSentence(phase.reason.value_or("Nothing came back from it in time.")),
                    "Try Again"};
    }
    return {};
}

OnboardingFirstResultPhase shownFirstResultPhase(const OnboardingFlowModel& flow,
                                                 const std::optional<OnboardingFirstResultPhase>& phase,
                                                 const std::optional<std::vector<BlockedApplication>>& phaseBlocked,
                                                 const std::vector<BlockedApplication>& blocked) {
    if (flow.skippedKey && !flow.status.codexReady) return OnboardingFirstResultPhase::sample();
    if (phase && phaseBlocked && sameApplications(*phaseBlocked, blocked)) return *phase;
    return OnboardingFirstResultPhase::reading();
}

std::optional<std::vector<std::string>> terminalCommand(const std::vector<std::string>& command,
                                                        const std::function<bool(const std::string&)>& isInstalled) {
    std::vector<std::string> argv;
    if (isInstalled("x-terminal-emulator")) {
        argv = {"x-terminal-emulator", "-e"};
    } else if (isInstalled("gnome-terminal")) {
        argv = {"gnome-terminal", "--"};
    } else {
        return std::nullopt;
    }
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

}  // namespace tarvik::OnboardingPages
