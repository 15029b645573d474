#include "keyed_list_model.hpp"
#include "support/gui_application.hpp"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tarvik {
namespace {

struct Row {
    std::string id;
    std::string title;
    std::string note{};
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

QGuiApplication& application() { return testing::guiApplication(); }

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

// Rows whose title is their display role and whose note their tool tip.
class RolesRows final : public KeyedListModel<Row, std::string> {
public:
    QVariant data(const QModelIndex&, int) const override { return {}; }

protected:
    QList<int> changedRoles(const Row& before, const Row& after) const override {
        QList<int> roles;
        if (before.title != after.title) roles << Qt::DisplayRole;
        if (before.note != after.note) roles << Qt::ToolTipRole;
        return roles;
    }
};

TEST(KeyedListModel, ChangesNameTheirRolesAndARunEndsWhereTheRolesDiffer) {
    application();
    RolesRows model;
    model.publish(rows("abcde"));
    auto next = rows("abcde");
    next[0].title = "A";
    next[1].title = "B";
    next[3].note = "d";
    next[4].title = "E";
    next[4].note = "e";
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.publish(next);
    const std::vector<std::tuple<int, int, QList<int>>> expected = {
        {0, 1, {Qt::DisplayRole}}, {3, 3, {Qt::ToolTipRole}}, {4, 4, {Qt::DisplayRole, Qt::ToolTipRole}}};
    ASSERT_EQ(changed.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < changed.count(); ++i) {
        EXPECT_EQ(changed.at(i).at(0).toModelIndex().row(), std::get<0>(expected[i]));
        EXPECT_EQ(changed.at(i).at(1).toModelIndex().row(), std::get<1>(expected[i]));
        EXPECT_EQ(changed.at(i).at(2).value<QList<int>>(), std::get<2>(expected[i]));
    }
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

// A signal's rows and indexes' rows, whatever model sent it.
std::vector<int> positions(const QList<QVariant>& arguments) {
    std::vector<int> out;
    for (const QVariant& argument : arguments) {
        if (argument.metaType() == QMetaType::fromType<QModelIndex>()) out.push_back(argument.toModelIndex().row());
        else if (argument.metaType() == QMetaType::fromType<int>()) out.push_back(argument.toInt());
    }
    return out;
}

// Publishing from an index, or between kept ends, must do what publishing the kept rows and the
// new ones together does, signal for signal, including a new key that the kept rows already hold.
TEST(KeyedListModel, PublishingFromAnIndexEqualsPublishingTheWhole) {
    application();
    struct Case {
        const char* name;
        std::vector<Row> before;
        size_t from;
        std::vector<Row> tail;
        // With it, `tail` goes between the first `from` rows and the last `back` (publishBetween).
        std::optional<size_t> back{};
    };
    auto retitled = rows("cd");
    retitled[0].title = "C";
    const std::vector<Case> cases = {
        {"an append", rows("abc"), 3, rows("d")},
        {"the last row again and two new", rows("abc"), 2, rows("cde")},
        {"the last row changed", rows("abcd"), 2, retitled},
        {"the tail shortened and reordered", rows("abcde"), 2, rows("ec")},
        {"a tail key held before the index", rows("abc"), 2, rows("ad")},
        {"a key repeated in the tail", rows("ab"), 2, rows("cdc")},
        {"from the start", rows("abc"), 0, rows("cb")},
        {"from past the end", rows("ab"), 5, rows("c")},
        {"nothing", rows("ab"), 2, {}},
        {"between: one put in the middle", rows("abcd"), 2, rows("x"), 2},
        {"between: one taken from the middle", rows("abcde"), 2, {}, 2},
        {"between: one put on top", rows("abc"), 0, rows("x"), 3},
        {"between: one taken off the end", rows("abc"), 2, {}, 0},
        {"between: the middle changed and reordered", rows("abcde"), 1, [] {
             auto changed = rows("dxb");
             changed[2].title = "B";
             return changed;
         }(), 1},
        {"between: a key the front holds", rows("abcd"), 2, rows("a"), 1},
        {"between: a key the back holds", rows("abcd"), 1, rows("d"), 1},
        {"between: a key repeated in the middle", rows("ab"), 1, rows("xx"), 1},
        {"between: ends past the rows", rows("ab"), 2, rows("x"), 4},
        {"between: everything replaced", rows("abc"), 0, rows("xyz"), 0},
        {"between: everything reversed", rows("abcd"), 0, rows("dcba"), 0},
        {"between: nothing between ends that hold every row", rows("ab"), 1, {}, 1},
        {"between: the middle emptied of several rows", rows("abcdef"), 1, {}, 1},
        {"between: a new key before a moved one", rows("abcde"), 1, rows("xdc"), 1},
        {"between: a middle key repeated around another", rows("abcd"), 1, rows("cbc"), 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const size_t front = std::min(test.from, test.before.size());
        std::vector<Row> whole(test.before.begin(), test.before.begin() + static_cast<long>(front));
        whole.insert(whole.end(), test.tail.begin(), test.tail.end());
        if (test.back) {
            const size_t back = std::min(*test.back, test.before.size() - front);
            whole.insert(whole.end(), test.before.end() - static_cast<long>(back), test.before.end());
        }
        Rows published;
        Rows fromIndex;
        QAbstractItemModelTester tester(&fromIndex, QAbstractItemModelTester::FailureReportingMode::Fatal);
        published.publish(test.before);
        fromIndex.publish(test.before);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (Rows* model : {&published, &fromIndex}) {
            spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsInserted));
            spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));
            spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsMoved));
            spies.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::dataChanged));
        }
        published.publish(whole);
        if (test.back) fromIndex.publishBetween(test.from, *test.back, test.tail);
        else fromIndex.publishFrom(test.from, test.tail);
        EXPECT_EQ(fromIndex.rows(), published.rows());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(spies[i + 4]->count(), spies[i]->count()) << "signal " << i;
            for (qsizetype at = 0; at < std::min(spies[i]->count(), spies[i + 4]->count()); ++at)
                EXPECT_EQ(positions(spies[i + 4]->at(at)), positions(spies[i]->at(at))) << "signal " << i;
        }
        // What a later publish sees (the held keys) is the same too.
        published.publish(rows("zba"));
        fromIndex.publish(rows("zba"));
        EXPECT_EQ(fromIndex.rows(), published.rows());
    }
}

