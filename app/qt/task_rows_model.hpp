#pragma once

// The open rows of a task list for a ListView: one role per value of TaskRowValues, updated by
// keyed differences, so a publish that changes one row touches that row's delegate only.

#include <QtQml/qqmlregistration.h>

#include "keyed_list_model.hpp"
#include "task_row_values.hpp"

namespace tarvik {

class TaskRowsModel : public KeyedListModel<TaskRowValues, std::string> {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1, TitleRole, IsTypedTaskRole, SummaryRole, HasSeenWorkRole, HasBackgroundRole,
        BackgroundRole, HasDescriptionRole, DescriptionRole, NotSeenYetRole, EvidenceFactsRole, TrackTitleRole,
        TrackTintRole, TrackIsWorkstreamRole, ShowsTrackRole, HasOpenCapabilityRole, OpenTooltipRole, IsOpeningRole,
        OpenErrorRole, InitiallyExpandedRole, IsOnTodoListRole, IsSampleRole, IsCopiedRole, RenameRequestRole, AgeTextRole,
        AgeTooltipRole, SourceBundleIdentifierRole, SourceAppRole, DestinationURLRole,
    };

    explicit TaskRowsModel(QObject* parent = nullptr);
    // The roles of one row's values, shared with the lists that hold rows among other lines.
    static QVariant valueOf(const TaskRowValues& row, int role);
    // The roles whose values differ between two rows' values.
    static QList<int> changedRowRoles(const TaskRowValues& before, const TaskRowValues& after);
    static QHash<int, QByteArray> rowRoleNames();
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace tarvik
