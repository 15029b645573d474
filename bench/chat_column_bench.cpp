// The chat column over a conversation of 500 messages whose replies are long Markdown, drawn
// offscreen with the real views: the time to the column's first frame (replies parsed, rows
// built, delegates made), and the main-thread time of appending one reply (the transcript laid
// out again, the keyed publish and the new row's delegate).

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

#include "appearance.hpp"
#include "chat_column_adapter.hpp"
#include "support/view_model_rig.hpp"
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
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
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
};

void BM_ChatColumnFirstFrame(benchmark::State& state) {
    application();
    Appearance::instance()->setReducedMotion(true);
    for (auto _ : state) {
        Screen screen;
        state.SetIterationTime(screen.show() / 1000);
    }
}
BENCHMARK(BM_ChatColumnFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatColumnAppendOneReply(benchmark::State& state) {
    application();
    Appearance::instance()->setReducedMotion(true);
    Screen screen;
    screen.show();
    for (auto _ : state) {
        ChatMessage reply = message(screen.next++ | 1, screen.rig.clock->now());
        reply.createdAt = screen.rig.clock->now();
        QElapsedTimer timer;
        timer.start();
        screen.model->appendMessage(std::move(reply));
        QCoreApplication::sendPostedEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        screen.rig.executor.drain();
    }
}
BENCHMARK(BM_ChatColumnAppendOneReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tarvik
