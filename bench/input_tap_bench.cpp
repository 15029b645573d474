// What listening to the person's keys costs: the input tap on a private desktop, with the GTK
// window in front and its text view focused, while xdotool types at a person's pace. Reported per
// key: the processor time of the tap's two threads (the listener and the read thread that
// attributes), from the scheduler's own count, and how often each was woken, with the load average
// the figures depend on.

#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_desktop.hpp"
#include "foundation/timer_service.hpp"
#include "gtk_window_in_front.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/linux_workspace_notifications.hpp"
#include "platform/linux/xinput_input_tap.hpp"
#include "support/accessible_reader.hpp"

namespace tarvik {
namespace {

struct ThreadUsage {
    double seconds = 0;
    // Each time the thread slept and was woken; and each time the scheduler put it aside to run
    // another, which follows the machine's load rather than the thread.
    int64_t wakeups = 0;
    int64_t preempted = 0;
};

int64_t statusLine(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    }
    return 0;
}

// This process's threads named `name`, summed: run time from schedstat, and the context switches,
// voluntary and not.
ThreadUsage threadsNamed(const std::string& name) {
    ThreadUsage usage;
    if (DIR* directory = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(directory)) {
            if (entry->d_name[0] == '.') continue;
            const std::string folder = std::string("/proc/self/task/") + entry->d_name;
            std::string comm;
            std::getline(std::ifstream(folder + "/comm"), comm);
            if (comm != name) continue;
            std::ifstream schedstat(folder + "/schedstat");
            double nanoseconds = 0;
            schedstat >> nanoseconds;
            usage.seconds += nanoseconds / 1e9;
            usage.wakeups += statusLine(folder + "/status", "voluntary_ctxt_switches");
            usage.preempted += statusLine(folder + "/status", "nonvoluntary_ctxt_switches");
        }
        ::closedir(directory);
    }
    return usage;
}

void InputTapTypingAtAPersonsPace(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(0));
    std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const std::optional<testing::TestDesktop::Program> window = gtkWindowInFront(*desktop);
    // Named the active window, as a window manager names the one a person brought to the front.
    if (!window || !desktop->activate(window->processIdentifier)) {
        state.SkipWithError("the GTK window did not open in front");
        return;
    }
    auto workspace = std::make_shared<LinuxWorkspaceNotifications>(LinuxWorkspaceNotifications::Peers{
        nullptr, atspi::privateBus(desktop->accessibilityBusAddress()), desktop->display()});
    // Observed, as in the application: the front application is then followed, not asked at each key.
    const WorkspaceObservation observation =
        workspace->observe([](WorkspaceNotification, const std::optional<FrontmostApplicationContext>&) {});
    if (!testing::eventually(
            [&] {
                return workspace->frontmostApplication().value_or(FrontmostApplicationContext{}).processIdentifier ==
                       window->processIdentifier;
            },
            10)) {
        state.SkipWithError("the GTK window was never named in front");
        return;
    }
    std::mutex mutex;
    int64_t reported = 0;
    XInputInputTap tap(XInputInputTap::Dependencies{.display = desktop->display(),
                                                    .capturePolicy = [] { return ObservationCapturePolicy{}; },
                                                    .workspace = workspace,
                                                    .ownBundleIdentifier = std::string("tarvik"),
                                                    .timers = std::make_shared<SystemTimerService>()});
    if (!tap.start([&](RawInputAction action) {
            std::lock_guard lock(mutex);
            reported += action.characterCount;
        })) {
        state.SkipWithError("the tap did not start");
        return;
    }
    const auto reportedNow = [&] {
        std::lock_guard lock(mutex);
        return reported;
    };
    // The first key reads the focus and lists the applications.
    desktop->run({"xdotool", "type", "w"});
    testing::eventually([&] { return reportedNow() >= 1; }, 20);
    // One key at a time, as a keyboard sends them (xdotool's `type` may remap a key for each
    // character, which no keyboard does).
    std::vector<std::string> typist{"xdotool"};
    for (int key = 0; key < keys; ++key) {
        const std::string name = key % 6 == 5 ? "space" : std::string(1, static_cast<char>('a' + key % 26));
        typist.insert(typist.end(), {"key", name, "sleep", "0.25"});
    }
    for (auto _ : state) {
        const int64_t before = reportedNow();
        const ThreadUsage listenerBefore = threadsNamed("Tarvik input ta");
        const ThreadUsage readsBefore = threadsNamed("Tarvik input ac");
        const double loadBefore = loadAverage();
        // A key every quarter second, as in the application's typing measure.
        desktop->run(typist);
        const bool all = testing::eventually([&] { return reportedNow() - before >= keys; }, 30);
        const ThreadUsage listener = threadsNamed("Tarvik input ta");
        const ThreadUsage reads = threadsNamed("Tarvik input ac");
        if (!all) state.SkipWithError("not every key was reported");
        const double listenerSeconds = listener.seconds - listenerBefore.seconds;
        const double readsSeconds = reads.seconds - readsBefore.seconds;
        state.counters["listener_ms_per_key"] = listenerSeconds * 1000 / keys;
        state.counters["reads_ms_per_key"] = readsSeconds * 1000 / keys;
        state.counters["input_threads_ms_per_key"] = (listenerSeconds + readsSeconds) * 1000 / keys;
        state.counters["listener_wakeups_per_key"] = static_cast<double>(listener.wakeups - listenerBefore.wakeups) / keys;
        state.counters["reads_wakeups_per_key"] = static_cast<double>(reads.wakeups - readsBefore.wakeups) / keys;
        state.counters["preempted_per_key"] =
            static_cast<double>(listener.preempted - listenerBefore.preempted + reads.preempted - readsBefore.preempted) / keys;
        state.counters["load_average"] = (loadBefore + loadAverage()) / 2;
        state.SetIterationTime(1);
    }
    tap.stop();
}

BENCHMARK(InputTapTypingAtAPersonsPace)->Arg(240)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarvik
