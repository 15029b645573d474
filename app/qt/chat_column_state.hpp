#pragma once

// What the chat column shares with the task window: whether it is open and the text of the
// conversation search. The window writes both; the chat column reads them. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class ChatColumnState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task window")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
public:
    using QObject::QObject;
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open) {
        if (open == isOpen_) return;
        isOpen_ = open;
        Q_EMIT isOpenChanged();
    }
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query) {
        if (query == searchQuery_) return;
        searchQuery_ = query;
        Q_EMIT searchQueryChanged();
    }

Q_SIGNALS:
    void isOpenChanged();
    void searchQueryChanged();

private:
    bool isOpen_ = false;
    QString searchQuery_;
};

}  // namespace tarvik
