#include "chat_transcript_model.hpp"

#include <algorithm>

namespace tarvik {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString kindName(ChatRowKind kind) {
    switch (kind) {
        case ChatRowKind::dayDivider: return QStringLiteral("day");
        case ChatRowKind::unreadDivider: return QStringLiteral("unread");
        case ChatRowKind::message: return QStringLiteral("message");
    }
    return {};
}

QString roleName(MessageRole role) {
    switch (role) {
        case MessageRole::user: return QStringLiteral("user");
        case MessageRole::companion: return QStringLiteral("companion");
        case MessageRole::system: return QStringLiteral("system");
    }
    return {};
}

}  // namespace

ChatTranscriptModel::ChatTranscriptModel(QObject* parent) : KeyedListModel(parent) {}

QHash<int, QByteArray> ChatTranscriptModel::roleNames() const {
    return {{ItemIdRole, "itemId"},     {KindRole, "kind"},         {DayLabelRole, "dayLabel"},
            {MessageRoleRole, "role"},  {TextRole, "text"},         {TimeRole, "time"},
            {IsFirstInRunRole, "isFirstInRun"}, {IsLastInRunRole, "isLastInRun"}, {ChipsRole, "chips"},
            {HasUndoRole, "hasUndo"},   {CanRetryRole, "canRetry"}};
}

QVariant ChatTranscriptModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ChatTranscriptRow& row = rowAt(index.row());
    switch (role) {
        case ItemIdRole: return qt(row.id);
        case KindRole: return kindName(row.kind);
        case DayLabelRole: return qt(row.dayLabel);
        case MessageRoleRole: return roleName(row.role);
        case TextRole: return qt(row.text);
        case TimeRole: return qt(row.time);
        case IsFirstInRunRole: return row.isFirstInRun;
        case IsLastInRunRole: return row.isLastInRun;
        case ChipsRole: {
            QStringList chips;
            for (const std::string& chip : row.chips) chips << qt(chip);
            return chips;
        }
        case HasUndoRole: return row.hasUndo;
        case CanRetryRole: return row.canRetry;
        default: return {};
    }
}

QList<int> ChatTranscriptModel::changedRoles(const ChatTranscriptRow& before, const ChatTranscriptRow& after) const {
    // Only the roles that changed: a delegate reads again only what it was told changed.
    QList<int> roles;
    const auto add = [&roles](bool changed, int role) {
        if (changed) roles.append(role);
    };
    add(before.kind != after.kind, KindRole);
    add(before.dayLabel != after.dayLabel, DayLabelRole);
    add(before.role != after.role, MessageRoleRole);
    add(before.text != after.text, TextRole);
    add(before.time != after.time, TimeRole);
    add(before.isFirstInRun != after.isFirstInRun, IsFirstInRunRole);
    add(before.isLastInRun != after.isLastInRun, IsLastInRunRole);
    add(before.chips != after.chips, ChipsRole);
    add(before.hasUndo != after.hasUndo, HasUndoRole);
    add(before.canRetry != after.canRetry, CanRetryRole);
    return roles;
}

void ChatTranscriptModel::show(std::vector<ChatTranscriptRow> rows) {
    builder_.forget();
    apply(ChatTranscriptChange{.from = 0, .rows = std::move(rows), .changed = {}});
}

void ChatTranscriptModel::apply(ChatTranscriptChange change) {
    const auto isMessage = [](const ChatTranscriptRow& row) { return row.kind == ChatRowKind::message; };
    // The messages counted from the rows that stay, so an append does not walk the list.
    const auto from = static_cast<long>(std::min(change.from, rows().size()));
    const int replaced = static_cast<int>(std::count_if(rows().begin() + from, rows().end(), isMessage));
    for (auto& [index, row] : change.changed) replaceRow(index, std::move(row));
    publishFrom(change.from, std::move(change.rows));
    const int messages = messageCount_ - replaced + static_cast<int>(std::count_if(rows().begin() + from, rows().end(), isMessage));
    const auto last = std::find_if(rows().rbegin(), rows().rend(), isMessage);
    const QString lastId = last != rows().rend() ? qt(last->id) : QString();
    const bool lastIsUser = last != rows().rend() && last->role == MessageRole::user;
    if (lastId != lastMessageId_ || lastIsUser != lastMessageIsUser_ || messages != messageCount_) {
        lastMessageId_ = lastId;
        lastMessageIsUser_ = lastIsUser;
        messageCount_ = messages;
        Q_EMIT lastMessageChanged();
    }
}

void ChatTranscriptModel::setItems(const QVariantList& items) {
    std::vector<ChatTranscriptRow> rows;
    for (const QVariant& value : items) {
        const QVariantMap item = value.toMap();
        ChatTranscriptRow row;
        const QString kind = item.value(QStringLiteral("kind"), QStringLiteral("message")).toString();
        row.id = item.value(QStringLiteral("id")).toString().toStdString();
        if (kind == QLatin1String("day")) {
            row.kind = ChatRowKind::dayDivider;
            row.dayLabel = item.value(QStringLiteral("label")).toString().toStdString();
        } else if (kind == QLatin1String("unread")) {
            row.kind = ChatRowKind::unreadDivider;
            row.id = "unread-divider";
        } else {
            const QString role = item.value(QStringLiteral("role")).toString();
            row.role = role == QLatin1String("companion") ? MessageRole::companion
                       : role == QLatin1String("system")  ? MessageRole::system
                                                          : MessageRole::user;
            row.text = item.value(QStringLiteral("text")).toString().toStdString();
            row.time = item.value(QStringLiteral("time")).toString().toStdString();
            row.isFirstInRun = item.value(QStringLiteral("isFirstInRun"), true).toBool();
            row.isLastInRun = item.value(QStringLiteral("isLastInRun"), true).toBool();
            for (const QVariant& chip : item.value(QStringLiteral("chips")).toList()) row.chips.push_back(chip.toString().toStdString());
            row.hasUndo = item.value(QStringLiteral("hasUndo")).toBool();
            row.canRetry = item.value(QStringLiteral("canRetry")).toBool();
        }
        rows.push_back(std::move(row));
    }
    show(std::move(rows));
}

int ChatTranscriptModel::indexOf(const QString& id) const {
    const std::string wanted = id.toStdString();
    // From the end: the row asked for most is the last message's. Ids are unique.
    for (int i = rowCount() - 1; i >= 0; --i)
        if (rowAt(i).id == wanted) return i;
    return -1;
}

}  // namespace tarvik
