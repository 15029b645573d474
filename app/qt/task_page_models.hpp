#pragma once

// The lists the task window lays out: the lines of a page (section titles, open rows, closed
// rows in their places, settled rows, empty lines) and the sidebar's entries. Both are published
// by keyed differences like the row list, so a change of one row rebinds that line only.

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

#include "keyed_list_model.hpp"
#include "task_row_values.hpp"

namespace tarvik {

struct PageLine {
    std::string lineKey{};
    // "section", "row", "closed", "settled", "recentlyClosed", "completedTrack", "empty", "line".
    std::string kind{};
    // A section's title, a completed track's title, an empty or closing line.
    std::string text{};
    // The row of "row", "settled" and "recentlyClosed" lines, and a closed row's title.
    TaskRowValues row{};
    // Closed rows: "done", "stopped" or "removed"; "thread", "todo" or "closedElsewhere".
    std::string outcome{};
    std::string reversal{};
    std::string closer{};
    bool undoRefused = false;
    // Settled and recently closed rows.
    bool isDone = false;
    std::string closedTime{};
    std::string closedTooltip{};
    std::string detail{};
    // A settled row after another of its list: the divider between them is drawn above it.
    bool dividerAbove = false;
    // The row's context menu, as the row view takes it.
    QVariantList menuItems{};
    // Rows: the page of the track the row is listed under here ("" for none), which "Show" opens
    // even when another track holds the row too.
    std::string trackPage{};

    const std::string& key() const { return lineKey; }
    bool operator==(const PageLine&) const = default;
};

// A line as a page's list holds it: shared by the publishes that show it unchanged, so keeping
// a line neither copies it nor compares it value by value.
struct SharedPageLine {
    std::shared_ptr<const PageLine> line;

    const std::string& key() const { return line->lineKey; }
    bool operator==(const SharedPageLine& other) const { return line == other.line || *line == *other.line; }
};

class PageLinesModel : public KeyedListModel<SharedPageLine, std::string> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("published by the task list")
public:
    enum Role {
        KindRole = Qt::UserRole + 100, TextRole, OutcomeRole, ReversalRole, CloserRole, UndoRefusedRole, IsDoneRole,
        ClosedTimeRole, ClosedTooltipRole, DetailRole, MenuItemsRole, LineKeyRole, DividerAboveRole,
        TrackPageRole,
    };
    explicit PageLinesModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QList<int> changedRoles(const SharedPageLine& before, const SharedPageLine& after) const override;
};

struct SidebarLine {
    std::string lineKey{};
    // "home", "sectionHeader", "areaHeader", "track", "shelf".
    std::string kind{};
    std::string title{};
    // -1 for no badge.
    int count = -1;
    std::string symbol{};
    std::string tint{};
    bool dimmed = false;
    // The page the line selects ("" for headers), in the form the window passes pages in.
    std::string selectionKey{};
    bool isOpen = true;
    // "area:<id>" or "track:<workstream id>" when the name can be edited in place.
    std::string renameKey{};
    std::string fieldLabel{};
    bool hasOwnName = false;

    const std::string& key() const { return lineKey; }
    bool operator==(const SidebarLine&) const = default;
};

class SidebarLinesModel : public KeyedListModel<SidebarLine, std::string> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("published by the task list")
public:
    enum Role {
        LineKeyRole = Qt::UserRole + 1, KindRole, TitleRole, CountRole, SymbolRole, TintRole, DimmedRole, SelectionKeyRole,
        IsOpenRole, RenameKeyRole, FieldLabelRole, HasOwnNameRole,
    };
    explicit SidebarLinesModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace tarvik
