#pragma once

// One model call through `codex exec`: a locked-down run of the Codex command-line tool in a
// private work folder of its own, with the prompt on standard input, the answer's JSON Schema as
// a file and the answer back as a file. The work folder is removed whatever happens.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/codex_brain_error.hpp"
#include "backends/codex_installation.hpp"
#include "backends/codex_process_controller.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "foundation/clock.hpp"
#include "foundation/environment.hpp"
#include "foundation/json.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

// Everything one Codex call needs.
struct CodexExecCall {
    CodexInstallation installation;
    // Where the work folder is made (see CodexExecRunner::defaultTemporaryRoot).
    std::filesystem::path temporaryRoot;
    // Whether the tool may keep its own session file of the run (no "--ephemeral").
    bool keepsRollouts = false;
    std::string prompt;
    // The JSON Schema of the answer.
    std::string schema;
    CodexCallKind kind = CodexCallKind::chat;
    int64_t promptByteLimit = 0;
    // "low", "medium" or "high".
    std::string reasoningEffort;
    // Receives the call's token usage; may be empty. Called from the calling thread.
    std::function<void(const CodexUsageRecord&)> usageObserver;
    std::shared_ptr<CodexProcessController> processController;
    Uuid requestID;
    double requestTimeout = 300;
    double terminationGrace = 2;
    // The environment the child inherits (with Codex's PATH and CODEX_HOME set to the run's home).
    // Its CODEX_HOME, else HOME's ".codex", is the person's own Codex home.
    Environment environment;
    // Tarvik's own Codex home, which shares only the sign-in with the person's: the tool then
    // reads none of the person's instructions, configuration, skills, hooks or memories. Empty:
    // a home inside the work folder, removed with it.
    std::filesystem::path codexHome{};
    std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();
};

