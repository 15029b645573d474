// Work on huge outside text: one accessibility element of 13.5 MB appended to the text collector
// (the newest 50,000 characters kept), and the link detector over an address followed by 50,000
// closing brackets and over 50,000 failed "www." starts. Goal: linear in the text's size, and the
// append's heap peak (counter heap_peak_bytes) a small multiple of the element's size.

#include <benchmark/benchmark.h>

#include <string>

#include "capture/accessibility_text_collector.hpp"
#include "sources/link_detector.hpp"
#include "support/heap_peak.hpp"

namespace {

using namespace tarvik;

std::string hugeElement(bool ascii) {
    std::string text;
    text.reserve(13'600'000);
    const std::string line = ascii ? "Log line number " : "Ligne du journal numéro ";
    for (int i = 0; text.size() < 13'500'000; ++i) text += line + std::to_string(i) + "\n";
    return text;
}

void HugeElementAppend(benchmark::State& state) {
    const std::optional<std::string> element = hugeElement(state.range(0) == 1);
    size_t peak = 0;
    for (auto _ : state) {
        AccessibilityTextCollector collector(50'000);
        const tarvik::testing::HeapPeak heap;
        benchmark::DoNotOptimize(collector.append(element));
        peak = std::max(peak, heap.bytes());
    }
    state.counters["heap_peak_bytes"] = static_cast<double>(peak);
    state.counters["element_bytes"] = static_cast<double>(element->size());
}
BENCHMARK(HugeElementAppend)->Arg(1)->Arg(0)->ArgName("ascii")->Unit(benchmark::kMillisecond);

void LinkDetectorBracketRun(benchmark::State& state) {
    const std::string text = "https://example.com/x" + std::string(static_cast<size_t>(state.range(0)), ')');
    for (auto _ : state) benchmark::DoNotOptimize(LinkDetector::links(text));
}
BENCHMARK(LinkDetectorBracketRun)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);

void LinkDetectorFailedWwwStarts(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) text += "www./";
    for (auto _ : state) benchmark::DoNotOptimize(LinkDetector::links(text));
}
BENCHMARK(LinkDetectorFailedWwwStarts)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
