#pragma once

// Finding the Codex command-line tool and deciding whether it can be used: where it is, its
// version, whether it is signed in and whether its usage limits leave room. Also the two things
// every Codex child shares: its environment and a small bounded runner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "backends/codex_account_check.hpp"
#include "foundation/date.hpp"
#include "foundation/environment.hpp"

namespace tarvik {

struct CodexDiscoveryOutcome;

struct CodexInstallation {
    std::filesystem::path executableURL;

    // The oldest accepted version, 0.156.1.
    static const std::vector<int64_t>& minimumVersion();

    // The end of one bounded child run.
    struct Finished {
        int32_t status = 0;
        // Standard output when capture was asked for.
        std::optional<std::string> output{};
        bool operator==(const Finished&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    struct NotStarted {
        bool operator==(const NotStarted&) const = default;
    };
    using ProcessResult = std::variant<Finished, TimedOut, NotStarted>;

    // The folders looked in when TARVIK_CODEX_PATH is not set, in order: each absolute folder of
    // PATH, ~/.local/bin, /usr/local/bin, /usr/bin, the bin folder of each Node version of nvm
    // ($NVM_DIR, else ~/.nvm; newest first), Volta's bin ($VOLTA_HOME, else ~/.volta), pnpm's
    // global folder ($PNPM_HOME, else ~/.local/share/pnpm), then npm's global bin folder
    // (`npm prefix -g` plus "bin", when npm is found in those folders); repeats dropped. A
    // desktop launcher's PATH often lacks the folders where these tools put their commands. Runs
    // npm when it is found (up to 8 seconds): call it away from the main thread.
    static std::vector<std::filesystem::path> defaultSearchFolders(const Environment& environment);
    // Each of those folders with "codex" appended.
    static std::vector<std::filesystem::path> defaultCandidatePaths(const Environment& environment);

    // The executable to use without any check: TARVIK_CODEX_PATH when set and not empty (absent
    // unless it is an executable file; the other places are then never consulted), else the newest
    // version among the candidates (absent: the default places).
    static std::optional<CodexInstallation> discover(
        const Environment& environment, const std::optional<std::vector<std::filesystem::path>>& candidatePaths = {});

    // The environment of every Codex child: `inheriting` with PATH starting with the tool's own
    // folder, ~/.local/bin, /usr/local/bin and /usr/bin, then the inherited entries (empty ones
    // and repeats dropped). Nothing else changes.
    Environment processEnvironment(const Environment& inheriting) const;

    // Runs the executable with `arguments` (standard input and error on the null device, standard
    // output captured when asked), stopping it after `timeout` seconds: SIGTERM, then SIGKILL a
    // quarter second later.
    static ProcessResult runProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                    double timeout, bool capturesOutput, const Environment& inheriting);

    // Where discovery's checks run: where the calls run. The tool gets `codexHome`, Tarvik's own
    // Codex home that shares only the sign-in with the person's (so it reads none of the person's
    // configuration and leaves its own state there, never in the person's home), and starts in
    // an empty folder of its own under `temporaryRoot`, removed afterwards.
    struct CheckSite {
        std::filesystem::path codexHome;
        std::filesystem::path temporaryRoot;
    };

    // Finds an executable that is signed in and within its limits: TARVIK_CODEX_PATH alone when
    // set (no version check), else every candidate newest first. `authenticationTimeout` bounds
    // `codex login status`, `accountTimeout` the app-server check. Only a `login status` that says
    // "Not logged in" counts as signed out; its other failures are transient and carry the
    // tool's first line. Without a site the checks run in the person's own Codex home and the
    // current folder. `stop` ends the checks early (their children stopped) with a transient
    // failure. Never throws.
    static CodexDiscoveryOutcome discoverReady(const Environment& environment,
                                               const std::optional<std::vector<std::filesystem::path>>& candidatePaths,
                                               double authenticationTimeout, double accountTimeout,
                                               const std::optional<CheckSite>& site = std::nullopt,
                                               std::stop_token stop = {});

    // Whether `version` is older than `other`, position by position, a missing position counting as 0.
    static bool isOlder(const std::vector<int64_t>& version, const std::vector<int64_t>& than);
    // Every run of decimal digits in a version text, in order; runs that are not ASCII digits or
    // do not fit 64 bits are dropped.
    static std::vector<int64_t> versionComponents(std::string_view versionText);

    bool operator==(const CodexInstallation&) const = default;

    static constexpr std::string_view pathVariable = "TARVIK_CODEX_PATH";
    // The install command shown to the person. npm's global folder belongs to root wherever npm
    // came from the package manager, so the tool goes under ~/.local, whose bin folder is among
    // the places looked at.
    static constexpr std::string_view installCommand = "npm install -g --prefix ~/.local @openai/codex";
    // How long `codex --version` may take.
    static constexpr double versionTimeout = 8;
};

struct CodexDiscoveryOutcome {
    enum class Case {
        ready,             // signed in and usable now
        usageLimited,      // signed in, but the plan's usage limit is used up until `resetsAt`, when known
        notInstalled,      // no executable found, or TARVIK_CODEX_PATH is not an executable file
        signedOut,         // found, but not signed in or its sign-in expired
        outdated,          // every executable found is older than the minimum version
        transientFailure,  // the sign-in check did not complete
    };

    Case kind = Case::notInstalled;
    std::optional<CodexInstallation> readyInstallation{};
    std::optional<Date> resetsAt{};
    // For a transient failure: the tool's own first line when `login status` failed for another
    // reason than being signed out (a configuration that does not parse, say).
    std::optional<std::string> problem{};
    // For `ready`: how the tool said it is signed in, when it said.
    std::optional<CodexSignIn> signIn{};

    static CodexDiscoveryOutcome ready(CodexInstallation installation, std::optional<CodexSignIn> signIn = std::nullopt) {
        return {Case::ready, std::move(installation), std::nullopt, std::nullopt, signIn};
    }
    static CodexDiscoveryOutcome usageLimited(std::optional<Date> resetsAt) {
        return {Case::usageLimited, std::nullopt, resetsAt};
    }
    static CodexDiscoveryOutcome notInstalled() { return {Case::notInstalled}; }
    static CodexDiscoveryOutcome signedOut() { return {Case::signedOut}; }
    static CodexDiscoveryOutcome outdated() { return {Case::outdated}; }
    static CodexDiscoveryOutcome transientFailure(std::optional<std::string> problem = {}) {
        return {Case::transientFailure, std::nullopt, std::nullopt, std::move(problem)};
    }

    // The installation of a `ready` outcome.
    const std::optional<CodexInstallation>& installation() const { return readyInstallation; }

    // The sign-in is a note beside the outcome, not part of it.
    bool operator==(const CodexDiscoveryOutcome& other) const {
        return kind == other.kind && readyInstallation == other.readyInstallation && resetsAt == other.resetsAt &&
               problem == other.problem;
    }
};

}  // namespace tarvik
