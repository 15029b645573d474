// The chat column over a conversation of 500 messages whose replies are long Markdown, drawn
// offscreen with the real views: the time to the column's first frame at the latest message
// (rows built, the drawn replies parsed, delegates made), and the main-thread time of appending
// one reply: the transcript laid out again, the keyed publish, the scroll to it and the new
// row's delegate, up to the synchronisation of the frame that shows it; and the same for a
// reply that changed the list, with its chip and Undo. That frame's rasterising is left out:
// on a desktop the render thread does it. Each figure is checked to show what it claims (the
// last message in view), so a view left elsewhere cannot look fast.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <ctime>
#include <memory>

#include "appearance.hpp"
#include "chat_column_adapter.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "chat_column_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // The scene graph synchronises on this thread, so its time is the main thread's.
    qputenv("QSG_RENDER_LOOP", "basic");
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
}

// Milliseconds of processor time this thread has used: the main thread's own work, whatever
// else the machine runs.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string longReply(int index) {
    std::string text = "## Where things stand (" + std::to_string(index) + ")\n\n";
    for (int p = 0; p < 3; ++p) {
        text += "The **release checklist** is *nearly* done: `ship.sh` ran, the notes draft stops after the "
                "privacy section, and Dana asked for [the review link](https://example.com). ";
    }
    text += "\n\n1. Finish the checklist\n2. Send the notes\n   - attach the draft\n   - copy Sam\n\n"
            "| Task | Due |\n|--|--|\n| Checklist | Thu |\n| Notes | Fri |\n\n```sh\n./ship.sh --channel stable\n```\n";
    return text;
}

ChatMessage message(int index, Date at) {
    const bool mine = index % 2 == 0;
    return {.id = Uuid::random(),
            .role = mine ? MessageRole::user : MessageRole::companion,
            .text = mine ? "What is left for the release, part " + std::to_string(index) + "?" : longReply(index),
            .createdAt = at.addingSeconds(index * 400.0)};
}

constexpr auto columnQml = R"qml(
import QtQuick
import Tarvik
ChatColumn {
    width: 380
    height: 800
    transcript: chat.transcript
    isThinking: chat.isThinking
    isChatAvailable: chat.isChatAvailable
}
)qml";

struct Screen {
    testing::ViewModelRig rig;
    std::shared_ptr<AppViewModel> model;
    QQmlEngine engine;
    std::unique_ptr<ChatColumnAdapter> chat;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> column;
    int next = 500;

    Screen() {
        AppViewModel::Collaborators c = rig.collaborators();
        const Date start = rig.clock->now().addingSeconds(-500 * 400.0);
        for (int i = 0; i < 500; ++i) c.initialMessages.push_back(message(i, start));
        rig.make(std::move(c));
        // The rig owns the view model; the adapter only borrows it.
        model = std::shared_ptr<AppViewModel>(rig.model.get(), [](AppViewModel*) {});
        prepareViewsEngine(engine);
        window.resize(380, 800);
    }

    // Builds the column over the conversation and answers the milliseconds to its first frame.
    double show() {
        QElapsedTimer timer;
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        timer.start();
        chat = std::make_unique<ChatColumnAdapter>(model, nullptr, std::function<void()>{});
        engine.rootContext()->setContextProperty(QStringLiteral("chat"), chat.get());
        QQmlComponent component(&engine);
        component.setData(columnQml, QUrl(QStringLiteral("qrc:/bench/ChatColumn.qml")));
        column.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!column) qFatal("%s", qPrintable(component.errorString()));
        column->setParentItem(window.contentItem());
        QMetaObject::invokeMethod(column.get(), "scrollToEnd", Q_ARG(QVariant, false));
        window.show();
        loop.exec();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    // Lets queued scrolls, deferred work and the delegates around the view finish.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
            if (showsLastMessage()) return;
            QMetaObject::invokeMethod(column.get(), "scrollToEnd", Q_ARG(QVariant, false));
        }
    }

    // Whether the conversation's last row is drawn and the view is at its end.
    bool showsLastMessage() {
        auto* list = column->findChild<QQuickItem*>(QStringLiteral("conversation"));
        if (!list || !column->property("isNearBottom").toBool()) return false;
        QQuickItem* last = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last),
                                  Q_ARG(int, chat->transcript()->rowCount() - 1));
        return last != nullptr && last->isVisible();
    }
};

