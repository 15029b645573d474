// A task list of 2,000 open rows in a ListView with the real row delegate, drawn offscreen: the
// time to the first frame, and the main-thread time of a publish that renames one row (with the
// count of delegates made again by it, which must stay 0).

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

#include <memory>

#include "appearance.hpp"
#include "task_rows_model.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

std::vector<TaskRowValues> rows(int count, int renamed = -1, int generation = 0) {
    std::vector<TaskRowValues> list;
    list.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        TaskRowValues row;
        row.id = "row-" + std::to_string(index);
        row.title = "Follow up on item " + std::to_string(index) + " of the launch checklist";
        if (index == renamed) row.title += " (" + std::to_string(generation) + ")";
        row.summary = "Seen while reviewing the release notes and the open pull requests.";
        row.trackTitle = "Launch";
        row.trackTint = "blue";
        row.trackIsWorkstream = index % 3 == 0;
        row.showsTrack = true;
        row.hasOpenCapability = index % 2 == 0;
        row.ageText = "5m";
        row.isTypedTask = index % 5 == 0;
        list.push_back(std::move(row));
    }
    return list;
}

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "task_rows_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static auto* instance = new QGuiApplication(argc, argv);
    return *instance;
}

constexpr auto listQml = R"qml(
import QtQuick
import Tarvik
ListView {
    property int created: 0
    width: 560
    height: 900
    spacing: 6
    model: taskRows
    delegate: TaskRowDelegate {
        width: ListView.view.width
        Component.onCompleted: ListView.view.created += 1
    }
}
)qml";

struct Screen {
    QQmlEngine engine;
    TaskRowsModel model;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;

    Screen() {
        prepareViewsEngine(engine);
        engine.rootContext()->setContextProperty(QStringLiteral("taskRows"), &model);
        window.resize(560, 900);
    }

    // Builds the list and shows it; answers the milliseconds until its first frame is on screen.
    double show(std::vector<TaskRowValues> values) {
        QElapsedTimer timer;
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        timer.start();
        model.publish(std::move(values));
        QQmlComponent component(&engine);
        component.setData(listQml, QUrl(QStringLiteral("qrc:/bench/TaskRows.qml")));
        list.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!list) qFatal("%s", qPrintable(component.errorString()));
        list->setParentItem(window.contentItem());
        window.show();
        loop.exec();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    int created() const { return list->property("created").toInt(); }
};

void BM_FirstFrame(benchmark::State& state) {
    application();
    Appearance::instance()->setReducedMotion(true);
    for (auto _ : state) {
        Screen screen;
        state.SetIterationTime(screen.show(rows(2000)) / 1000);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneRowPublish(benchmark::State& state) {
    application();
    Appearance::instance()->setReducedMotion(true);
    Screen screen;
    screen.show(rows(2000));
    const int before = screen.created();
    int generation = 0;
    for (auto _ : state) {
        auto next = rows(2000, 3, ++generation);
        QElapsedTimer timer;
        timer.start();
        screen.model.publish(std::move(next));
        QCoreApplication::sendPostedEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["delegatesRecreated"] = screen.created() - before;
}
BENCHMARK(BM_OneRowPublish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tarvik
