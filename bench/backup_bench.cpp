// A daily backup of a data folder whose memory database holds many captures: wall time, the
// archive's size against the database's, and how much the process's peak memory grew.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backup/backup_writer.hpp"
#include "memory/memory_store.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Captures of about 600 bytes each whose texts share little, so the database grows with their
// number (about 200 MB at 100,000 captures).
std::string captureText(std::mt19937& random) {
    static const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::string text;
    while (text.size() < 600) {
        const int length = 3 + static_cast<int>(random() % 8);
        for (int c = 0; c < length; ++c) text += letters[random() % letters.size()];
        text += (random() % 12 == 0) ? '\n' : ' ';
    }
    return text;
}

void DailyBackup(benchmark::State& state) {
    const int captures = static_cast<int>(state.range(0));
    testing::TempDataFolder folder;
    const std::filesystem::path data = folder / "Tarvik";
    std::filesystem::create_directories(data);
    std::ofstream(data / "state.json") << R"({"version":41})";
    MemoryStore store(data / "memory.sqlite");
    std::mt19937 random(11);
    std::vector<Observation> batch;
    for (int i = 0; i < captures; ++i) {
        batch.push_back(testing::sampleObservation("c" + std::to_string(i), 1'000'000 + i * 15.0,
                                                   "Editor", "Window " + std::to_string(i % 50), captureText(random)));
        if (batch.size() == 1000) {
            store.storeObservations(batch);
            batch.clear();
        }
    }
    if (!batch.empty()) store.storeObservations(batch);
    store.withConnection([](SqliteConnection* connection) { connection->execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    const auto databaseBytes = static_cast<double>(std::filesystem::file_size(data / "memory.sqlite"));

    const long peakBefore = peakResidentKilobytes();
    int attempt = 0;
    double archiveBytes = 0;
    for (auto _ : state) {
        BackupWriter::Request request;
        request.stateURL = data / "state.json";
        request.reason = BackupManifest::Reason::daily;
        request.createdAt = Date{1'000'000'000.0 + 3600.0 * ++attempt};
        const BackupWriteResult result = BackupWriter::write(request, store);
        archiveBytes = static_cast<double>(std::filesystem::file_size(result.fileURL));
    }
    state.counters["database_MB"] = databaseBytes / 1e6;
    state.counters["archive_KB"] = archiveBytes / 1e3;
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKilobytes() - peakBefore) / 1e3;
}
BENCHMARK(DailyBackup)->Arg(20'000)->Arg(100'000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
