#include "desktop_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "desktop_clipboard_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                : new QGuiApplication(argc, argv);
    return *instance;
}

TEST(DesktopClipboard, ReplacesTheClipboardsTextWholeWithLinesAndNonAscii) {
    application();
    DesktopClipboard clipboard;
    const std::string copied = "Reply to Dana \xE2\x80\x94 the invoice\nhttps://example.com/a?b=1";
    ASSERT_TRUE(clipboard.writeText("earlier"));
    ASSERT_TRUE(clipboard.writeText(copied));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
}

}  // namespace
}  // namespace tarvik
