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
