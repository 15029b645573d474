#include "backends/codex_account_check.hpp"

#include <algorithm>

#include "backends/codex_installation.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"

namespace tarvik::CodexAccountCheck {

namespace {

// How long a server that outlives the check gets between SIGTERM and SIGKILL.
constexpr double stopGrace = 0.25;

struct Window {
    int64_t usedPercent = 0;
    std::optional<int64_t> resetsAt;

    static Window decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decode<int64_t>("usedPercent"), reader.decodeIfPresent<int64_t>("resetsAt")};
    }
};

struct Credits {
    bool hasCredits = false;
    bool unlimited = false;

    static Credits decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decode<bool>("hasCredits"), reader.decode<bool>("unlimited")};
    }
};

struct Snapshot {
    std::optional<Window> primary;
    std::optional<Window> secondary;
    std::optional<Credits> credits;

    static Snapshot decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decodeIfPresent<Window>("primary"), reader.decodeIfPresent<Window>("secondary"),
                reader.decodeIfPresent<Credits>("credits")};
    }
};

struct RateLimitsResult {
    std::optional<bool> ordinaryUsageAllowed;
    Snapshot rateLimits;

    static RateLimitsResult decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decodeIfPresent<bool>("ordinaryUsageAllowed"), reader.decode<Snapshot>("rateLimits")};
    }
};

struct Account {
    std::string type;

    static Account decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decode<std::string>("type")};
    }
};

struct AccountResult {
    std::optional<Account> account;
    bool requiresOpenaiAuth = false;

    static AccountResult decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decodeIfPresent<Account>("account"), reader.decode<bool>("requiresOpenaiAuth")};
    }
};

// The reply's "result", absent or null included; throws DecodingError when the line does not decode.
template <class Result>
std::optional<Result> decodeResult(std::string_view reply) {
    const Json json = parseJson(reply);
    const JsonReader reader(json);
    reader.expectObject();
    return reader.decodeIfPresent<Result>("result");
}

std::optional<int64_t> replyID(std::string_view line) {
    try {
        const Json json = parseJson(line);
        const JsonReader reader(json);
        reader.expectObject();
        return reader.decodeIfPresent<int64_t>("id");
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::map<int64_t, std::string> replies(const std::filesystem::path& executable, double timeout,
                                       const Environment& environment,
                                       const std::optional<std::filesystem::path>& workingDirectory,
                                       std::stop_token stop) {
    ReplyCollector collector;
    const double deadline = SystemMonotonicClock{}.seconds() + timeout;
    std::shared_ptr<ChildProcess> server;
    try {
        server = ChildProcess::start({.executable = executable,
                                      .arguments = {"app-server"},
                                      .environment = CodexInstallation{executable}.processEnvironment(environment),
                                      .workingDirectory = workingDirectory,
                                      .input = ChildStream::pipe(),
                                      .output = ChildStream::pipe(0)});
    } catch (const Error&) {
        return {};
    }
    const auto onOutput = [&collector](std::string_view chunk) { return collector.take(chunk); };
    const auto finishedWith = [&](std::map<int64_t, std::string> result) {
        server->closeInput();
        server->terminate(stopGrace);
        return result;
    };

    std::string firstLines;
    for (const std::string& line : rateLimitsRequestLines()) firstLines += line + "\n";
    server->writeInput(firstLines);
    ChildProcess::WaitEnd end = server->wait(deadline, stop, onOutput);
    if (end == ChildProcess::WaitEnd::exited) collector.take({});
    if (server->inputFailed() && collector.foundReplies().empty()) return finishedWith({});
    if (end == ChildProcess::WaitEnd::timedOut || stop.stop_requested()) return finishedWith(collector.foundReplies());

    collector.setAwaitedID(2);
    if (!collector.ended()) {
        server->writeInput(accountRequestLine() + "\n");
        end = server->wait(deadline, stop, onOutput);
    }
    return finishedWith(collector.foundReplies());
}

}  // namespace

const std::vector<std::string>& rateLimitsRequestLines() {
    static const std::vector<std::string> lines = {
        R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"tarvik","version":"1"}}})",
        R"({"method":"initialized"})",
        R"({"id":1,"method":"account/rateLimits/read"})",
    };
    return lines;
}

