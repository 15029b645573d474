#include "foundation/shared_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarvik {
namespace {

struct Item {
    int id = 0;
    std::string text{};
    bool operator==(const Item&) const = default;
};

using Items = SharedRows<Item>;

Items three() { return Items{{1, "one"}, {2, "two"}, {3, "three"}}; }

TEST(SharedRowsTest, AChangeThroughTheListNeverReachesACopyMadeBefore) {
    struct Case {
        const char* name;
        std::function<void(Items&)> change;
        size_t changed;  // the position the change lands on
    };
    const std::vector<Case> cases = {
        {"index", [](Items& items) { items[1].text = "changed"; }, 1},
        {"at", [](Items& items) { items.at(1).text = "changed"; }, 1},
        {"front", [](Items& items) { items.front().text = "changed"; }, 0},
        {"back", [](Items& items) { items.back().text = "changed"; }, 2},
        {"iterator", [](Items& items) { (items.begin() + 1)->text = "changed"; }, 1},
        {"range for", [](Items& items) { for (Item& item : items) if (item.id == 3) item.text = "changed"; }, 2},
        {"sort", [](Items& items) { std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id > b.id; }); }, 0},
    };
    for (const Case& c : cases) {
        Items items = three();
        const Items copy = items;
        c.change(items);
        EXPECT_EQ(copy, three()) << c.name;
        EXPECT_NE(items, copy) << c.name;
        EXPECT_FALSE(items.sharesAt(copy, c.changed)) << c.name;
    }
}

TEST(SharedRowsTest, ACopyChangedLeavesTheOriginalAsItWas) {
    Items items = three();
    Items copy = items;
    copy[0].text = "changed";
    copy.push_back({4, "four"});
    erase_if(copy, [](const Item& item) { return item.id == 2; });
    EXPECT_EQ(items, three());
    EXPECT_EQ(copy, (std::vector<Item>{{1, "changed"}, {3, "three"}, {4, "four"}}));
}

TEST(SharedRowsTest, ReadingAndRemovingKeepTheRestShared) {
    Items items = three();
    const Items copy = items;
    const Items& readOnly = items;
    EXPECT_TRUE(std::any_of(readOnly.begin(), readOnly.end(), [](const Item& item) { return item.id == 3; }));
    EXPECT_EQ(readOnly[2].text, "three");
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(items.sharesAt(copy, i)) << i;

    EXPECT_EQ(erase_if(items, [](const Item& item) { return item.id == 1; }), 1u);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(&readOnly[0], &copy[1]) << "an element no other list changed stays shared";
}

TEST(SharedRowsTest, AnElementNoLongerSharedIsChangedWhereItIs) {
    Items items = three();
    const Item* before = &std::as_const(items)[1];
    {
        const Items copy = items;
    }
    items[1].text = "changed";
    EXPECT_EQ(&std::as_const(items)[1], before);
    EXPECT_EQ(before->text, "changed");
}

TEST(SharedRowsTest, EqualityComparesElementsNotSharing) {
    Items items = three();
    const Items copy = items;
    Items separate(std::vector<Item>{{1, "one"}, {2, "two"}, {3, "three"}});
    EXPECT_EQ(items, copy);
    EXPECT_EQ(items, separate);
    separate[2].text = "other";
    EXPECT_NE(items, separate);
    EXPECT_NE(items, Items{});
}

// A position read through the const list while a copy shares it still names the same place
// once the list makes its own elements' list to change it.
TEST(SharedRowsTest, APositionReadWhileSharedLandsInTheListsOwn) {
    const struct {
        const char* name;
        std::function<void(Items&)> change;
        std::vector<Item> expected;
    } cases[] = {
        {"erase", [](Items& items) { items.erase(std::as_const(items).begin() + 1); }, {{1, "one"}, {3, "three"}}},
        {"erase a range", [](Items& items) { items.erase(std::as_const(items).begin() + 1, std::as_const(items).end()); }, {{1, "one"}}},
        {"insert", [](Items& items) { items.insert(std::as_const(items).begin() + 2, Item{9, "nine"}); },
         {{1, "one"}, {2, "two"}, {9, "nine"}, {3, "three"}}},
        {"insert a range",
         [](Items& items) {
             const std::vector<Item> more{{8, "eight"}, {9, "nine"}};
             items.insert(std::as_const(items).begin() + 1, more.begin(), more.end());
         },
         {{1, "one"}, {8, "eight"}, {9, "nine"}, {2, "two"}, {3, "three"}}},
        {"remove none", [](Items& items) { EXPECT_EQ(erase_if(items, [](const Item& item) { return item.id > 3; }), 0u); }, {{1, "one"}, {2, "two"}, {3, "three"}}},
        {"remove some", [](Items& items) { EXPECT_EQ(erase_if(items, [](const Item& item) { return item.id != 2; }), 2u); }, {{2, "two"}}},
        {"shorten", [](Items& items) { items.resize(1); }, {{1, "one"}}},
        {"lengthen", [](Items& items) { items.resize(4); }, {{1, "one"}, {2, "two"}, {3, "three"}, {}}},
    };
    for (const auto& c : cases) {
        Items items = three();
        const Items copy = items;
        c.change(items);
        EXPECT_EQ(items, c.expected) << c.name;
        EXPECT_EQ(copy, three()) << c.name;
    }
}

// A copy read on another thread while the list it came from changes its elements: run under
// the thread sanitizer, a write to an element the reader still holds shows as a race.
TEST(SharedRowsTest, ACopyReadOnAnotherThreadIsNeverWrittenTo) {
    Items items;
    for (int i = 0; i < 200; ++i) items.push_back({i, "row " + std::to_string(i)});
    for (int round = 0; round < 20; ++round) {
        auto copy = std::make_shared<const Items>(items);
        size_t length = 0;
        std::thread reader([copy, &length] {
            for (const Item& item : *copy) length += item.text.size();
        });
        for (Item& item : items) item.text += "!";
        reader.join();
        size_t expected = 0;
        for (const Item& item : *copy) expected += item.text.size();
        EXPECT_EQ(length, expected);
    }
}

}  // namespace
}  // namespace tarvik
