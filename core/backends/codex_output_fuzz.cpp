// What the Codex command-line tool writes, from fuzz input, through every reader of it: the
// `exec --json` event stream (usage), the app server's replies (account and rate limits, read as
// they arrive in two chunks), a failed run's output, a rollout file's first line and the usage
// ledger's lines. They may refuse or skip, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "backends/codex_account_check.hpp"
#include "backends/codex_exec_runner.hpp"
#include "backends/codex_rollout_retention.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "backends/codex_usage_parser.hpp"

namespace {

// A private folder for this process's files, made once.
const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() / ("tarvik-fuzz-codex-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made / "sessions" / "2025" / "01" / "02");
        std::filesystem::create_directories(made / "data");
        return made;
    }();
    return folder;
}

void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    (void)CodexUsageParser::usage(input);
    (void)CodexAccountCheck::allowance(input);
    (void)CodexAccountCheck::loginExpired(input);
    CodexAccountCheck::ReplyCollector collector;
    collector.setAwaitedID(2);
    collector.take(input.substr(0, input.size() / 2));
    collector.take(input.substr(input.size() / 2));
    collector.take({});
    for (const auto& [id, reply] : collector.foundReplies()) {
        (void)CodexAccountCheck::allowance(reply);
        (void)CodexAccountCheck::loginExpired(reply);
    }
    (void)CodexExecRunner::failureDetails(input, input);

    // A rollout of long ago, and a ledger written by an earlier run.
    const std::filesystem::path rollout = scratch() / "sessions" / "2025" / "01" / "02" / "rollout-fuzz.jsonl";
    write(rollout, input);
    CodexRolloutRetention(scratch() / "sessions", scratch() / "data").prune(Date{1'900'000'000});
    const std::filesystem::path ledgerFile = scratch() / "data" / std::string(CodexUsageLedger::fileName);
    write(ledgerFile, input);
    (void)CodexUsageLedger(ledgerFile, CodexModelPricing::assumed()).report(Date{1'800'000'000}, "UTC");
    return 0;
}