const std::string& accountRequestLine() {
    static const std::string line = R"({"id":2,"method":"account/read","params":{"refreshToken":false}})";
    return line;
}

CodexAccountStanding standing(const std::filesystem::path& executable, double timeout,
                              const Environment& environment,
                              const std::optional<std::filesystem::path>& workingDirectory, std::stop_token stop) {
    const std::map<int64_t, std::string> found = replies(executable, timeout, environment, workingDirectory, stop);
    if (found.empty()) return CodexAccountStanding::unknown();
    const auto account = found.find(2);
    if (account != found.end() && loginExpired(account->second)) return CodexAccountStanding::loginExpired();
    const auto limits = found.find(1);
    CodexAccountStanding standing = limits != found.end() ? allowance(limits->second) : CodexAccountStanding::unknown();
    if (account != found.end()) standing.signIn = signIn(account->second);
    return standing;
}

CodexAccountStanding allowance(std::string_view reply) {
    std::optional<RateLimitsResult> result;
    try {
        result = decodeResult<RateLimitsResult>(reply);
    } catch (const DecodingError&) {
        return CodexAccountStanding::unknown();
    }
    if (!result || !result->ordinaryUsageAllowed) return CodexAccountStanding::unknown();
    if (*result->ordinaryUsageAllowed) return CodexAccountStanding::allowed();
    const Snapshot& snapshot = result->rateLimits;
    if (snapshot.credits && (snapshot.credits->hasCredits || snapshot.credits->unlimited)) {
        return CodexAccountStanding::allowed();
    }
    std::optional<int64_t> latestReset;
    for (const std::optional<Window>& window : {snapshot.primary, snapshot.secondary}) {
        if (!window || window->usedPercent < 100 || !window->resetsAt) continue;
        latestReset = std::max(latestReset.value_or(*window->resetsAt), *window->resetsAt);
    }
    if (!latestReset) return CodexAccountStanding::usedUp(std::nullopt);
    return CodexAccountStanding::usedUp(Date{static_cast<double>(*latestReset)});
}

bool loginExpired(std::string_view reply) {
    try {
        const std::optional<AccountResult> result = decodeResult<AccountResult>(reply);
        return result && result->requiresOpenaiAuth && !result->account;
    } catch (const DecodingError&) {
        return false;
    }
}

std::optional<CodexSignIn> signIn(std::string_view reply) {
    try {
        const std::optional<AccountResult> result = decodeResult<AccountResult>(reply);
        if (!result || !result->account) return std::nullopt;
        if (result->account->type == "apiKey") return CodexSignIn::apiKey;
        if (result->account->type == "chatgpt") return CodexSignIn::chatGPT;
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

bool ReplyCollector::take(std::string_view chunk) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    if (chunk.empty()) {
        ended_ = true;
        return true;
    }
    bool wake = false;
    while (!chunk.empty()) {
        const size_t lineFeed = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, lineFeed);
        if (!discardingLine_) buffer_.append(piece);
        if (buffer_.size() > maximumLineBytes) {
            buffer_.clear();
            discardingLine_ = true;
        }
        if (lineFeed == std::string_view::npos) break;
        chunk.remove_prefix(lineFeed + 1);
        if (!discardingLine_) {
            const std::optional<int64_t> id = replyID(buffer_);
            if (id && (*id == 1 || *id == 2)) {
                foundReplies_[*id] = buffer_;
                if (*id == awaitedID_) wake = true;
            }
        }
        buffer_.clear();
        discardingLine_ = false;
    }
    return wake;
}

void ReplyCollector::setAwaitedID(int64_t id) {
    std::lock_guard lock(mutex_);
    awaitedID_ = id;
}

bool ReplyCollector::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::map<int64_t, std::string> ReplyCollector::foundReplies() const {
    std::lock_guard lock(mutex_);
    return foundReplies_;
}

}  // namespace tarvik::CodexAccountCheck
