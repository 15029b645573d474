#pragma once

// What a command or snippet box needs beyond its drawing: its lines for the box's width, and the
// desktop's clipboard and selection (X11's primary selection, which a middle click pastes), which
// QML reaches only through a text control that would hand over what it draws, not the text.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class CodeBoxText final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // [{start, end}], ranges of `text` for a box `columns` characters wide.
    Q_INVOKABLE QVariantList lines(const QString& text, int columns) const;
    // Puts `text` on the clipboard, as Ctrl+C does.
    Q_INVOKABLE void copy(const QString& text) const;
    // Makes `text` the selection a middle click pastes; nothing where the desktop has none.
    Q_INVOKABLE void offerSelection(const QString& text) const;
};

}  // namespace tarvik
