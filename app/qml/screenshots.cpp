// Renders every view of the Tarvik module in each of its sample states, light and dark, to PNG
// files named <view>-<state>-<light|dark>.png in the given folder. Each *Samples.qml of the
// module lists a view's states. Fails (exit 1) when QML reports an error or a picture is blank.
//
// Usage: tarvik_screenshots <folder> [view]

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QStandardPaths>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

#include "appearance.hpp"
#include "tasks_rig.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace {

QStringList qmlErrors;

void recordMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    const bool fromQml = message.contains(QLatin1String(".qml:")) || (context.file && QString::fromUtf8(context.file).endsWith(QLatin1String(".qml")));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) qmlErrors << message;
}

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A picture of one colour throughout shows nothing of its view.
bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

bool shoot(QQmlEngine& engine, QObject* sample, const QString& view, const QString& folder, bool dark) {
    const QString state = sample->property("name").toString();
    const QString file = QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(view, state, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    QQmlComponent frameComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarvik/style/SampleFrame.qml")));
    std::unique_ptr<QObject> created(frameComponent.beginCreate(engine.rootContext()));
    auto* frame = qobject_cast<QQuickItem*>(created.get());
    if (frame == nullptr) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(frameComponent.errorString()));
        return false;
    }
    frame->setProperty("view", sample->property("view"));
    frame->setProperty("contentWidth", sample->property("width"));
    frame->setProperty("minimumHeight", sample->property("minimumHeight"));
    frameComponent.completeCreate();

    QQuickWindow window;
    frame->setParentItem(window.contentItem());
    window.resize(qCeil(frame->implicitWidth()), qCeil(frame->implicitHeight()));
    frame->setSize(window.size());
    window.show();
    settle(120);
    window.resize(qCeil(frame->implicitWidth()), qCeil(frame->implicitHeight()));
    frame->setSize(window.size());
    settle(120);
    const QImage picture = window.grabWindow();
    if (isBlank(picture)) {
        std::fprintf(stderr, "%s: the picture is blank\n", qPrintable(file));
        return false;
    }
    if (!picture.save(file)) {
        std::fprintf(stderr, "%s: cannot write the picture\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QUICK_BACKEND", qgetenv("QT_QUICK_BACKEND").isEmpty() ? QByteArray("software") : qgetenv("QT_QUICK_BACKEND"));
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: tarvik_screenshots <folder> [view]\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    const QString onlyView = arguments.size() > 2 ? arguments.at(2) : QString();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    qInstallMessageHandler(recordMessages);

    QQmlEngine engine;
    QStandardPaths::setTestModeEnabled(true);
    tarvik::prepareViewsEngine(engine);
    // The task window's pictures draw task lists over known states.
    tarvik::TasksRigs rigs;
    engine.rootContext()->setContextProperty(QStringLiteral("rigs"), &rigs);
    // Pictures show each state at rest.
    tarvik::Appearance::instance()->setReducedMotion(true);

    bool ok = true;
    int pictures = 0;
    QDirIterator files(QStringLiteral(":/qt/qml/Tarvik"), {QStringLiteral("*Samples.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path));
        std::unique_ptr<QObject> samples(component.create());
        if (!samples) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(component.errorString()));
            ok = false;
            continue;
        }
        const QString view = samples->property("view").toString();
        if (!onlyView.isEmpty() && view != onlyView) continue;
        QQmlListReference list(samples.get(), "samples");
        for (bool dark : {false, true}) {
            tarvik::Appearance::instance()->setDark(dark);
            for (qsizetype index = 0; index < list.count(); ++index) {
                ok = shoot(engine, list.at(index), view, folder, dark) && ok;
                ++pictures;
            }
        }
    }
    if (pictures == 0) {
        std::fprintf(stderr, "no sample states found\n");
        ok = false;
    }
    if (!qmlErrors.isEmpty()) {
        std::fprintf(stderr, "%lld QML error(s)\n", static_cast<long long>(qmlErrors.size()));
        ok = false;
    }
    return ok ? 0 : 1;
}
