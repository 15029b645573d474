#include "backends/codex_installation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>

#include <unicode/uchar.h>

#include "backends/codex_account_check.hpp"
#include "backends/codex_exec_runner.hpp"
#include "foundation/child_process.hpp"
#include "foundation/files.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

// How long a stopped probe gets between SIGTERM and SIGKILL.
constexpr double probeGrace = 0.25;
constexpr size_t probeOutputLimit = 1024 * 1024;
constexpr double npmTimeout = 8;

// The folders that may hold the tool (and the programs it runs) besides PATH.
std::vector<std::filesystem::path> usualFolders(const Environment& environment) {
    std::vector<std::filesystem::path> folders;
    if (const std::string home = environmentValue(environment, "HOME"); !home.empty() && home.front() == '/') {
        folders.push_back(std::filesystem::path(home) / ".local/bin");
    }
    folders.emplace_back("/usr/local/bin");
    folders.emplace_back("/usr/bin");
    return folders;
}

// An absolute folder from `variable`, else `fallback` under the home folder; none when neither is absolute.
std::optional<std::filesystem::path> folderFrom(const Environment& environment, std::string_view variable,
                                                std::string_view fallback) {
    if (const std::string value = environmentValue(environment, variable); !value.empty() && value.front() == '/') {
        return std::filesystem::path(value);
    }
    if (const std::string home = environmentValue(environment, "HOME"); !home.empty() && home.front() == '/') {
        return std::filesystem::path(home) / fallback;
    }
    return std::nullopt;
}

// Where Node version managers put global commands, which a desktop session's PATH often lacks:
// every Node version of nvm (newest first), Volta's shims and pnpm's global folder.
std::vector<std::filesystem::path> nodeManagerFolders(const Environment& environment) {
    std::vector<std::filesystem::path> folders;
    if (const std::optional<std::filesystem::path> nvm = folderFrom(environment, "NVM_DIR", ".nvm")) {
        std::vector<std::filesystem::path> versions;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(*nvm / "versions" / "node", error), end; !error && entry != end;
             entry.increment(error)) {
            versions.push_back(entry->path() / "bin");
        }
        std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
            return CodexInstallation::isOlder(CodexInstallation::versionComponents(b.parent_path().filename().string()),
                                              CodexInstallation::versionComponents(a.parent_path().filename().string()));
        });
        folders.insert(folders.end(), versions.begin(), versions.end());
    }
    if (const std::optional<std::filesystem::path> volta = folderFrom(environment, "VOLTA_HOME", ".volta")) {
        folders.push_back(*volta / "bin");
    }
    if (const std::optional<std::filesystem::path> pnpm = folderFrom(environment, "PNPM_HOME", ".local/share/pnpm")) {
        folders.push_back(*pnpm);
    }
    return folders;
}

// The absolute entries of PATH: a relative one would look in whatever folder is current.
std::vector<std::filesystem::path> searchFolders(const Environment& environment) {
    std::vector<std::filesystem::path> folders;
    const std::string path = environmentValue(environment, "PATH");
    size_t start = 0;
    while (start <= path.size()) {
        const size_t colon = std::min(path.find(':', start), path.size());
        const std::string entry = path.substr(start, colon - start);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        start = colon + 1;
    }
    return folders;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

template <class Item>
void appendUnique(std::vector<Item>& list, std::set<std::string>& seen, Item item, const std::string& key) {
    if (seen.insert(key).second) list.push_back(std::move(item));
}

// npm's global bin folder, as npm itself reads its configuration. npm writes a debug log and its
// cache into the person's home at every run: both go to a folder of discovery's own, removed
// afterwards, so discovery leaves nothing behind.
std::optional<std::filesystem::path> npmGlobalBin(const std::vector<std::filesystem::path>& folders,
                                                  const Environment& environment) {
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path npm = folder / "npm";
        if (!isExecutableFile(npm)) continue;
        std::optional<CodexExecRunner::WorkFolder> scratch;
        try {
            std::error_code error;
            std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
            if (error) temporary = "/tmp";
            scratch.emplace(CodexExecRunner::defaultTemporaryRoot(environment, temporary));
        } catch (const FileError&) {
            return std::nullopt;
        }
        Environment quiet = environment;
        quiet["npm_config_cache"] = scratch->emptyFolder().string();
        quiet["npm_config_logs_max"] = "0";
        quiet["npm_config_update_notifier"] = "false";
        const auto result = CodexInstallation::runProcess(npm, {"prefix", "-g"}, npmTimeout, true, quiet);
        const auto* finished = std::get_if<CodexInstallation::Finished>(&result);
        if (!finished || finished->status != 0 || !finished->output) return std::nullopt;
        const std::string prefix = text::trimmingWhiteSpaceAndNewlines(*finished->output);
        if (prefix.empty() || prefix.front() != '/') return std::nullopt;
        return std::filesystem::path(prefix) / "bin";
    }
    return std::nullopt;
}

