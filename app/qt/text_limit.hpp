#pragma once

// Character counts and cuts for the views' editors, by what a person sees as one character
// (an accented letter or an emoji counts once), not by UTF-16 units as Qt's fields count.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class TextLimit final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int count(const QString& text) const;
    // The first `limit` characters; the text itself when it has no more.
    Q_INVOKABLE QString clip(const QString& text, int limit) const;
    // Whether a trimmed text is empty.
    Q_INVOKABLE bool isBlank(const QString& text) const { return text.trimmed().isEmpty(); }
};

}  // namespace tarvik
