// Runs a fuzz target's entry point once over every file of the folders or files named on the command
// line. The ordinary build links each fuzz target with this in place of libFuzzer, so every test run
// replays the seeds with the system compiler: a decoder that crashes or throws on a seed fails there,
// without the clang build that coverage-guided fuzzing needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> seedsIn(const std::filesystem::path& place) {
    std::vector<std::filesystem::path> seeds;
    if (std::filesystem::is_directory(place)) {
        for (const auto& entry : std::filesystem::directory_iterator(place)) {
            if (entry.is_regular_file()) seeds.push_back(entry.path());
        }
        std::sort(seeds.begin(), seeds.end());
    } else if (std::filesystem::is_regular_file(place)) {
        seeds.push_back(place);
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& seed : seedsIn(argv[i])) {
            std::ifstream file(seed, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (!file.eof() && file.fail()) {
                std::cerr << "could not read " << seed << '\n';
                return 1;
            }
            // Empty input still goes through with a valid pointer, as libFuzzer hands it over.
            static const uint8_t none = 0;
            const auto* data = bytes.empty() ? &none : reinterpret_cast<const uint8_t*>(bytes.data());
            LLVMFuzzerTestOneInput(data, bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::cerr << "no seeds found\n";
        return 1;
    }
    std::cout << replayed << " seeds replayed\n";
    return 0;
}
