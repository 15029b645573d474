#include "backends/codex_exec_runner.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "backends/codex_usage_parser.hpp"
#include "foundation/child_process.hpp"
#include "foundation/files.hpp"
#include "foundation/text.hpp"

namespace tarvik::CodexExecRunner {

namespace {

// Removes the work folder when the run ends, however it ends.
class WorkFolder {
public:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) { createPrivateDirectories(path_); }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readText(const std::filesystem::path& path) {
    std::string bytes = readFile(path);
    return text::isValidUtf8(bytes) ? bytes : std::string();
}

}  // namespace

const std::vector<std::string>& toolsOffArguments() {
    static const std::vector<std::string> arguments = [] {
        std::vector<std::string> list;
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

std::vector<std::string> arguments(bool keepsRollouts, std::string_view reasoningEffort,
                                   const std::filesystem::path& schemaFile, const std::filesystem::path& responseFile) {
    std::vector<std::string> list = {"exec"};
    if (!keepsRollouts) list.emplace_back("--ephemeral");
    list.insert(list.end(), {"--ignore-user-config", "--disable", "memories", "--disable", "plugins", "--disable", "apps"});
    list.insert(list.end(), toolsOffArguments().begin(), toolsOffArguments().end());
    list.insert(list.end(), {"--model", std::string(model), "--config",
                             "model_reasoning_effort=\"" + std::string(reasoningEffort) + "\"",
                             "--config", "skills.include_instructions=false",
                             "--config", "include_permissions_instructions=false",
                             "--config", "include_environment_context=false",
                             "--config", "include_collaboration_mode_instructions=false",
                             "--sandbox", "read-only",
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
    if (details.empty()) return "No diagnostic output";
    // Only a text with more bytes than the limit can have more characters than it.
    if (details.size() > maximumDetailCharacters && text::graphemeCount(details) > maximumDetailCharacters) {
        return text::prefixGraphemes(details, maximumDetailCharacters) + "\n… diagnostic output truncated";
    }
    return details;
}

Json runForDocument(const CodexExecCall& call) {
    if (call.prompt.size() > static_cast<uint64_t>(call.promptByteLimit)) {
        throw CodexBrainError::promptTooLarge(static_cast<int64_t>(call.prompt.size()), call.promptByteLimit);
    }

    const WorkFolder folder(call.temporaryRoot / (std::string(workFolderPrefix) + Uuid::random().text()));
    const std::filesystem::path emptyFolder = folder / emptyWorkingFolderName;
    if (::mkdir(emptyFolder.c_str(), 0700) != 0) {
        throw FileError("Could not create the folder " + emptyFolder.string() + ": " + std::strerror(errno));
    }
    writeFileAtomically(folder / "response-schema.json", call.schema);
    writeFileAtomically(folder / "prompt.txt", call.prompt);
    writePrivateFile(folder / "stdout.txt", "");
    writePrivateFile(folder / "stderr.txt", "");

    const ChildProcessOptions options{
        .executable = call.installation.executableURL,
        .arguments = arguments(call.keepsRollouts, call.reasoningEffort, folder / "response-schema.json",
                               folder / "response.json"),
        .environment = call.installation.processEnvironment(call.environment),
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

    const double deadline = SystemMonotonicClock{}.seconds() + call.requestTimeout;
    if (child->wait(deadline) != ChildProcess::WaitEnd::exited) {
        child->terminate(call.terminationGrace);
        throw CodexBrainError::timedOut();
    }
    if (call.processController->isCancellationRequested(call.requestID)) throw CodexBrainError::canceled();

    const std::string output = readText(folder / "stdout.txt");
    const std::string errorOutput = readText(folder / "stderr.txt");
    if (std::optional<CodexTokenUsage> usage = CodexUsageParser::usage(output); usage && call.usageObserver) {
        call.usageObserver(CodexUsageRecord{call.clock->now(), call.kind, std::string(model), *usage});
    }

    const ChildExit exit = *child->exit();
    if (!exit.succeeded()) {
        throw CodexBrainError::commandFailed(exit.status, failureDetails(errorOutput, output));
    }
    std::optional<std::string> answer;
    try {
        answer = readFileIfExists(folder / "response.json");
        if (!answer) throw CodexBrainError::missingResponse();
        return parseJson(*answer);
    } catch (const DecodingError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    } catch (const FileError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    }
}

}  // namespace tarvik::CodexExecRunner
