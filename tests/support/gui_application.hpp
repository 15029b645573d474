#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace tarvik::testing {

// The one GUI application a test program's Qt tests share, made by whichever test asks first. A
// program built with Qt Widgets gets a QApplication: there `qApp`, which Qt's test key functions
// use, is a QApplication, and a QGuiApplication read as one is undefined behaviour.
inline QGuiApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "tarvik_tests";
    static char* argv[] = {name, nullptr};
#ifdef QT_WIDGETS_LIB
    using Application = QApplication;
#else
    using Application = QGuiApplication;
#endif
    static auto* instance = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                : new Application(argc, argv);
    return *instance;
}

// Ends the application, and the views engine it owns, with the test program: a live engine at
// exit holds its objects from memory the leak checker does not read, so they would read as leaks.
// Registered once per program with ::testing::AddGlobalTestEnvironment.
class ApplicationEnd : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};

}  // namespace tarvik::testing
