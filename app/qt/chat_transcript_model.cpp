#include "chat_transcript_model.hpp"

#include <algorithm>

namespace tarvik {
namespace {

constexpr double bodySize = 13;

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

QString blockKind(MarkdownBlockKind kind) {
    switch (kind) {
        case MarkdownBlockKind::paragraph: return QStringLiteral("paragraph");
        case MarkdownBlockKind::heading: return QStringLiteral("heading");
        case MarkdownBlockKind::codeBlock: return QStringLiteral("code");
        case MarkdownBlockKind::table: return QStringLiteral("table");
        case MarkdownBlockKind::rule: return QStringLiteral("rule");
    }
    return {};
}

QString alignmentName(MarkdownAlignment alignment) {
    switch (alignment) {
        case MarkdownAlignment::centre: return QStringLiteral("center");
        case MarkdownAlignment::trailing: return QStringLiteral("right");
        default: return QStringLiteral("left");
    }
}

}  // namespace

ChatTranscriptModel::ChatTranscriptModel(QObject* parent) : KeyedListModel(parent) {}

QHash<int, QByteArray> ChatTranscriptModel::roleNames() const {
    return {{ItemIdRole, "itemId"},     {KindRole, "kind"},         {DayLabelRole, "dayLabel"},
            {MessageRoleRole, "role"},  {TextRole, "text"},         {TimeRole, "time"},
            {IsFirstInRunRole, "isFirstInRun"}, {IsLastInRunRole, "isLastInRun"}, {ChipsRole, "chips"},
            {HasUndoRole, "hasUndo"},   {CanRetryRole, "canRetry"}, {BlocksRole, "blocks"}};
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
        case BlocksRole: return blocksOf(row);
        default: return {};
    }
}

QList<int> ChatTranscriptModel::changedRoles(const ChatTranscriptRow& before, const ChatTranscriptRow& after) const {
    // A reply's blocks are named only when what they are made of changed: a delegate given
    // new blocks makes the whole reply again, which a new time or chip under it does not need.
    QList<int> roles;
    const auto add = [&roles](bool changed, std::initializer_list<int> named) {
        if (changed) roles.append(named);
    };
    add(before.kind != after.kind, {KindRole, BlocksRole});
    add(before.dayLabel != after.dayLabel, {DayLabelRole});
    add(before.role != after.role, {MessageRoleRole, BlocksRole});
    add(before.text != after.text, {TextRole, BlocksRole});
    add(before.time != after.time, {TimeRole});
    add(before.isFirstInRun != after.isFirstInRun, {IsFirstInRunRole});
    add(before.isLastInRun != after.isLastInRun, {IsLastInRunRole});
    add(before.chips != after.chips, {ChipsRole});
    add(before.hasUndo != after.hasUndo, {HasUndoRole});
    add(before.canRetry != after.canRetry, {CanRetryRole});
    std::sort(roles.begin(), roles.end());
    roles.erase(std::unique(roles.begin(), roles.end()), roles.end());
    return roles;
}

QVariantList ChatTranscriptModel::blocksOf(const ChatTranscriptRow& row) const {
    QVariantList out;
    // Parsed here, when a delegate first asks, so only the rows drawn are parsed.
    const std::shared_ptr<const std::vector<MarkdownBlock>> blocks = builder_.blocks(row);
    if (!blocks) return out;
    const std::string background = codeBackground_.toStdString();
    const auto markup = [&](const MarkdownRuns& runs) { return qt(ReplyMarkdown::richText(runs, bodySize, background)); };
    // Text that draws the same without markup goes as plain text, which lays out far faster.
    const auto plain = [](const MarkdownRuns& runs) {
        const std::optional<std::string> text = ReplyMarkdown::plainText(runs);
        return text ? QVariant(qt(*text)) : QVariant();
    };
    for (const MarkdownBlock& block : *blocks) {
        QVariantMap map{{QStringLiteral("kind"), blockKind(block.kind)},
                        {QStringLiteral("markup"), markup(block.runs)},
                        {QStringLiteral("plain"), plain(block.runs)},
                        {QStringLiteral("level"), block.headingLevel},
                        {QStringLiteral("code"), qt(block.code)},
                        {QStringLiteral("listDepth"), block.listDepth},
                        {QStringLiteral("quoteDepth"), block.quoteDepth},
                        {QStringLiteral("marker"), qt(block.marker)}};
        if (block.kind == MarkdownBlockKind::table) {
            QVariantList header;
            QVariantList headerPlain;
            for (const MarkdownRuns& cell : block.header) {
                header << markup(cell);
                headerPlain << plain(cell);
            }
            QVariantList rows;
            QVariantList rowsPlain;
            for (const auto& cells : block.rows) {
                QVariantList line;
                QVariantList linePlain;
                for (const MarkdownRuns& cell : cells) {
                    line << markup(cell);
                    linePlain << plain(cell);
                }
                rows << QVariant(line);
                rowsPlain << QVariant(linePlain);
            }
            QVariantList alignments;
            for (MarkdownAlignment alignment : block.alignments) alignments << alignmentName(alignment);
            map.insert(QStringLiteral("header"), header);
            map.insert(QStringLiteral("headerPlain"), headerPlain);
            map.insert(QStringLiteral("rows"), rows);
            map.insert(QStringLiteral("rowsPlain"), rowsPlain);
            map.insert(QStringLiteral("alignments"), alignments);
        }
        out << map;
    }
    return out;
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

void ChatTranscriptModel::setCodeBackground(const QString& colour) {
    if (colour == codeBackground_) return;
    codeBackground_ = colour;
    Q_EMIT codeBackgroundChanged();
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {BlocksRole});
}

}  // namespace tarvik
