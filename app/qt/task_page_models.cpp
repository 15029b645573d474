#include "task_page_models.hpp"

#include "task_rows_model.hpp"

namespace tarvik {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

PageLinesModel::PageLinesModel(QObject* parent) : KeyedListModel(parent) {}

QVariant PageLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PageLine& line = *rowAt(index.row()).line;
    switch (role) {
    case KindRole: return text(line.kind);
    case TextRole: return text(line.text);
    case OutcomeRole: return text(line.outcome);
    case ReversalRole: return text(line.reversal);
    case CloserRole: return text(line.closer);
    case UndoRefusedRole: return line.undoRefused;
    case IsDoneRole: return line.isDone;
    case ClosedTimeRole: return text(line.closedTime);
    case ClosedTooltipRole: return text(line.closedTooltip);
    case DetailRole: return text(line.detail);
    case MenuItemsRole: return line.menuItems;
    case LineKeyRole: return text(line.lineKey);
    case DividerAboveRole: return line.dividerAbove;
    case TrackPageRole: return text(line.trackPage);
    default: return TaskRowsModel::valueOf(line.row, role);
    }
}

QHash<int, QByteArray> PageLinesModel::roleNames() const {
    QHash<int, QByteArray> names = TaskRowsModel::rowRoleNames();
    names.insert({
        {KindRole, "kind"}, {TextRole, "lineText"}, {OutcomeRole, "outcome"}, {ReversalRole, "reversal"}, {CloserRole, "closer"},
        {UndoRefusedRole, "undoRefused"}, {IsDoneRole, "isDone"}, {ClosedTimeRole, "closedTime"},
        {ClosedTooltipRole, "closedTooltip"}, {DetailRole, "detail"},
        {MenuItemsRole, "menuItems"}, {LineKeyRole, "lineKey"}, {DividerAboveRole, "dividerAbove"},
        {TrackPageRole, "trackPage"},
    });
    return names;
}

QList<int> PageLinesModel::changedRoles(const SharedPageLine& before, const SharedPageLine& after) const {
    const PageLine& a = *before.line;
    const PageLine& b = *after.line;
    // A line drawn by another kind reads other roles altogether.
    if (a.kind != b.kind) return {};
    QList<int> roles = TaskRowsModel::changedRowRoles(a.row, b.row);
    const auto note = [&roles](bool differs, int role) {
        if (differs) roles << role;
    };
    note(a.text != b.text, TextRole);
    note(a.outcome != b.outcome, OutcomeRole);
    note(a.reversal != b.reversal, ReversalRole);
    note(a.closer != b.closer, CloserRole);
    note(a.undoRefused != b.undoRefused, UndoRefusedRole);
    note(a.isDone != b.isDone, IsDoneRole);
    note(a.closedTime != b.closedTime, ClosedTimeRole);
    note(a.closedTooltip != b.closedTooltip, ClosedTooltipRole);
    note(a.detail != b.detail, DetailRole);
    note(a.menuItems != b.menuItems, MenuItemsRole);
    note(a.lineKey != b.lineKey, LineKeyRole);
    note(a.dividerAbove != b.dividerAbove, DividerAboveRole);
    note(a.trackPage != b.trackPage, TrackPageRole);
    return roles;
}

SidebarLinesModel::SidebarLinesModel(QObject* parent) : KeyedListModel(parent) {}

QVariant SidebarLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SidebarLine& line = rowAt(index.row());
    switch (role) {
    case LineKeyRole: return text(line.lineKey);
    case KindRole: return text(line.kind);
    case Qt::DisplayRole:
    case TitleRole: return text(line.title);
    case CountRole: return line.count;
    case SymbolRole: return text(line.symbol);
    case TintRole: return text(line.tint);
    case DimmedRole: return line.dimmed;
    case SelectionKeyRole: return text(line.selectionKey);
    case IsOpenRole: return line.isOpen;
    case RenameKeyRole: return text(line.renameKey);
    case FieldLabelRole: return text(line.fieldLabel);
    case HasOwnNameRole: return line.hasOwnName;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarLinesModel::roleNames() const {
    return {
        {LineKeyRole, "lineKey"}, {KindRole, "kind"}, {TitleRole, "title"}, {CountRole, "count"}, {SymbolRole, "symbol"},
        {TintRole, "tint"}, {DimmedRole, "dimmed"}, {SelectionKeyRole, "selectionKey"}, {IsOpenRole, "isOpen"},
        {RenameKeyRole, "renameKey"}, {FieldLabelRole, "fieldLabel"}, {HasOwnNameRole, "hasOwnName"},
    };
}

}  // namespace tarvik
