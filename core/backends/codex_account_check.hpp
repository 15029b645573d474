#pragma once

// Whether a signed-in Codex may be used now: asks the tool's app server, over newline-delimited
// JSON-RPC on its standard input and output, about the sign-in and the plan's usage limits.
// Never throws: a check that cannot be made ends in `unknown` (so it never blocks the person),
// and only a definite answer reads as signed out or used up.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/environment.hpp"

namespace tarvik {

// How the tool is signed in, as its app server says: with a ChatGPT account, or with an API key.
enum class CodexSignIn { chatGPT, apiKey };

struct CodexAccountStanding {
    enum class Case {
        usedUp,       // ordinary use is not allowed now; `resetsAt` when the limit resets, if known
        allowed,      // ordinary use is allowed, or credits cover it
        loginExpired, // the app server needs an OpenAI sign-in and has no account
        unknown,      // no usable answer
    };

    Case kind = Case::unknown;
    std::optional<Date> resetsAt{};
    // What the account reply said of the sign-in; none when it said nothing this check knows.
    std::optional<CodexSignIn> signIn{};

    static CodexAccountStanding usedUp(std::optional<Date> resetsAt) { return {Case::usedUp, resetsAt}; }
    static CodexAccountStanding allowed() { return {Case::allowed}; }
    static CodexAccountStanding loginExpired() { return {Case::loginExpired}; }
    static CodexAccountStanding unknown() { return {Case::unknown}; }

    // The verdict: the sign-in the reply named is a note beside it.
    bool operator==(const CodexAccountStanding& other) const {
        return kind == other.kind && resetsAt == other.resetsAt;
    }
};

namespace CodexAccountCheck {

// The three request lines written together first, each without its line feed.
const std::vector<std::string>& rateLimitsRequestLines();
// The account request, sent once the rate-limits reply has arrived.
const std::string& accountRequestLine();

// Starts `codex app-server` (with the child environment of Codex, inheriting `environment`),
// asks both questions within one `timeout` in seconds, and stops the server again. The sign-in
// verdict wins over the rate-limit verdict.
// `workingDirectory` is where the server starts (absent: the current folder). `stop` ends the
// check early (the server is stopped), with whatever replies had come.
CodexAccountStanding standing(const std::filesystem::path& executable, double timeout, const Environment& environment,
                              const std::optional<std::filesystem::path>& workingDirectory = std::nullopt,
                              std::stop_token stop = {});

// The standing one rate-limits reply line gives (never `loginExpired`).
CodexAccountStanding allowance(std::string_view reply);
// Whether one account reply line says the sign-in has expired: a result that requires an OpenAI
// sign-in and holds no account. Every other reply, an undecodable one included, says no.
bool loginExpired(std::string_view reply);
// The sign-in one account reply line names ("chatgpt" or "apiKey" as its account's type).
std::optional<CodexSignIn> signIn(std::string_view reply);

// Reads the app server's output as it arrives and keeps the reply lines of ids 1 and 2.
class ReplyCollector {
public:
    // Longest partial line kept; a line past it cannot be a reply this check reads.
    static constexpr size_t maximumLineBytes = 4 * 1024 * 1024;

    // One chunk of output, empty at the end of the output. True when the caller should wake: a
    // reply with the awaited id arrived, or the output ended.
    bool take(std::string_view chunk);
    void setAwaitedID(int64_t id);
    bool ended() const;
    std::map<int64_t, std::string> foundReplies() const;

private:
    mutable std::mutex mutex_;
    std::string buffer_;
    bool discardingLine_ = false;
    std::map<int64_t, std::string> foundReplies_;
    int64_t awaitedID_ = 1;
    bool ended_ = false;
};

}  // namespace CodexAccountCheck

}  // namespace tarvik