TEST(KeyedListModel, ReplacingARowSignalsOnlyAChange) {
    application();
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.publish(rows("abc"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.replaceRow(1, {"b", "b"});
    EXPECT_EQ(changed.count(), 0);
    model.replaceRow(1, {"b", "B"});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("B"));
}

TEST(KeyedListModel, RepeatedKeyKeepsItsFirstRow) {
    application();
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.publish({{"a", "first"}, {"b", "b"}, {"a", "second"}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("first"));
}

// A row shared by the publishes that show it, told equal by its identity before its values, and
// a count of the value comparisons.
struct SharedRow {
    std::shared_ptr<const Row> row;
    static inline int valueComparisons = 0;
    const std::string& key() const { return row->id; }
    bool operator==(const SharedRow& other) const {
        if (row == other.row) return true;
        ++valueComparisons;
        return *row == *other.row;
    }
};

class SharedRows final : public KeyedListModel<SharedRow, std::string> {
public:
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

// A row made anew with the same values is no change, and the model holds the new one from then
// on: a list that keeps publishing that row is not compared value by value at every publish.
TEST(KeyedListModel, HoldsTheRowPublishedLastEvenWhenItIsEqual) {
    application();
    SharedRows model;
    const auto shared = [](const std::string& keys) {
        std::vector<SharedRow> out;
        for (const Row& row : rows(keys)) out.push_back({std::make_shared<const Row>(row)});
        return out;
    };
    model.publish(shared("abc"));
    const std::vector<SharedRow> remade = shared("abc");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.publish(remade);
    EXPECT_EQ(changed.count(), 0);
    SharedRow::valueComparisons = 0;
    model.publish(remade);
    EXPECT_EQ(SharedRow::valueComparisons, 0);
    EXPECT_TRUE(model.rows()[1].row == remade[1].row);
}

}  // namespace
}  // namespace tarvik
