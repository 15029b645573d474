#include "desktop_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "support/gui_application.hpp"

namespace tarvik {
namespace {

TEST(DesktopClipboard, ReplacesTheClipboardsTextWholeWithLinesAndNonAscii) {
    testing::guiApplication();
    DesktopClipboard clipboard;
    const std::string copied = "Reply to Dana \xE2\x80\x94 the invoice\nhttps://example.com/a?b=1";
    ASSERT_TRUE(clipboard.writeText("earlier"));
    ASSERT_TRUE(clipboard.writeText(copied));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
}

}  // namespace
}  // namespace tarvik