struct Candidate {
    CodexInstallation installation;
    std::vector<int64_t> version;
};

std::vector<int64_t> probeVersion(const std::filesystem::path& executable, const Environment& environment) {
    const auto result =
        CodexInstallation::runProcess(executable, {"--version"}, CodexInstallation::versionTimeout, true, environment);
    const auto* finished = std::get_if<CodexInstallation::Finished>(&result);
    if (!finished || finished->status != 0 || !finished->output) return {};
    return CodexInstallation::versionComponents(*finished->output);
}

std::vector<Candidate> candidates(const Environment& environment,
                                  const std::optional<std::vector<std::filesystem::path>>& candidatePaths) {
    const std::vector<std::filesystem::path> paths =
        candidatePaths ? *candidatePaths : CodexInstallation::defaultCandidatePaths(environment);
    std::vector<Candidate> found;
    // One place reached through two folders (/bin is /usr/bin on Debian) is one candidate,
    // probed once: the folders are compared with their links resolved.
    std::set<std::filesystem::path> places;
    for (const std::filesystem::path& path : paths) {
        if (!isExecutableFile(path)) continue;
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::canonical(path.parent_path(), error);
        if (!places.insert(error ? path : folder / path.filename()).second) continue;
        found.push_back({CodexInstallation{path}, probeVersion(path, environment)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return CodexInstallation::isOlder(b.version, a.version);
    });
    return found;
}

// The sign-in of one installation: ready, usage-limited, signed out, or not known (absent).
enum class SignIn { ready, usageLimited, signedOut, transient };

// The first line the tool wrote that is not one of its warnings, trimmed.
std::string firstLine(std::string_view output) {
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = text::trimmingWhiteSpaceAndNewlines(output.substr(start, end - start));
        if (!line.empty() && !line.starts_with("WARNING:")) return line;
        start = end + 1;
    }
    return {};
}

// Where the checks of one discovery run: the environment (with CODEX_HOME) and the starting folder.
struct CheckPlace {
    Environment environment;
    std::optional<std::filesystem::path> workingDirectory;
};

// Runs `codex login status` keeping both outputs: only "Not logged in" means signed out; any
// other failure (a configuration that does not parse, say) leaves the sign-in unknown.
SignIn loginStatus(const CodexInstallation& installation, const CheckPlace& place, double timeout,
                   std::optional<std::string>& problem, std::stop_token stop) {
    const ChildProcessOptions options{
        .executable = installation.executableURL,
        .arguments = {"login", "status"},
        .environment = installation.processEnvironment(place.environment),
        .workingDirectory = place.workingDirectory,
        .output = ChildStream::pipe(probeOutputLimit),
        .errorOutput = ChildStream::pipe(probeOutputLimit),
    };
    ChildRunResult result;
    try {
        result = runChildProcess(options, "", timeout, probeGrace, stop);
    } catch (const Error&) {
        return SignIn::transient;
    }
    if (result.end != ChildRunResult::End::exited) return SignIn::transient;
    if (result.exit.succeeded()) return SignIn::ready;
    const std::string output = result.errorOutput + "\n" + result.output;
    for (size_t start = 0; start < output.size();) {
        const size_t end = std::min(output.find('\n', start), output.size());
        if (text::trimmingWhiteSpaceAndNewlines(output.substr(start, end - start)).starts_with("Not logged in")) {
            return SignIn::signedOut;
        }
        start = end + 1;
    }
    problem = firstLine(output);
    if (problem->empty()) problem = "codex login status exited with status " + std::to_string(result.exit.status);
    log(appSubsystem, "codex", LogLevel::error, "Codex could not tell whether it is signed in: {}", {*problem});
    return SignIn::transient;
}