namespace CodexExecRunner {

inline constexpr std::string_view model = "gpt-6-luna";
inline constexpr std::string_view workFolderPrefix = "Tarvik-Codex-";
inline constexpr std::string_view emptyWorkingFolderName = "tarvik-codex-empty";
// Diagnostic output kept in a `commandFailed` error, in characters.
inline constexpr size_t maximumDetailCharacters = 8192;

// "--disable" and each tool the run must not have, then the web-search setting.
const std::vector<std::string>& toolsOffArguments();

// The settings that leave the model nothing but the prompt: the model described by
// `modelCatalogFile` (no tools, no instructions of the tool's own), no question tool and no
// project instruction files.
std::vector<std::string> lockDownArguments(const std::filesystem::path& modelCatalogFile);

// The full argument list of `codex exec`, in order; `serviceArguments` are the person's settings
// for reaching the model service (CodexServiceSettings::arguments).
std::vector<std::string> arguments(bool keepsRollouts, std::string_view reasoningEffort,
                                   const std::filesystem::path& schemaFile, const std::filesystem::path& responseFile,
                                   const std::filesystem::path& modelCatalogFile,
                                   const std::vector<std::string>& serviceArguments = {});

// The model catalog the tool reads in place of its own: the one model, with no tools, no
// sub-agents and empty instructions.
const std::string& modelCatalog();

// A private folder of one run under a temporary root ("Tarvik-Codex-" and a random id), with
// the empty folder the tool starts in; removed with everything in it when it goes. Throws
// FileError when it cannot be made.
class WorkFolder {
public:
    explicit WorkFolder(const std::filesystem::path& temporaryRoot);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    std::filesystem::path emptyFolder() const { return path_ / emptyWorkingFolderName; }

private:
    std::filesystem::path path_;
};

// Removes the work folders of the runs still going (each holds a prompt, so the person's screen
// text), for a process that ends at once, without unwinding them, once their tools were told to
// stop. From then on no work folder is made: a run that starts later throws FileError.
void removeWorkFoldersInUse();

// The person's own Codex home: CODEX_HOME, else ".codex" in the home folder.
std::filesystem::path personCodexHome(const Environment& environment);

// Makes `home` (0700) Tarvik's Codex home: its sign-in files are links to those of
// `personHome`, so a refreshed sign-in reaches both. With `keepsRollouts` its "sessions" links
// to the person's, where kept session files have always gone. Throws FileError.
void prepareCodexHome(const std::filesystem::path& home, const std::filesystem::path& personHome, bool keepsRollouts);

// Where work folders go: $XDG_RUNTIME_DIR (private to the user, in memory) when it names a
// folder, else the data folder; never a shared temporary folder, since prompts hold screen text.
std::filesystem::path defaultTemporaryRoot(const Environment& environment, const std::filesystem::path& dataFolder);

// The details of a failed run that wrote nothing.
inline constexpr std::string_view noDiagnosticOutput = "No diagnostic output";

// The diagnostic details of a failed run from its standard error and output texts; past the
// limit the end is kept, where the tool says why the turn failed.
std::string failureDetails(std::string_view errorOutput, std::string_view output);

// The last error the tool reported: the message of its "turn.failed" event, else of its last
// "error" event, on the JSON event stream of `output`; else the last line of `errorOutput`
// (warnings aside). Empty when it reported none.
std::string lastError(std::string_view output, std::string_view errorOutput);

// What the model service turned the call away for, read from the tool's last error: a refused
// sign-in (status 401) or a spent usage limit, quota or rate (status 429).
std::optional<CodexServiceRefusal> serviceRefusal(std::string_view lastError);

// Why the tool could not reach its model service, where its output names a cause it knows.
enum class CodexConnectionProblem { refused, nameNotResolved, proxyRefused, secureConnectionFailed };

// The cause `output` (a failed run's details: its diagnostics and event stream) names; none when
// it names none. The tool's last report ("Reconnecting... waiting for network (Connection
// failed: error sending request)") names none, its earlier ones do.
std::optional<CodexConnectionProblem> connectionProblem(std::string_view output);

// The part of the tool's last error worth telling a person beside the cause in plain words: the
// error itself, trimmed, where it adds a cause the plain sentence lacks. Empty when a known cause
// was named in plain words (`plainCauseNamed`), when the tool said nothing, and when the error is
// only its report that it is reconnecting ("Reconnecting... waiting for network (Connection
// failed: error sending request)"): that names no cause, and on a machine whose network works it
// names a wrong one.
std::string causeInToolsWords(std::string_view lastError, bool plainCauseNamed);

// How long the tool may report nothing but reconnecting before its call ends as one that cannot
// reach the service. It keeps reconnecting for many minutes on its own.
inline constexpr double reconnectingLimit = 20;

// Follows the tool's JSON event stream while it runs, for its reports that it cannot reach its
// model service: "Reconnecting... n/m (stream disconnected before completion: …)" while it
// retries, and "Reconnecting... waiting for network (…)" once its own retries are spent. Its note
// "Falling back from WebSockets to HTTPS transport." ends the reconnecting it reported before:
// the request is then under way over HTTPS, and only the call's time-out ends a slow answer.
class ReachWatch {
public:
    // Reads the next bytes of the stream, seen at `now` (seconds on any steady clock); a line may
    // come in pieces.
    void read(std::string_view bytes, double now);
    // The tool's last report when it cannot reach its service: it waits for the network, or it
    // has said nothing but that it is reconnecting for `reconnectingLimit` seconds. Empty while
    // it may still reach it.
    std::optional<std::string> cannotReach(double now) const;

private:
    void readLine(std::string_view line, double now);

    std::string pending_;
    bool skipsLine_ = false;
    std::optional<double> reconnectingSince_;
    bool waitsForNetwork_ = false;
    std::string report_;
};

// Runs the call and returns the answer document. Throws CodexBrainError (promptTooLarge, canceled,
// launchFailed, timedOut, commandFailed, missingResponse, invalidResponse) or FileError when the
// work folder cannot be made, written or read. A tool that reports it cannot reach its service
// (see ReachWatch) is stopped, and the call fails with commandFailed and the refusal
// `unreachable`. Blocks for up to the time-out plus the grace.
Json runForDocument(const CodexExecCall& call);

// The answer decoded as T; an answer not in T's shape throws CodexBrainError::invalidResponse.
template <class T>
T run(const CodexExecCall& call) {
    const Json answer = runForDocument(call);
    try {
        return JsonReader(answer).read<T>();
    } catch (const DecodingError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    }
}

}  // namespace CodexExecRunner

}  // namespace tarvik
