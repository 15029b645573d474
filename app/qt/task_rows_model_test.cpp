#include "task_rows_model.hpp"

#include "task_page_models.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TaskRowValues row(const std::string& id, const std::string& title) {
    TaskRowValues values;
    values.id = id;
    values.title = title;
    values.evidenceFacts = {{"Seen in", "Firefox"}};
    return values;
}

TEST(TaskRowsModel, ServesEveryRoleAndChangesOneRowInPlace) {
    TaskRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.publish({row("a", "First"), row("b", "Second")});
    const auto roles = model.roleNames();
    const QModelIndex second = model.index(1);
    EXPECT_EQ(model.data(second, roles.key("title")).toString(), QStringLiteral("Second"));
    EXPECT_EQ(model.data(second, roles.key("rowId")).toString(), QStringLiteral("b"));
    const QVariantList facts = model.data(second, roles.key("evidenceFacts")).toList();
    ASSERT_EQ(facts.size(), 1);
    EXPECT_EQ(facts.at(0).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("Firefox"));
    for (int role : roles.keys()) EXPECT_TRUE(model.data(second, role).isValid()) << roles.value(role).constData();

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.publish({row("a", "First"), row("b", "Renamed")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.data(second, roles.key("title")).toString(), QStringLiteral("Renamed"));
}

// Two rows differing in every value: each role whose value differs is among the changed roles,
// for a row alone and for a page's line carrying it.
TEST(TaskRowsModel, AChangeNamesEveryRoleWhoseValueDiffers) {
    TaskRowValues a = row("a", "First");
    TaskRowValues b{.id = "b", .title = "Second", .isTypedTask = true, .summary = "s", .hasSeenWork = true, .hasBackground = true,
                    .background = "b", .hasDescription = true, .description = "d", .notSeenYet = true, .evidenceFacts = {},
                    .trackTitle = "t", .trackTint = "blue", .trackIsWorkstream = true, .showsTrack = true, .hasOpenCapability = true,
                    .openTooltip = "o", .isOpening = true, .openError = "e", .initiallyExpanded = true, .isOnTodoList = true,
                    .isSample = true, .isCopied = true, .renameRequest = 3, .ageText = "1d", .ageTooltip = "then",
                    .sourceBundleIdentifier = "org.example", .sourceApp = "Example", .destinationURL = "https://example.com"};
    const QHash<int, QByteArray> names = TaskRowsModel::rowRoleNames();
    const QList<int> rowRoles = TaskRowsModel::changedRowRoles(a, b);
    for (int role : names.keys()) {
        if (TaskRowsModel::valueOf(a, role) != TaskRowsModel::valueOf(b, role)) {
            EXPECT_TRUE(rowRoles.contains(role)) << names.value(role).constData();
        }
    }
    EXPECT_TRUE(TaskRowsModel::changedRowRoles(a, a).isEmpty());

    // A page's lines: the same for the values around the row.
    struct Lines final : PageLinesModel {
        using PageLinesModel::changedRoles;
    };
    Lines lines;
    PageLine before{.lineKey = "k", .kind = "row", .row = a};
    PageLine after{.lineKey = "k", .kind = "row", .text = "x", .row = b, .outcome = "done", .reversal = "todo", .closer = "Tarvik",
                   .undoRefused = true, .isDone = true, .closedTime = "9:41", .closedTooltip = "Then", .detail = "More",
                   .menuItems = {QStringLiteral("item")}};
    const SharedPageLine first{std::make_shared<const PageLine>(before)};
    const SharedPageLine second{std::make_shared<const PageLine>(after)};
    const QList<int> lineRoles = lines.changedRoles(first, second);
    const QHash<int, QByteArray> lineNames = lines.roleNames();
    lines.publish({first});
    const QVariantMap firstValues = [&] {
        QVariantMap values;
        for (int role : lineNames.keys()) values.insert(QString::number(role), lines.data(lines.index(0), role));
        return values;
    }();
    lines.publish({second});
    for (int role : lineNames.keys()) {
        if (firstValues.value(QString::number(role)) != lines.data(lines.index(0), role)) {
            EXPECT_TRUE(lineRoles.contains(role)) << lineNames.value(role).constData();
        }
    }
    // A rename names the title alone.
    PageLine renamed = before;
    renamed.row.title = "First, renamed";
    EXPECT_EQ(lines.changedRoles(first, {std::make_shared<const PageLine>(renamed)}),
              (QList<int>{TaskRowsModel::TitleRole, Qt::DisplayRole}));
}

}  // namespace
}  // namespace tarvik