SignIn checkSignIn(const CodexInstallation& installation, const CheckPlace& place, double authenticationTimeout,
                   double accountTimeout, std::optional<Date>& resetsAt, std::optional<std::string>& problem,
                   std::optional<CodexSignIn>& signIn, std::stop_token stop) {
    if (const SignIn status = loginStatus(installation, place, authenticationTimeout, problem, stop);
        status != SignIn::ready) {
        return status;
    }
    // A check stopped before its verdict says nothing of the sign-in.
    if (stop.stop_requested()) return SignIn::transient;
    const CodexAccountStanding standing = CodexAccountCheck::standing(
        installation.executableURL, accountTimeout, place.environment, place.workingDirectory, stop);
    if (stop.stop_requested()) return SignIn::transient;
    signIn = standing.signIn;
    switch (standing.kind) {
        case CodexAccountStanding::Case::usedUp:
            resetsAt = standing.resetsAt;
            return SignIn::usageLimited;
        case CodexAccountStanding::Case::loginExpired:
            return SignIn::signedOut;
        case CodexAccountStanding::Case::allowed:
        case CodexAccountStanding::Case::unknown:
            return SignIn::ready;
    }
    return SignIn::ready;
}

}  // namespace

const std::vector<int64_t>& CodexInstallation::minimumVersion() {
    static const std::vector<int64_t> version = {0, 156, 1};
    return version;
}

std::vector<std::filesystem::path> CodexInstallation::defaultSearchFolders(const Environment& environment) {
    std::vector<std::filesystem::path> folders = searchFolders(environment);
    for (std::filesystem::path& folder : usualFolders(environment)) folders.push_back(std::move(folder));
    for (std::filesystem::path& folder : nodeManagerFolders(environment)) folders.push_back(std::move(folder));
    if (std::optional<std::filesystem::path> npmBin = npmGlobalBin(folders, environment)) folders.push_back(*npmBin);

    std::vector<std::filesystem::path> unique;
    std::set<std::string> seen;
    for (const std::filesystem::path& folder : folders) {
        // "/usr/bin/" and "/usr/bin" are one folder.
        const std::filesystem::path normal = (folder / "").lexically_normal().parent_path();
        appendUnique(unique, seen, normal, normal.string());
    }
    return unique;
}

std::vector<std::filesystem::path> CodexInstallation::defaultCandidatePaths(const Environment& environment) {
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& folder : defaultSearchFolders(environment)) paths.push_back(folder / "codex");
    return paths;
}

std::optional<CodexInstallation> CodexInstallation::discover(
    const Environment& environment, const std::optional<std::vector<std::filesystem::path>>& candidatePaths) {
    if (const std::string configured = environmentValue(environment, pathVariable); !configured.empty()) {
        if (!isExecutableFile(configured)) return std::nullopt;
        return CodexInstallation{configured};
    }
    std::vector<Candidate> found = candidates(environment, candidatePaths);
    if (found.empty()) return std::nullopt;
    return found.front().installation;
}

CodexDiscoveryOutcome CodexInstallation::discoverReady(
    const Environment& environment, const std::optional<std::vector<std::filesystem::path>>& candidatePaths,
    double authenticationTimeout, double accountTimeout, const std::optional<CheckSite>& site, std::stop_token stop) {
    std::optional<Date> resetsAt;
    std::optional<std::string> problem;
    std::optional<CodexSignIn> signIn;
    CheckPlace place{environment, std::nullopt};
    std::optional<CodexExecRunner::WorkFolder> folder;
    if (site) {
        try {
            folder.emplace(site->temporaryRoot);
            CodexExecRunner::prepareCodexHome(site->codexHome, CodexExecRunner::personCodexHome(environment), false);
        } catch (const FileError& error) {
            log(appSubsystem, "codex", LogLevel::error, "Codex discovery could not prepare its folders: {}",
                {std::string(error.what())});
            return CodexDiscoveryOutcome::transientFailure(std::string(error.what()));
        }
        place.environment["CODEX_HOME"] = std::filesystem::absolute(site->codexHome).string();
        place.workingDirectory = folder->emptyFolder();
    }
    if (const std::string configured = environmentValue(environment, pathVariable); !configured.empty()) {
        if (!isExecutableFile(configured)) return CodexDiscoveryOutcome::notInstalled();
        const CodexInstallation installation{configured};
        switch (checkSignIn(installation, place, authenticationTimeout, accountTimeout, resetsAt, problem, signIn, stop)) {
            case SignIn::ready: return CodexDiscoveryOutcome::ready(installation, signIn);
            case SignIn::usageLimited: return CodexDiscoveryOutcome::usageLimited(resetsAt);
            case SignIn::signedOut: return CodexDiscoveryOutcome::signedOut();
            case SignIn::transient: return CodexDiscoveryOutcome::transientFailure(problem);
        }
    }

    const std::vector<Candidate> found = candidates(place.environment, candidatePaths);
    if (found.empty()) return CodexDiscoveryOutcome::notInstalled();
    bool anyTransient = false;
    bool anySignedOut = false;
    bool anyRecentEnough = false;
    for (const Candidate& candidate : found) {
        if (stop.stop_requested()) return CodexDiscoveryOutcome::transientFailure(problem);
        if (!candidate.version.empty() && isOlder(candidate.version, minimumVersion())) continue;
        anyRecentEnough = true;
        std::optional<std::string> candidateProblem;
        switch (checkSignIn(candidate.installation, place, authenticationTimeout, accountTimeout, resetsAt,
                            candidateProblem, signIn, stop)) {
            case SignIn::ready: return CodexDiscoveryOutcome::ready(candidate.installation, signIn);
            case SignIn::usageLimited: return CodexDiscoveryOutcome::usageLimited(resetsAt);
            case SignIn::signedOut: anySignedOut = true; break;
            case SignIn::transient:
                anyTransient = true;
                if (!problem) problem = candidateProblem;
                break;
        }
    }
    if (!anyRecentEnough) return CodexDiscoveryOutcome::outdated();
    if (anyTransient) return CodexDiscoveryOutcome::transientFailure(problem);
    if (anySignedOut) return CodexDiscoveryOutcome::signedOut();
    return CodexDiscoveryOutcome::notInstalled();
}

