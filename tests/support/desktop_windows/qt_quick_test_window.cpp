// A Qt Quick window for the desktop tests and benchmarks: a one-line field (TextField) and a
// many-line area (TextArea) of Qt Quick Controls, each holding a known text, and a label. The
// field has the keyboard focus, or the area with --focus area, so that keys typed into the window
// land there. Prints "ready" once the window is shown, then runs until it is killed. Each SIGUSR1
// changes the status line to "Status: changed N", N counting the signals. Each SIGUSR2 opens a
// second window, "Second window", whose text names the Sirius milestone, or closes it when it is
// open.
//
// Usage: tarvik_qt_quick_test_window [--title TEXT] [--focus field|area]

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "change_signal.hpp"

namespace {

constexpr const char* windowSource = R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    title: windowTitle
    width: 640
    height: 480
    visible: true
    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Label { text: "Quarterly planning notes" }
        TextField {
            width: parent.width
            text: "The field names the Lyra milestone"
            focus: focusedControl === "field"
        }
        TextArea {
            width: parent.width
            height: 200
            text: "The area names the Carina milestone\nand a second line"
            focus: focusedControl === "area"
        }
        Label { objectName: "status"; text: "Status: all systems normal" }
    }
    property var second: null
    function toggleSecondWindow() {
        if (second) {
            second.destroy()
            second = null
        } else {
            second = secondWindow.createObject(null)
        }
    }
    Component {
        id: secondWindow
        Window {
            title: "Second window"
            width: 320
            height: 120
            visible: true
            Label { text: "The second window names the Sirius milestone" }
        }
    }
}
)";

}  // namespace

int main(int argc, char** argv) {
    const int changeDescriptor = tarvik::testing::blockChangeSignal();
    const int secondWindowDescriptor = tarvik::testing::blockChangeSignal(SIGUSR2);
    QGuiApplication application(argc, argv);
    QString title = "Tarvik Qt Quick test window";
    QString focused = "field";
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::strcmp(argv[index], "--title") == 0) title = argv[index + 1];
        else if (std::strcmp(argv[index], "--focus") == 0) focused = argv[index + 1];
    }
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty("windowTitle", title);
    engine.rootContext()->setContextProperty("focusedControl", focused);
    engine.loadData(windowSource);
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    QObject* status = window->findChild<QObject*>("status");
    const auto changes = tarvik::testing::onChangeSignal(changeDescriptor, [&](int count) {
        if (status) status->setProperty("text", QString("Status: changed %1").arg(count));
    });
    const auto secondWindow = tarvik::testing::onChangeSignal(
        secondWindowDescriptor, [&](int) { QMetaObject::invokeMethod(window, "toggleSecondWindow"); });
    // Ready once the first frame is on screen, when the window is mapped and its items exist.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static bool announced = false;
            if (announced) return;
            announced = true;
            QTimer::singleShot(0, [] {
                std::printf("ready\n");
                std::fflush(stdout);
            });
        },
        Qt::QueuedConnection);
    return application.exec();
}
