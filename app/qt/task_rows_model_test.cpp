#include "task_rows_model.hpp"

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

}  // namespace
}  // namespace tarvik
