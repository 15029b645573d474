// The running application left alone on an unchanged window, on a desktop without a tray host as
// stock GNOME is: its resident memory and average CPU over 120 s at the 15-second poll, read from
// /proc, on a private desktop with a GTK window in front. Without a tray the task window opens at
// launch, so this is the application idle with its window open (at most 150 MB); its caret blinks
// in the add field. The application idle before any window, with a tray host, is
// running_app_bench's. Most of the CPU goes to messages on the accessibility bus, so their number
// per poll is counted too (all method calls on that bus; the test window makes next to none at
// rest).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "gtk_window_in_front.hpp"
#include "model/local_state_store.hpp"
#include "support/temp_data_folder.hpp"
#include "bench_desktop.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

// User and system time of a process, in seconds.
double cpuSeconds(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status in kilobytes.
double statusKilobytes(pid_t process, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    }
    return 0;
}

// Method calls in the whole lines of dbus-monitor's output read so far; a line not yet ended
// stays in `text` for the next read.
int64_t methodCalls(std::string& text) {
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) return 0;
    int64_t count = 0;
    for (size_t at = text.find("method call "); at != std::string::npos && at < end; at = text.find("method call ", at + 1)) {
        if (at == 0 || text[at - 1] == '\n') ++count;
    }
    text.erase(0, end + 1);
    return count;
}

void idleApplication(benchmark::State& state) {
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    testing::TempDataFolder temp;
    const std::filesystem::path dataFolder = temp / "Tarvik";
    std::filesystem::create_directories(dataFolder);
    LocalStateStore(dataFolder / "state.json").save(setUpState());

    const std::optional<testing::TestDesktop::Program> window = gtkWindowInFront(*desktop);
    if (!window) {
        state.SkipWithError("the window did not open");
        return;
    }
    const testing::TestDesktop::Program app = desktop->launch(
        {TARVIK_APP_PROGRAM}, {{"TARVIK_DATA_DIRECTORY", dataFolder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    std::optional<testing::TestDesktop::Program> monitor;
    try {
        monitor = desktop->launch({"dbus-monitor", "--address", desktop->accessibilityBusAddress(), "type='method_call'"});
    } catch (const std::runtime_error&) {
        // Without dbus-monitor the calls are not counted.
    }
    // Start-up and the first read are over before the measured span.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    for (auto _ : state) {
        // What the monitor saw before the span is not counted; its output is read every second so
        // that it never waits on a full pipe.
        std::string output;
        if (monitor) {
            output = testing::TestDesktop::readAvailable(*monitor);
            output.erase(0, output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
        }
        int64_t calls = 0;
        const double cpuBefore = cpuSeconds(app.processIdentifier);
        const auto before = std::chrono::steady_clock::now();
        for (int second = 0; second < 120; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (!monitor) continue;
            output += testing::TestDesktop::readAvailable(*monitor);
            calls += methodCalls(output);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = (cpuSeconds(app.processIdentifier) - cpuBefore) / seconds * 100;
        if (monitor) state.counters["accessibility_calls_per_poll"] = static_cast<double>(calls) / (seconds / 15);
        state.counters["resident_MB"] = statusKilobytes(app.processIdentifier, "VmRSS") / 1024;
        state.counters["peak_resident_MB"] = statusKilobytes(app.processIdentifier, "VmHWM") / 1024;
    }
    ::kill(app.processIdentifier, SIGTERM);
    desktop->waitForExit(app, 5);
}

BENCHMARK(idleApplication)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarvik
