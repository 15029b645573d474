// A chat message on a large data folder: 2,000 rows in the state, 500 stored messages and 20,000
// captures (the 12,000 the rows cite among them). Two figures, each the time the main thread
// spends, not the time that passes while workers read the database or the model thinks:
// from `send` until the model call starts on its worker (the prompt is built there), and the
// applying of an answer with 10 changes until its reply is in the conversation. Database reads,
// the state file's writes and the model call run on workers of their own, as in the application.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "foundation/executor.hpp"
#include "large_state.hpp"
#include "support/chat_rig.hpp"
#include "support/observation_samples.hpp"

namespace tarvik {
namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Fixture {
    testing::ChatRig rig;
    SerialQueue databaseWorker;
    SerialQueue stateWorker;
    SerialQueue modelWorker;
    std::atomic<bool> asked = false;
    std::vector<ChatMessage> recentMessages;
    uint32_t nextRow = 0;

    Fixture() {
        rig.clock->set(Date{1'700'200'000});
        TarvikState state = largeState();
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        rig.initialState = std::move(state);

        std::mt19937 random(7);
        std::vector<Observation> batch;
        for (int i = 0; i < 20'000; ++i) {
            std::string text;
            for (int w = 0; w < 80; ++w) text += "word" + std::to_string(random() % 5000) + " ";
            batch.push_back(testing::sampleObservation("obs-" + std::to_string(i), 1'700'000'000 + i * 15.0, "Firefox",
                                                       "Planning " + std::to_string(i % 40), text));
            if (batch.size() == 1000) {
                rig.memory->storeObservations(batch, std::nullopt);
                batch.clear();
            }
        }
        std::vector<ChatMessage> messages;
        for (int i = 0; i < 500; ++i) {
            messages.push_back({.id = Uuid::random(),
                                .role = i % 2 ? MessageRole::companion : MessageRole::user,
                                .text = "Message about the planning figures number " + std::to_string(i),
                                .createdAt = Date{1'700'000'000.0 + 60 * i}});
        }
        rig.memory->storeMessages(messages, "earlier");
        recentMessages.assign(messages.end() - 100, messages.end());
        rig.brain->whileAnswering([this](const BrainRequest&) { asked = true; });
    }

    // A view model over the large state as first written, for each repetition of a benchmark:
    // the rows a repetition changes were never changed before, and the conversation starts with
    // the same 100 messages. The stored captures stay.
    void startModel() {
        if (rig.model) {
            settle();
            rig.model.reset();
            // What the old model left on the workers posts back to the main thread, which then
            // sees it gone.
            for (SerialQueue* worker : {&databaseWorker, &stateWorker, &modelWorker}) worker->sync([] {});
            rig.executor.drain();
        }
        AppViewModel::Collaborators c = rig.collaborators();
        c.initialMessages = recentMessages;
        c.runner = [this](std::function<void()> job) { databaseWorker.post(std::move(job)); };
        c.stateFileRunner = [this](std::function<void()> job) { stateWorker.post(std::move(job)); };
        c.chatRunner = [this](std::function<void()> job) { modelWorker.post(std::move(job)); };
        rig.make(std::move(c));
        rig.model->persist();
        settle();
        nextRow = 0;
    }

    // Main-thread time until `done` holds: the time inside the main thread's work only.
    template <class Done>
    double mainTimeUntil(Done done) {
        double spent = 0;
        while (!done()) {
            if (rig.executor.pending() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            const Clock::time_point start = Clock::now();
            rig.executor.drain();
            spent += secondsOf(start);
        }
        return spent;
    }

    // Until the writes and the reply have settled, outside the measured time.
    void settle() {
        mainTimeUntil([this] { return !rig.model->isThinking(); });
        bool done = false;
        [](AppViewModel& model, bool& finished) -> MainTask<void> {
            co_await model.waitForPendingPersistence();
            finished = true;
        }(*rig.model, done).detach();
        mainTimeUntil([&] { return done; });
    }

    // Ten changes of rows not changed before: eight closed, two postponed. Open rows are the even
    // ones; the first 200 are on the To-do list, which leaves 800 (80 answers) for a repetition.
    BrainResponse tenChanges() {
        BrainResponse response;
        response.reply = "Done.";
        for (int i = 0; i < 10; ++i) {
            const uint32_t row = 400 + 2 * nextRow++;
            response.threadChanges.push_back(ThreadChange::of(largeStateID(1, row).text(),
                                                              i < 8 ? ThreadChangeAction::resolve : ThreadChangeAction::postpone));
        }
        return response;
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_ChatSendUntilTheRequestLeaves(benchmark::State& run) {
    Fixture& f = fixture();
    f.startModel();
    for (auto _ : run) {
        f.asked = false;
        f.rig.brain->answerWith(testing::replying("Fine."));
        Clock::time_point start = Clock::now();
        f.rig.model->send("What should I send the finance team?");
        double spent = secondsOf(start);
        spent += f.mainTimeUntil([&f] { return f.asked.load(); });
        run.SetIterationTime(spent);
        f.settle();
    }
}
BENCHMARK(BM_ChatSendUntilTheRequestLeaves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ChatApplyingTenChanges(benchmark::State& run) {
    Fixture& f = fixture();
    f.startModel();
    for (auto _ : run) {
        f.asked = false;
        f.rig.brain->answerWith(f.tenChanges());
        f.rig.model->send("Close the finished ones");
        f.mainTimeUntil([&f] { return f.asked.load(); });
        // The model has answered once its worker posts back; from there on every step is the
        // main thread's until the reply is in.
        const double spent = f.mainTimeUntil([&f] { return !f.rig.model->isThinking(); });
        run.SetIterationTime(spent);
        if (f.rig.chips(f.rig.last().id).size() != 10) {
            run.SkipWithError("the changes were not applied");
            break;
        }
        f.settle();
    }
}
BENCHMARK(BM_ChatApplyingTenChanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tarvik
