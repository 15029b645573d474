// The process entry: one tray application per data folder.

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/private/qsgrenderloop_p.h>

#include <malloc.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "agent_protocol/agent_app_launch.hpp"
#include "analytics_build.hpp"
#include "app_delegate.hpp"
#include "backup/before_update_backup.hpp"
#include "command_line.hpp"
#include "quit_signal_watch.hpp"
#include "thread_hand_over.hpp"
#include "model/data_folder.hpp"

// The views of the Tarvik module are built into the program.
Q_IMPORT_QML_PLUGIN(TarvikPlugin)

int main(int argc, char** argv) {
    // Asked on a terminal: answered there, before any window system, lock or data folder.
    const std::vector<std::string_view> given(argv + std::min(argc, 1), argv + argc);
    if (const std::optional<int> status = tarvik::CommandLine::answer(
            given, TARVIK_VERSION, tarvik::BuildRecord::current(), !tarvik::AnalyticsBuild::projectToken().empty(), std::cout,
            std::cerr)) {
        return *status;
    }

    // tarvik-mcp marks the copy it starts for an agent. The mark is read before any thread
    // starts and taken out of the environment, so a copy started again and the programs this one
    // starts are not taken for an agent's.
    const char* agentStart = std::getenv(std::string(tarvik::AgentAppLaunch::agentStartVariable).c_str());
    const bool startedByAgent = agentStart && std::string_view(agentStart) == "1";
    ::unsetenv(std::string(tarvik::AgentAppLaunch::agentStartVariable).c_str());

    // SIGTERM and SIGINT are an ordinary quit. They are blocked before any thread starts, so
    // every thread inherits the mask, and read from a descriptor by a watch of their own.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGTERM);
    sigaddset(&quitSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
    const int signalDescriptor = signalfd(-1, &quitSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    // The windows draw with Qt Quick's software renderer, as their pictures and view tests do: a
    // list of rows needs no GPU, and the GL stack it would load (the driver, its compiler, its
    // contexts and glyph textures) holds more memory than the rest of the open window and stays
    // mapped after it closes. QT_QUICK_BACKEND still chooses another. It draws on a render thread
    // of its own, so painting a window no longer holds up the main thread, which answers agents
    // and applies their changes; nothing the views draw reads an item outside the sync, while the
    // main thread waits. QSG_RENDER_LOOP set by a person still wins.
    bool renderLoopChosenHere = false;
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        renderLoopChosenHere = qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP");
        if (renderLoopChosenHere) qputenv("QSG_RENDER_LOOP", "threaded");
    }
    // Fixed thresholds, set before any thread starts: the C library otherwise raises them after
    // each large block it frees (a state file's text is megabytes), and then keeps such blocks
    // and the heap's free top for good instead of giving them back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Two heaps for every thread: each thread that allocates would otherwise get a heap of its
    // own, and each keeps what it holds after a trim; the threads mostly wait.
    mallopt(M_ARENA_MAX, 2);
    QApplication application(argc, argv);
    // Qt Quick reads the choice once, when it makes its render loop: made now, the loop keeps it
    // and the variable goes, before anything copies the environment or starts a program, so the
    // programs this one starts (a copy started again among them, which would take it for the
    // person's own) never get it.
    if (renderLoopChosenHere) {
        QSGRenderLoop::instance();
        qunsetenv("QSG_RENDER_LOOP");
    }
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIK_VERSION));
    // The application lives in the tray: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments.push_back(argument.toStdString());
    bool relaunch = false;
    int result = 0;
    {
        tarvik::AppDelegate delegate(tarvik::DataFolder::processEnvironment(), startedByAgent);
        // The quit goes to the main thread; one that is still running when its bound has passed
        // (the main thread held by a long piece of work) ends the process from the watch's thread.
        // Everything the person changed is on disk already: the state file is written at each
        // change and the database commits each write.
        const tarvik::QuitSignalWatch quitWatch(
            signalDescriptor, tarvik::AppDelegate::quitBound,
            [&delegate] {
                delegate.noteQuitAsked();
                tarvik::invokeOnThreadOf(&delegate, [&delegate] { delegate.requestQuit(); });
            },
            [] { tarvik::AppDelegate::endOverdueQuit(); });
#if !defined(__SANITIZE_ADDRESS__)
        delegate.endProcessAfterQuit();
#else
        // A sanitizer build takes its windows and views apart and checks for leaks at exit: Qt
        // Quick's script heap is mapped memory the leak checker does not read, so a check while
        // the views live takes all they hold through it for leaked.
#endif
        if (delegate.launch()) {
            result = QApplication::exec();
            result = result != 0 ? result : delegate.exitCode();
        } else {
            result = delegate.exitCode();
        }
        // Asked for by the running application, or by Try Again in a dialog of its launch.
        relaunch = delegate.relaunchRequested();
    }
    // The delegate has let go of the data folder: the new copy can take it.
    if (relaunch) tarvik::AppDelegate::relaunch(arguments);
    return result;
}
