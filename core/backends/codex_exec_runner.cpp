#include "backends/codex_exec_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "backends/codex_rollout_retention.hpp"
#include "backends/codex_service_settings.hpp"
#include "backends/codex_usage_parser.hpp"
#include "foundation/child_process.hpp"
#include "foundation/files.hpp"
#include "foundation/text.hpp"

namespace tarvik::CodexExecRunner {

namespace {

std::string readText(const std::filesystem::path& path) {
    std::string bytes = readFile(path);
    return text::isValidUtf8(bytes) ? bytes : std::string();
}

// Points `link` at `target`, replacing whatever is there in one step; a link already right is left.
void linkAtomically(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)) &&
        std::filesystem::read_symlink(link, error) == target && !error) {
        return;
    }
    const std::filesystem::path temporary =
        link.parent_path() / ("." + link.filename().string() + "." + Uuid::random().text());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        throw FileError("Could not link " + temporary.string() + ": " + std::strerror(errno));
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw FileError("Could not link " + link.string() + ": " + std::strerror(code));
    }
}

// The files of the person's Codex sign-in: the credentials and the locks that keep two
// refreshes of them from crossing.
constexpr std::string_view signInFiles[] = {"auth.json", "auth.json.lock", "auth.lock"};

// The work folders of the runs going on now, for a process that ends without unwinding them.
struct FoldersInUse {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
    // Set once the process ends: a run that starts after that would leave its folder behind.
    bool ending = false;
};

FoldersInUse& foldersInUse() {
    static FoldersInUse folders;
    return folders;
}

// How often a running call's event stream is looked at for reports that the service is out of
// reach.
constexpr double reachCheckInterval = 0.5;
// An event line longer than this is an answer or a step of the turn, never a reconnect report.
constexpr size_t longestReportLine = 16384;
// How the tool's note that it gave up on WebSockets begins.
constexpr std::string_view fallbackNote = "Falling back from WebSockets to HTTPS";

// The bytes a file gained since `offset`, which moves past them.
std::string readAppended(int descriptor, off_t& offset) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<size_t>(count));
        offset += count;
    }
    return bytes;
}

}  // namespace

void ReachWatch::read(std::string_view bytes, double now) {
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        const std::string_view piece = bytes.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? bytes.size() : end + 1;
        if (!skipsLine_) pending_ += piece;
        if (end == std::string_view::npos) {
            if (pending_.size() > longestReportLine) {
                // The turn is under way; the rest of this line is not read.
                readLine(R"({"type":"item.started"})", now);
                pending_.clear();
                skipsLine_ = true;
            }
            break;
        }
        if (!skipsLine_) readLine(pending_, now);
        pending_.clear();
        skipsLine_ = false;
    }
}

void ReachWatch::readLine(std::string_view line, double now) {
    Json event;
    try {
        event = parseJson(line);
    } catch (const std::exception&) {
        return;
    }
    if (!event.is_object() || !event.contains("type") || !event["type"].is_string()) return;
    const std::string type = event["type"].get<std::string>();
    if (type == "thread.started" || type == "turn.started") return;
    if (type == "error") {
        const Json& message = event.contains("message") ? event["message"] : Json();
        if (!message.is_string() || !message.get<std::string>().starts_with("Reconnecting...")) return;
        report_ = message.get<std::string>();
        if (!reconnectingSince_) reconnectingSince_ = now;
        if (report_.starts_with("Reconnecting... waiting for network")) waitsForNetwork_ = true;
        return;
    }
    // The tool's notes of how it reconnects are not answers either. Falling back from WebSockets
    // to HTTPS, it has given up on the transport it could not reach the service with and sends
    // the request the other way, which may take as long as the answer does: only a report that
    // it reconnects again starts the clock anew.
    if (type == "item.completed" && event.contains("item") && event["item"].is_object() &&
        event["item"].value("type", "") == "error") {
        const Json& message = event["item"].contains("message") ? event["item"]["message"] : Json();
        if (message.is_string() && message.get<std::string>().starts_with(fallbackNote)) {
            reconnectingSince_.reset();
            waitsForNetwork_ = false;
            report_.clear();
        }
        return;
    }
    reconnectingSince_.reset();
    waitsForNetwork_ = false;
    report_.clear();
}

std::optional<std::string> ReachWatch::cannotReach(double now) const {
    if (!reconnectingSince_) return std::nullopt;
    if (waitsForNetwork_ || now - *reconnectingSince_ >= reconnectingLimit) return report_;
    return std::nullopt;
}

