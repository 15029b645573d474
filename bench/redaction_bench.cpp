// Masking one 50,000-character capture of ordinary mixed text and of text dense with secrets, and
// each 60,000-character text built to make a backtracking engine, or a search that starts again at
// every position, work hard. Goals: ordinary text at most 0.5 ms, every adversarial text at most
// 10 ms.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "capture/observation_redaction.hpp"
#include "support/redaction_adversaries.hpp"

namespace {

constexpr size_t captureSize = 50000;

std::string filled(const std::string& piece) {
    std::string out;
    out.reserve(captureSize + piece.size());
    while (out.size() < captureSize) out += piece;
    out.resize(captureSize);
    return out;
}

std::string ordinaryText() {
    return filled(
        "Meeting notes: discuss the quarterly roadmap with Priya and Tom, then review pull request 4821.\n"
        "See https://example.com/docs/getting-started?ref=notes#install for the setup steps.\n"
        "Ticket TAR-1932 blocked on design review; follow up on Thursday at 10:30.\n"
        "const total = items.reduce((sum, item) => sum + item.price * item.quantity, 0);\n"
        "Grüße aus Köln — 3 Äpfel, 2 Birnen, ½ Zitrone. 東京の会議は午後です。\n\n");
}

std::string secretDenseText() {
    return filled(
        "export GITHUB_TOKEN=ghp_A1b2A1b2A1b2A1b2A1b2A1b2A1b2A1b2A1b2\n"
        "api_key = \"sk-proj-aB3_aB3_aB3_aB3_aB3_aB3_\"\n"
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4\n"
        "password: hunter22 card 4111 1111 1111 1111 IBAN GB82 WEST 1234 5698 7654 32\n"
        "https://alice:s3cret@example.com/path AKIAIOSFODNN7EXAMPLE 123-45-6789\n");
}

void mask(benchmark::State& state, const std::string& text) {
    tarvik::ObservationRedaction::redact("warm up");
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvik::ObservationRedaction::redact(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_RedactOrdinaryText(benchmark::State& state) { mask(state, ordinaryText()); }
void BM_RedactSecretDenseText(benchmark::State& state) { mask(state, secretDenseText()); }

BENCHMARK(BM_RedactOrdinaryText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactSecretDenseText)->Unit(benchmark::kMillisecond);

constexpr size_t adversarialSize = 60000;

// One line of random digits: every position opens a card number, none of them ends.
void BM_RedactAdversarial_RandomDigitLine(benchmark::State& state) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text(adversarialSize, '0');
    for (char& c : text) c = static_cast<char>('0' + digit(random));
    mask(state, text);
}

// Account numbers as they are printed ("DE", two check digits, 18 digits in groups of four), each
// with digits of its own and a check that fails, one after another on one line.
void BM_RedactAdversarial_GroupedAccountNumberNearMisses(benchmark::State& state) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    while (text.size() < adversarialSize) {
        std::string digits;
        for (int index = 0; index < 20; ++index) digits += static_cast<char>('0' + digit(random));
        std::string nearMiss = "DE" + digits.substr(0, 2);
        for (size_t at = 2; at < digits.size(); at += 4) nearMiss += " " + digits.substr(at, 4);
        if (tarvik::ObservationRedaction::passesIbanMod97(nearMiss)) continue;
        text += nearMiss + " ";
    }
    mask(state, text);
}

BENCHMARK(BM_RedactAdversarial_RandomDigitLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactAdversarial_GroupedAccountNumberNearMisses)->Unit(benchmark::kMillisecond);

// One benchmark per adversarial family, named after it.
[[maybe_unused]] const bool adversariesRegistered = [] {
    for (const tarvik::testing::RedactionAdversary& adversary : tarvik::testing::redactionAdversaries()) {
        benchmark::RegisterBenchmark(("BM_RedactAdversarial/" + adversary.name).c_str(),
                                     [text = adversary.text](benchmark::State& state) { mask(state, text); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
