#include "code_box_text.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

#include "presentation/settings/code_box_lines.hpp"

namespace tarvik {

QVariantList CodeBoxText::lines(const QString& text, int columns) const {
    QVariantList found;
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    for (const CodeBoxLines::Line& line : CodeBoxLines::lines(units, columns))
        found.append(QVariantMap{{QStringLiteral("start"), line.start}, {QStringLiteral("end"), line.end}});
    return found;
}

void CodeBoxText::copy(const QString& text) const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text, QClipboard::Clipboard);
}

void CodeBoxText::offerSelection(const QString& text) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr && clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

}  // namespace tarvik