WorkFolder::WorkFolder(const std::filesystem::path& temporaryRoot)
    : path_(temporaryRoot / (std::string(workFolderPrefix) + Uuid::random().text())) {
    // Made under the lock, so the removal at the process's end either sees this folder or
    // comes first and refuses it.
    FoldersInUse& folders = foldersInUse();
    std::lock_guard lock(folders.mutex);
    if (folders.ending) throw FileError("No work folder is made while Tarvik quits");
    createPrivateDirectories(path_);
    const std::filesystem::path empty = emptyFolder();
    if (::mkdir(empty.c_str(), 0700) != 0) {
        const int code = errno;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        throw FileError("Could not create the folder " + empty.string() + ": " + std::strerror(code));
    }
    folders.paths.insert(path_);
}

WorkFolder::~WorkFolder() {
    // Removed under the lock as well: a process that ends meanwhile waits for the removal
    // rather than cutting it short with its folder half gone.
    FoldersInUse& folders = foldersInUse();
    std::lock_guard lock(folders.mutex);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    folders.paths.erase(path_);
}

void removeWorkFoldersInUse() {
    FoldersInUse& folders = foldersInUse();
    std::lock_guard lock(folders.mutex);
    folders.ending = true;
    for (const std::filesystem::path& path : folders.paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

std::filesystem::path personCodexHome(const Environment& environment) {
    return CodexRolloutRetention::defaultSessionsDirectory(environment).parent_path();
}

const std::vector<std::string>& toolsOffArguments() {
    static const std::vector<std::string> arguments = [] {
        // The shell snapshot runs the person's login shell (`bash -lc`, so ~/.profile) at every
        // start, even with the shell tool off: it goes first.
        std::vector<std::string> list = {"--disable", "shell_snapshot"};
        for (const char* tool : {"shell_tool", "unified_exec", "code_mode_host", "browser_use", "browser_use_external",
                                 "in_app_browser", "computer_use", "image_generation", "view_image", "multi_agent",
                                 "goals", "sleep_tool", "tool_suggest", "skill_search"}) {
            list.emplace_back("--disable");
            list.emplace_back(tool);
        }
        list.emplace_back("--config");
        list.emplace_back(R"(web_search="disabled")");
        return list;
    }();
    return arguments;
}

const std::string& modelCatalog() {
    static const std::string catalog = [] {
        Json levels = Json::array();
        for (const char* effort : {"low", "medium", "high"}) {
            levels.push_back({{"effort", effort}, {"description", effort}});
        }
        const Json entry = {
            {"slug", std::string(model)},
            {"display_name", std::string(model)},
            {"default_reasoning_level", "medium"},
            {"supported_reasoning_levels", levels},
            {"shell_type", "disabled"},
            {"visibility", "list"},
            {"supported_in_api", true},
            {"priority", 0},
            {"support_verbosity", true},
            {"default_verbosity", "low"},
            {"truncation_policy", {{"mode", "tokens"}, {"limit", 10000}}},
            {"context_window", 272000},
            {"input_modalities", Json::array({"text"})},
            {"experimental_supported_tools", Json::array()},
            {"base_instructions", ""},
        };
        return dumpJson(Json{{"models", Json::array({entry})}});
    }();
    return catalog;
}

std::vector<std::string> lockDownArguments(const std::filesystem::path& modelCatalogFile) {
    const std::string catalog = std::filesystem::absolute(modelCatalogFile).string();
    return {"--config", "model_catalog_json=" + CodexServiceSettingsReader::tomlString(catalog),
            "--config", "tools.experimental_request_user_input.enabled=false",
            "--config", "project_doc_max_bytes=0",
            "--config", "project_root_markers=[]"};
}

void prepareCodexHome(const std::filesystem::path& home, const std::filesystem::path& personHome, bool keepsRollouts) {
    createPrivateDirectories(home);
    for (const std::string_view name : signInFiles) linkAtomically(home / name, personHome / name);
    if (keepsRollouts) {
        createPrivateDirectories(personHome / "sessions");
        linkAtomically(home / "sessions", personHome / "sessions");
    }
}

std::vector<std::string> arguments(bool keepsRollouts, std::string_view reasoningEffort,
                                   const std::filesystem::path& schemaFile, const std::filesystem::path& responseFile,
                                   const std::filesystem::path& modelCatalogFile,
                                   const std::vector<std::string>& serviceArguments) {
    std::vector<std::string> list = {"exec"};
    if (!keepsRollouts) list.emplace_back("--ephemeral");
    list.insert(list.end(), {"--ignore-user-config", "--disable", "memories", "--disable", "plugins", "--disable", "apps"});
    list.insert(list.end(), toolsOffArguments().begin(), toolsOffArguments().end());
    list.insert(list.end(), {"--model", std::string(model), "--config",
                             "model_reasoning_effort=\"" + std::string(reasoningEffort) + "\"",
                             "--config", "skills.include_instructions=false",
                             "--config", "include_permissions_instructions=false",
                             "--config", "include_environment_context=false",
                             "--config", "include_collaboration_mode_instructions=false"});
    const std::vector<std::string> lockDown = lockDownArguments(modelCatalogFile);
    list.insert(list.end(), lockDown.begin(), lockDown.end());
    list.insert(list.end(), serviceArguments.begin(), serviceArguments.end());
    list.insert(list.end(), {"--sandbox", "read-only",
                             "--skip-git-repo-check",
                             "--color", "never",
                             "--json",
                             "--output-schema", std::filesystem::absolute(schemaFile).string(),
                             "--output-last-message", std::filesystem::absolute(responseFile).string(),
                             "-"});
    return list;
}

std::filesystem::path defaultTemporaryRoot(const Environment& environment, const std::filesystem::path& dataFolder) {
    if (const auto found = environment.find("XDG_RUNTIME_DIR"); found != environment.end()) {
        const std::filesystem::path runtime = found->second;
        std::error_code error;
        if (runtime.is_absolute() && std::filesystem::is_directory(runtime, error)) return runtime;
    }
    return dataFolder;
}

std::string failureDetails(std::string_view errorOutput, std::string_view output) {
    std::string joined;
    for (std::string_view part : {errorOutput, output}) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += "\n";
        joined += part;
    }
    std::string details = text::trimmingWhiteSpaceAndNewlines(joined);
    if (details.empty()) return std::string(noDiagnosticOutput);
    // Only a text with more bytes than the limit can have more characters than it.
    if (details.size() > maximumDetailCharacters) {
        const size_t characters = text::graphemeCount(details);
        if (characters > maximumDetailCharacters) {
            return "… diagnostic output truncated\n" +
                   text::suffixGraphemes(details, maximumDetailCharacters);
        }
    }
    return details;
}

std::string lastError(std::string_view output, std::string_view errorOutput) {
    std::string turnFailed;
    std::string lastEvent;
    for (size_t start = 0; start < output.size();) {
        const size_t end = std::min(output.find('\n', start), output.size());
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (line.find("\"error\"") == std::string_view::npos) continue;
        try {
            const Json event = parseJson(line);
            if (!event.is_object()) continue;
            const std::string type = event.value("type", "");
            if (type == "turn.failed" && event.contains("error") && event["error"].is_object()) {
                turnFailed = event["error"].value("message", "");
            } else if (type == "error") {
                lastEvent = event.value("message", "");
            }
        } catch (const std::exception&) {
            // Not an event of the stream.
        }
    }
    if (!turnFailed.empty()) return turnFailed;
    if (!lastEvent.empty()) return lastEvent;
    std::string last;
    for (size_t start = 0; start < errorOutput.size();) {
        const size_t end = std::min(errorOutput.find('\n', start), errorOutput.size());
        std::string line = text::trimmingWhiteSpaceAndNewlines(errorOutput.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && !line.starts_with("WARNING:") && !line.starts_with("- ")) last = std::move(line);
    }
    return last;
}

std::optional<CodexServiceRefusal> serviceRefusal(std::string_view lastError) {
    const auto says = [&](std::string_view words) { return lastError.find(words) != std::string_view::npos; };
    if (says("401 Unauthorized") || says("status 401")) return CodexServiceRefusal::signInRejected;
    // The tool words a spent plan ("You've hit your usage limit"), a spent quota and a rate
    // limit it gave up retrying differently; each comes from a 429.
    if (says("429 Too Many Requests") || says("status 429") || says("hit your usage limit") ||
        says("Quota exceeded")) {
        return CodexServiceRefusal::limitReached;
    }
    return std::nullopt;
}

std::optional<CodexConnectionProblem> connectionProblem(std::string_view output) {
    const auto says = [&](std::string_view words) {
        const auto found = std::search(output.begin(), output.end(), words.begin(), words.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        return found != output.end();
    };
    // A proxy that turned the tunnel away; one that refused the connection reads as any refusal.
    if (says("unsuccessful tunnel") || says("proxy refused") || says("proxy authentication required")) {
        return CodexConnectionProblem::proxyRefused;
    }
    if (says("invalid peer certificate") || says("certificate verify failed") || says("tls handshake") ||
        says("received corrupt message") || says("stage=Tls")) {
        return CodexConnectionProblem::secureConnectionFailed;
    }
    if (says("failed to lookup address") || says("dns error") || says("name does not resolve") ||
        says("name or service not known") || says("temporary failure in name resolution")) {
        return CodexConnectionProblem::nameNotResolved;
    }
    if (says("connection refused")) return CodexConnectionProblem::refused;
    return std::nullopt;
}

std::string causeInToolsWords(std::string_view lastError, bool plainCauseNamed) {
    if (plainCauseNamed) return {};
    std::string said = text::trimmingWhiteSpaceAndNewlines(lastError);
    if (said == noDiagnosticOutput || said.starts_with("Reconnecting...")) return {};
    return said;
}

Json runForDocument(const CodexExecCall& call) {
    if (call.prompt.size() > static_cast<uint64_t>(call.promptByteLimit)) {
        throw CodexBrainError::promptTooLarge(static_cast<int64_t>(call.prompt.size()), call.promptByteLimit);
    }

    const WorkFolder folder(call.temporaryRoot);
    const std::filesystem::path emptyFolder = folder.emptyFolder();
    writeFileAtomically(folder / "response-schema.json", call.schema);
    writeFileAtomically(folder / "model-catalog.json", modelCatalog());
    writeFileAtomically(folder / "prompt.txt", call.prompt);
    const std::filesystem::path home = call.codexHome.empty() ? folder / "codex-home" : call.codexHome;
    prepareCodexHome(home, personCodexHome(call.environment), call.keepsRollouts);
    Environment environment = call.installation.processEnvironment(call.environment);
    environment["CODEX_HOME"] = std::filesystem::absolute(home).string();
    writePrivateFile(folder / "stdout.txt", "");
    writePrivateFile(folder / "stderr.txt", "");

    const ChildProcessOptions options{
        .executable = call.installation.executableURL,
        .arguments = arguments(call.keepsRollouts, call.reasoningEffort, folder / "response-schema.json",
                               folder / "response.json", folder / "model-catalog.json",
                               CodexServiceSettingsReader::read(personCodexHome(call.environment)).arguments),
        .environment = std::move(environment),
        .workingDirectory = emptyFolder,
        .input = ChildStream::file(folder / "prompt.txt"),
        .output = ChildStream::file(folder / "stdout.txt"),
        .errorOutput = ChildStream::file(folder / "stderr.txt"),
    };
    std::shared_ptr<ChildProcess> child;
    try {
        child = call.processController->launch(options, call.requestID);
    } catch (const ChildProcessError& error) {
        throw CodexBrainError::launchFailed(error.reason());
    }
    if (!child) throw CodexBrainError::canceled();

    const SystemMonotonicClock monotonic;
    const double deadline = monotonic.seconds() + call.requestTimeout;
    const std::filesystem::path outputFile = folder / "stdout.txt";
    const int outputDescriptor = ::open(outputFile.c_str(), O_RDONLY | O_CLOEXEC);
    off_t outputRead = 0;
    ReachWatch watch;
    std::optional<std::string> outOfReach;
    while (child->wait(std::min(deadline, monotonic.seconds() + reachCheckInterval)) != ChildProcess::WaitEnd::exited) {
        if (monotonic.seconds() >= deadline) break;
        if (outputDescriptor < 0) continue;
        watch.read(readAppended(outputDescriptor, outputRead), monotonic.seconds());
        if ((outOfReach = watch.cannotReach(monotonic.seconds()))) break;
    }
    if (outputDescriptor >= 0) ::close(outputDescriptor);
    if (!child->hasExited()) {
        child->terminate(call.terminationGrace);
        if (call.processController->isCancellationRequested(call.requestID)) throw CodexBrainError::canceled();
        if (!outOfReach) throw CodexBrainError::timedOut(call.requestTimeout);
    }
    if (call.processController->isCancellationRequested(call.requestID)) throw CodexBrainError::canceled();

    const std::string output = readText(folder / "stdout.txt");
    const std::string errorOutput = readText(folder / "stderr.txt");
    if (std::optional<CodexTokenUsage> usage = CodexUsageParser::usage(output); usage && call.usageObserver) {
        call.usageObserver(CodexUsageRecord{call.clock->now(), call.kind, std::string(model), *usage});
    }

    const ChildExit exit = *child->exit();
    if (outOfReach) {
        throw CodexBrainError::commandFailed(exit.status, failureDetails(errorOutput, output),
                                             CodexServiceRefusal::unreachable);
    }
    if (!exit.succeeded()) {
        throw CodexBrainError::commandFailed(exit.status, failureDetails(errorOutput, output),
                                             serviceRefusal(lastError(output, errorOutput)));
    }
    std::optional<std::string> answer;
    try {
        answer = readFileIfExists(folder / "response.json");
        // The tool makes the file when it starts, so an empty one holds no answer.
        if (!answer || answer->empty()) throw CodexBrainError::missingResponse();
        return parseJson(*answer);
    } catch (const DecodingError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    } catch (const FileError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    }
}

}  // namespace tarvik::CodexExecRunner
