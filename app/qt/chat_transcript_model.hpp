#pragma once

// The chat column's conversation for a ListView: dividers and messages with their chips, undo,
// retry and time, updated by keyed differences so a new reply inserts one row. A reply's text
// goes as it is: the row draws it from its Markdown.
// `setItems` fills it from plain values, for the view tests and the pictures.

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "keyed_list_model.hpp"
#include "presentation/chat/chat_transcript_rows.hpp"

namespace tarvik {

class ChatTranscriptModel : public KeyedListModel<ChatTranscriptRow, std::string> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lastMessageId READ lastMessageId NOTIFY lastMessageChanged)
    Q_PROPERTY(bool lastMessageIsUser READ lastMessageIsUser NOTIFY lastMessageChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY lastMessageChanged)
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1, KindRole, DayLabelRole, MessageRoleRole, TextRole, TimeRole, IsFirstInRunRole,
        IsLastInRunRole, ChipsRole, HasUndoRole, CanRetryRole,
    };

    explicit ChatTranscriptModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows `rows`, whoever made them: the builder's next update makes every row anew.
    void show(std::vector<ChatTranscriptRow> rows);
    // Applies a change the builder made from the rows it made before.
    void apply(ChatTranscriptChange change);
    ChatTranscriptRows& builder() { return builder_; }

    // Plain rows: {kind: "day"|"unread"|"message", id, label, role: "user"|"companion"|"system",
    // text, time, isFirstInRun, isLastInRun, chips: [..], hasUndo, canRetry}.
    Q_INVOKABLE void setItems(const QVariantList& items);
    // The row of an item id, -1 when none.
    Q_INVOKABLE int indexOf(const QString& id) const;

    QString lastMessageId() const { return lastMessageId_; }
    bool lastMessageIsUser() const { return lastMessageIsUser_; }
    int messageCount() const { return messageCount_; }

Q_SIGNALS:
    void lastMessageChanged();

protected:
    QList<int> changedRoles(const ChatTranscriptRow& before, const ChatTranscriptRow& after) const override;

private:
    ChatTranscriptRows builder_;
    QString lastMessageId_;
    bool lastMessageIsUser_ = false;
    int messageCount_ = 0;
};

}  // namespace tarvik