void BM_ChatColumnFirstFrame(benchmark::State& state) {
    application();
    Appearance::instance()->setReducedMotion(true);
    for (auto _ : state) {
        Screen screen;
        state.SetIterationTime(screen.show() / 1000);
        if (!screen.showsLastMessage()) {
            state.SkipWithError("the first frame does not show the last message");
            break;
        }
    }
}
BENCHMARK(BM_ChatColumnFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Appends replies one at a time; `withAChange` appends each as the view model does a reply
// that changed the list: the reply, then its chip, then its Undo (which the reply before
// loses), each a publish the column follows.
void appendReplies(benchmark::State& state, bool withAChange) {
    application();
    Appearance::instance()->setReducedMotion(true);
    Screen screen;
    screen.show();
    // Appends start from a settled column at its end, whatever its first frame showed.
    screen.settle();
    double published = 0;
    double appended = 0;
    for (auto _ : state) {
        ChatMessage reply = message(screen.next++ | 1, screen.rig.clock->now());
        reply.createdAt = screen.rig.clock->now();
        bool synchronised = false;
        double end = 0;
        const auto sync = QObject::connect(&screen.window, &QQuickWindow::afterSynchronizing, &screen.window, [&] {
            if (!synchronised) end = threadMilliseconds();
            synchronised = true;
        }, Qt::DirectConnection);
        const double start = threadMilliseconds();
        const Uuid replyID = reply.id;
        screen.model->appendMessage(std::move(reply));
        if (withAChange) {
            auto chips = screen.model->appliedChangesByMessageID();
            chips[replyID] = {AppliedChangeChip{.id = Uuid::random(), .summary = "Added to To-do: Send the notes", .change = {}}};
            screen.model->setAppliedChangesByMessageID(std::move(chips));
            screen.model->setActiveUndo(std::nullopt);
            screen.model->setActiveUndo(ActiveUndo{.id = Uuid::random(), .change = {}, .messageID = replyID});
        }
        appended += threadMilliseconds() - start;
        QCoreApplication::sendPostedEvents();
        published += threadMilliseconds() - start;
        // Asleep until the frame: processEvents given a time polls, and the polling would count.
        if (!synchronised) {
            QEventLoop loop;
            QObject::connect(&screen.window, &QQuickWindow::afterSynchronizing, &loop, &QEventLoop::quit);
            QTimer::singleShot(5'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        state.SetIterationTime((end - start) / 1e3);
        QObject::disconnect(sync);
        state.PauseTiming();
        // The frame finishes drawing and the queued store writes run before the next reply.
        QEventLoop loop;
        QObject::connect(&screen.window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        screen.rig.executor.drain();
        const bool shown = synchronised && screen.showsLastMessage();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the appended reply is not in view");
            break;
        }
    }
    // The part before the frame: the view model's publish and the posted work it causes.
    state.counters["publishMs"] = benchmark::Counter(published / static_cast<double>(state.iterations()));
    // Of which the view model's append itself: the transcript's rows and their keyed publish,
    // with what the view does at once on the model's signals.
    state.counters["appendMs"] = benchmark::Counter(appended / static_cast<double>(state.iterations()));
}

void BM_ChatColumnAppendOneReply(benchmark::State& state) { appendReplies(state, false); }
BENCHMARK(BM_ChatColumnAppendOneReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ChatColumnAppendOneReplyWithAChange(benchmark::State& state) { appendReplies(state, true); }
BENCHMARK(BM_ChatColumnAppendOneReplyWithAChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tarvik
