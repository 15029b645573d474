#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace tarvik::testing {

// The one GUI application a test program's Qt tests share, made by whichever test asks first.
inline QGuiApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "tarvik_tests";
    static char* argv[] = {name, nullptr};
    static auto* instance = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                : new QGuiApplication(argc, argv);
    return *instance;
}

}  // namespace tarvik::testing
