#include "keyed_list_model.hpp"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

struct Row {
    std::string id;
    std::string title;
    const std::string& key() const { return id; }
    bool operator==(const Row&) const = default;
};

class Rows final : public KeyedListModel<Row, std::string> {
public:
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return QString::fromStdString(rowAt(index.row()).title);
    }
};

std::vector<Row> rows(const std::string& keys) {
    std::vector<Row> result;
    for (char key : keys) result.push_back({std::string(1, key), std::string(1, key)});
    return result;
}

struct Publish {
    const char* name;
    std::vector<Row> before;
    std::vector<Row> after;
    int inserted, removed, moved, changed;
};

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "adapters_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = QCoreApplication::instance() ? QCoreApplication::instance() : new QGuiApplication(argc, argv);
    return *instance;
}

TEST(KeyedListModel, PublishesKeyedDifferencesNeverAReset) {
    application();
    auto changedTitle = rows("abc");
    changedTitle[1].title = "B";
    auto mixed = rows("dbxa");
    mixed[1].title = "B";
    const std::vector<Publish> cases = {
        {"one row's title", rows("abc"), changedTitle, 0, 0, 0, 1},
        {"insert in the middle", rows("ac"), rows("abc"), 1, 0, 0, 0},
        {"two separate removals", rows("abcde"), rows("ace"), 0, 2, 0, 0},
        {"a run removed at once", rows("abcde"), rows("ae"), 0, 1, 0, 0},
        {"last row to the top", rows("abc"), rows("cab"), 0, 0, 1, 0},
        {"nothing changes", rows("abc"), rows("abc"), 0, 0, 0, 0},
        {"from empty", {}, rows("ab"), 2, 0, 0, 0},
        {"to empty", rows("ab"), {}, 0, 1, 0, 0},
        {"moves, inserts, removals and a change together", rows("abcd"), mixed, 1, 1, 2, 1},
    };
    for (const Publish& publish : cases) {
        SCOPED_TRACE(publish.name);
        Rows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.publish(publish.before);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.publish(publish.after);
        EXPECT_EQ(model.rows(), publish.after);
        EXPECT_EQ(inserted.count(), publish.inserted);
        EXPECT_EQ(removed.count(), publish.removed);
        EXPECT_EQ(moved.count(), publish.moved);
        EXPECT_EQ(changed.count(), publish.changed);
        EXPECT_EQ(reset.count(), 0);
    }
}

TEST(KeyedListModel, ChangeNamesOnlyTheChangedRow) {
    application();
    Rows model;
    model.publish(rows("abcd"));
    auto next = rows("abcd");
    next[2].title = "C";
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.publish(next);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("C"));
}

TEST(KeyedListModel, AMovedRowKeepsItsIndexIdentity) {
    application();
    Rows model;
    model.publish(rows("abc"));
    const QPersistentModelIndex b(model.index(1));
    model.publish(rows("cab"));
    EXPECT_EQ(b.row(), 2);
    EXPECT_EQ(b.data().toString(), QStringLiteral("b"));
}

TEST(KeyedListModel, RepeatedKeyKeepsItsFirstRow) {
    application();
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.publish({{"a", "first"}, {"b", "b"}, {"a", "second"}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("first"));
}

}  // namespace
}  // namespace tarvik
