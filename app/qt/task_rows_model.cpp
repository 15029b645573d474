#include "task_rows_model.hpp"

#include <QVariantList>
#include <QVariantMap>

namespace tarvik {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QVariantList facts(const std::vector<TaskRowFact>& facts) {
    QVariantList list;
    for (const TaskRowFact& fact : facts)
        list << QVariantMap{{QStringLiteral("label"), text(fact.label)}, {QStringLiteral("value"), text(fact.value)}};
    return list;
}

}  // namespace

TaskRowsModel::TaskRowsModel(QObject* parent) : KeyedListModel(parent) {}

QVariant TaskRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    return valueOf(rowAt(index.row()), role);
}

QVariant TaskRowsModel::valueOf(const TaskRowValues& row, int role) {
    switch (role) {
    case RowIdRole: return text(row.id);
    case Qt::DisplayRole:
    case TitleRole: return text(row.title);
    case IsTypedTaskRole: return row.isTypedTask;
    case SummaryRole: return text(row.summary);
    case HasSeenWorkRole: return row.hasSeenWork;
    case HasBackgroundRole: return row.hasBackground;
    case BackgroundRole: return text(row.background);
    case HasDescriptionRole: return row.hasDescription;
    case DescriptionRole: return text(row.description);
    case NotSeenYetRole: return row.notSeenYet;
    case EvidenceFactsRole: return facts(row.evidenceFacts);
    case TrackTitleRole: return text(row.trackTitle);
    case TrackTintRole: return text(row.trackTint);
    case TrackIsWorkstreamRole: return row.trackIsWorkstream;
    case ShowsTrackRole: return row.showsTrack;
    case HasOpenCapabilityRole: return row.hasOpenCapability;
    case OpenTooltipRole: return text(row.openTooltip);
    case IsOpeningRole: return row.isOpening;
    case OpenErrorRole: return text(row.openError);
    case InitiallyExpandedRole: return row.initiallyExpanded;
    case IsOnTodoListRole: return row.isOnTodoList;
    case IsSampleRole: return row.isSample;
    case IsCopiedRole: return row.isCopied;
    case RenameRequestRole: return row.renameRequest;
    case AgeTextRole: return text(row.ageText);
    case AgeTooltipRole: return text(row.ageTooltip);
    case SourceBundleIdentifierRole: return text(row.sourceBundleIdentifier);
    case SourceAppRole: return text(row.sourceApp);
    case DestinationURLRole: return text(row.destinationURL);
    default: return {};
    }
}

QList<int> TaskRowsModel::changedRowRoles(const TaskRowValues& a, const TaskRowValues& b) {
    QList<int> roles;
    const auto note = [&roles](bool differs, std::initializer_list<int> changed) {
        if (differs) roles << QList<int>(changed);
    };
    note(a.id != b.id, {RowIdRole});
    note(a.title != b.title, {TitleRole, Qt::DisplayRole});
    note(a.isTypedTask != b.isTypedTask, {IsTypedTaskRole});
    note(a.summary != b.summary, {SummaryRole});
    note(a.hasSeenWork != b.hasSeenWork, {HasSeenWorkRole});
    note(a.hasBackground != b.hasBackground, {HasBackgroundRole});
    note(a.background != b.background, {BackgroundRole});
    note(a.hasDescription != b.hasDescription, {HasDescriptionRole});
    note(a.description != b.description, {DescriptionRole});
    note(a.notSeenYet != b.notSeenYet, {NotSeenYetRole});
    note(a.evidenceFacts != b.evidenceFacts, {EvidenceFactsRole});
    note(a.trackTitle != b.trackTitle, {TrackTitleRole});
    note(a.trackTint != b.trackTint, {TrackTintRole});
    note(a.trackIsWorkstream != b.trackIsWorkstream, {TrackIsWorkstreamRole});
    note(a.showsTrack != b.showsTrack, {ShowsTrackRole});
    note(a.hasOpenCapability != b.hasOpenCapability, {HasOpenCapabilityRole});
    note(a.openTooltip != b.openTooltip, {OpenTooltipRole});
    note(a.isOpening != b.isOpening, {IsOpeningRole});
    note(a.openError != b.openError, {OpenErrorRole});
    note(a.initiallyExpanded != b.initiallyExpanded, {InitiallyExpandedRole});
    note(a.isOnTodoList != b.isOnTodoList, {IsOnTodoListRole});
    note(a.isSample != b.isSample, {IsSampleRole});
    note(a.isCopied != b.isCopied, {IsCopiedRole});
    note(a.renameRequest != b.renameRequest, {RenameRequestRole});
    note(a.ageText != b.ageText, {AgeTextRole});
    note(a.ageTooltip != b.ageTooltip, {AgeTooltipRole});
    note(a.sourceBundleIdentifier != b.sourceBundleIdentifier, {SourceBundleIdentifierRole});
    note(a.sourceApp != b.sourceApp, {SourceAppRole});
    note(a.destinationURL != b.destinationURL, {DestinationURLRole});
    return roles;
}

QHash<int, QByteArray> TaskRowsModel::roleNames() const { return rowRoleNames(); }

QHash<int, QByteArray> TaskRowsModel::rowRoleNames() {
    return {
        {RowIdRole, "rowId"}, {TitleRole, "title"}, {IsTypedTaskRole, "isTypedTask"}, {SummaryRole, "summary"},
        {HasSeenWorkRole, "hasSeenWork"}, {HasBackgroundRole, "hasBackground"}, {BackgroundRole, "background"},
        {HasDescriptionRole, "hasDescription"}, {DescriptionRole, "descriptionText"}, {NotSeenYetRole, "notSeenYet"},
        {EvidenceFactsRole, "evidenceFacts"}, {TrackTitleRole, "trackTitle"}, {TrackTintRole, "trackTint"},
        {TrackIsWorkstreamRole, "trackIsWorkstream"}, {ShowsTrackRole, "showsTrack"},
        {HasOpenCapabilityRole, "hasOpenCapability"}, {OpenTooltipRole, "openTooltip"}, {IsOpeningRole, "isOpening"},
        {OpenErrorRole, "openError"}, {InitiallyExpandedRole, "initiallyExpanded"}, {IsOnTodoListRole, "isOnTodoList"},
        {IsSampleRole, "isSample"}, {IsCopiedRole, "isCopied"}, {RenameRequestRole, "renameRequest"},
        {AgeTextRole, "ageText"}, {AgeTooltipRole, "ageTooltip"}, {SourceBundleIdentifierRole, "sourceBundleIdentifier"},
        {SourceAppRole, "sourceApp"}, {DestinationURLRole, "destinationURL"},
    };
}

}  // namespace tarvik
