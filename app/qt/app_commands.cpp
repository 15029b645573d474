#include "app_commands.hpp"

#include <QCoreApplication>
#include <QJSEngine>

namespace tarvik {

AppCommands::AppCommands(QObject* parent) : QObject(parent) {}

AppCommands* AppCommands::instance() {
    static AppCommands* shared = new AppCommands(QCoreApplication::instance());
    return shared;
}

AppCommands* AppCommands::create(QQmlEngine*, QJSEngine*) {
    AppCommands* shared = instance();
    // The engine must not take the process's instance for its own.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void AppCommands::setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

void AppCommands::setHasTray(bool hasTray) {
    if (hasTray == hasTray_) return;
    hasTray_ = hasTray;
    Q_EMIT hasTrayChanged();
}

void AppCommands::openSettings() const {
    if (handlers_.openSettings) handlers_.openSettings();
}

void AppCommands::openHelp() const {
    if (handlers_.openHelp) handlers_.openHelp();
}

void AppCommands::quit() const {
    if (handlers_.quit) handlers_.quit();
}

}  // namespace tarvik
