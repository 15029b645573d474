#include <malloc.h>

#include "startup_hooks.hpp"

namespace tarvik::StartupHooks {

std::function<ContactDelivery::Outcome(const ContactSubmission&)> contactDelivery(std::string endpoint,
                                                                                 std::shared_ptr<HttpSession> session,
                                                                                 std::stop_token quit) {
    return [endpoint = std::move(endpoint), session = std::move(session), quit](const ContactSubmission& submission) {
        return ContactDelivery::send(submission, endpoint, *session, quit);
    };
}

std::function<std::vector<BackgroundWindowSnapshot>(const ObservationCapturePolicy&)> openWindowsReader(
    std::shared_ptr<BackgroundObservationProviding> observer, std::shared_ptr<WallClock> clock, std::stop_token quit) {
    return [observer = std::move(observer), clock = std::move(clock), quit](const ObservationCapturePolicy& policy) {
        return observer->backgroundObservations(policy, clock->now(), quit).windows;
    };
}

std::function<void()> activityRecordingStart(MainExecutor& main, std::weak_ptr<AppViewModel> model,
                                             std::shared_ptr<ActivityEventRecorder> recorder,
                                             std::shared_ptr<InputActivityEventSource> input, std::stop_token quit) {
    return [&main, model = std::move(model), recorder = std::move(recorder), input = std::move(input), quit] {
        main.post([model, recorder, input, quit] {
            if (quit.stop_requested()) return;
            recorder->start();
            if (const std::shared_ptr<AppViewModel> owner = model.lock()) {
                owner->setInputActivityStatus(input->inputActivityStatus());
            }
        });
    };
}

std::function<void()> periodicTick(BlockingWorkRunner upkeep, MainExecutor& main, std::weak_ptr<AppViewModel> model,
                                   std::function<CompanionSubsystemStatus()> backUp,
                                   std::function<void()> pruneSessions) {
    return [upkeep = std::move(upkeep), &main, model = std::move(model), backUp = std::move(backUp),
            pruneSessions = std::move(pruneSessions)] {
        upkeep([&main, model, backUp, pruneSessions] {
            const CompanionSubsystemStatus status = backUp();
            // Not awaited: the quit joins this job while the main thread waits for it.
            main.post([model, status] {
                if (const std::shared_ptr<AppViewModel> owner = model.lock()) owner->setAutomaticBackupStatus(status);
            });
            pruneSessions();
            // What the poll, the save and the backup freed goes back to the system while the
            // application idles: the C library keeps freed heap pages, in every thread's arena,
            // until asked.
            ::malloc_trim(0);
        });
    };
}

namespace {

// The monitor is held for the read only.
MainTask<std::optional<ScreenRuntimeState>> screenRuntimeOf(std::weak_ptr<ActivityMonitor> monitor) {
    const std::shared_ptr<ActivityMonitor> running = monitor.lock();
    if (!running) co_return std::nullopt;
    co_return co_await running->screenRuntimeState();
}

}  // namespace

void installChatHooks(AppViewModel& model, std::weak_ptr<ActivityMonitor> monitor,
                      std::weak_ptr<BackgroundWindows> windows, std::weak_ptr<BackgroundViewModel> background) {
    model.runtimeStateForChat = [monitor] { return screenRuntimeOf(monitor); };
    model.stopBackgroundWatch = [windows](const Uuid& id) -> std::optional<BackgroundTaskWatch> {
        const std::shared_ptr<BackgroundWindows> running = windows.lock();
        return running ? running->stopBackgroundWatch(id) : std::nullopt;
    };
    model.restoreBackgroundWatch = [windows](const BackgroundTaskWatch& watch) {
        const std::shared_ptr<BackgroundWindows> running = windows.lock();
        return running && running->restoreBackgroundWatch(watch);
    };
    model.accountBackfillProgress = [background]() -> std::optional<AccountBackfillProgress> {
        const std::shared_ptr<BackgroundViewModel> running = background.lock();
        return running ? running->accountBackfillProgress() : std::nullopt;
    };
}

}  // namespace tarvik::StartupHooks