Environment CodexInstallation::processEnvironment(const Environment& inheriting) const {
    std::vector<std::string> entries;
    std::set<std::string> seen;
    appendUnique(entries, seen, executableURL.parent_path().string(), executableURL.parent_path().string());
    for (const std::filesystem::path& folder : usualFolders(inheriting)) appendUnique(entries, seen, folder.string(), folder.string());
    const std::string inherited = environmentValue(inheriting, "PATH");
    size_t start = 0;
    while (start <= inherited.size() && !inherited.empty()) {
        const size_t colon = std::min(inherited.find(':', start), inherited.size());
        std::string entry = inherited.substr(start, colon - start);
        if (!entry.empty()) appendUnique(entries, seen, entry, entry);
        start = colon + 1;
    }
    std::string path;
    for (const std::string& entry : entries) path += (path.empty() ? "" : ":") + entry;
    Environment environment = inheriting;
    environment["PATH"] = path;
    return environment;
}

CodexInstallation::ProcessResult CodexInstallation::runProcess(const std::filesystem::path& executable,
                                                               const std::vector<std::string>& arguments,
                                                               double timeout, bool capturesOutput,
                                                               const Environment& inheriting) {
    const ChildProcessOptions options{
        .executable = executable,
        .arguments = arguments,
        .environment = CodexInstallation{executable}.processEnvironment(inheriting),
        .output = capturesOutput ? ChildStream::pipe(probeOutputLimit) : ChildStream::nullDevice(),
    };
    ChildRunResult result;
    try {
        result = runChildProcess(options, "", timeout, probeGrace);
    } catch (const Error&) {
        return NotStarted{};
    }
    if (result.end != ChildRunResult::End::exited) return TimedOut{};
    Finished finished{.status = result.exit.status};
    if (capturesOutput) finished.output = std::move(result.output);
    return finished;
}

bool CodexInstallation::isOlder(const std::vector<int64_t>& version, const std::vector<int64_t>& than) {
    const size_t length = std::max(version.size(), than.size());
    for (size_t index = 0; index < length; ++index) {
        const int64_t left = index < version.size() ? version[index] : 0;
        const int64_t right = index < than.size() ? than[index] : 0;
        if (left != right) return left < right;
    }
    return false;
}

std::vector<int64_t> CodexInstallation::versionComponents(std::string_view versionText) {
    if (!text::isValidUtf8(versionText)) return {};
    std::vector<int64_t> components;
    std::string run;
    bool runIsAscii = true;
    const auto endRun = [&] {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
        if (!run.empty() && runIsAscii && error == std::errc() && end == run.data() + run.size()) {
            components.push_back(value);
        }
        run.clear();
        runIsAscii = true;
    };
    for (char32_t scalar : text::scalars(versionText)) {
        if (u_isdigit(static_cast<UChar32>(scalar))) {
            if (scalar < 0x80) run += static_cast<char>(scalar);
            else runIsAscii = false;
        } else {
            endRun();
        }
    }
    endRun();
    return components;
}

}  // namespace tarvik
