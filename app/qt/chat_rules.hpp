#pragma once

// The chat column's decisions as QML calls them: each forwards to the plain functions of the
// column's presentation, so the views hold none of their own.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class ChatRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE bool canSubmit(bool isChatAvailable, bool isThinking, const QString& draft) const;
    // The trimmed text to send, or an empty text when nothing may be sent.
    Q_INVOKABLE QString submission(bool isChatAvailable, bool isThinking, const QString& draft) const;
    // `source` is the chosen assistant source's stored name ("chatgpt", "key", "anthropic").
    Q_INVOKABLE QString placeholder(bool isChatAvailable, bool needsKey, const QString& source) const;
    // {scroll, awaitsReply} after the conversation's last message changed.
    Q_INVOKABLE QVariantMap lastMessageChanged(bool isUser, bool awaitsReply, bool isNearBottom) const;
    Q_INVOKABLE bool isNearBottom(double contentY, double visibleHeight, double contentHeight) const;
    // The typing indicator's lit dot now.
    Q_INVOKABLE int litDot() const;
    Q_INVOKABLE bool isBlank(const QString& text) const;
};

}  // namespace tarvik
