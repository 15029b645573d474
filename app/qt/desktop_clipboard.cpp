#include "desktop_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace tarvik {

bool DesktopClipboard::writeText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString written = QString::fromStdString(text);
    clipboard->setText(written, QClipboard::Clipboard);
    // A platform without a clipboard drops the text silently; reading it back tells.
    return clipboard->text(QClipboard::Clipboard) == written;
}

}  // namespace tarvik
