#include <gtest/gtest.h>

#include "workstreams/workstream_map.hpp"

namespace tarvik {
namespace {

WorkstreamMap::Workstream named(std::string id, std::string areaID, std::string title,
                                std::optional<std::string> shortName = std::nullopt,
                                std::optional<std::string> userName = std::nullopt) {
    return {.id = std::move(id), .title = std::move(title), .meaning = "m", .shortName = std::move(shortName),
            .userName = std::move(userName), .areaID = std::move(areaID)};
}

WorkstreamMap sampleMap() {
    return {.areas = {{"a1", "Shop"}, {"a2", "Garden"}},
            .workstreams = {named("e1", "a1", "Shop checkout", "Checkout"), named("e2", "a1", "Shop stock"),
                            named("e3", "a1", "Shop returns", std::nullopt, "Refunds"),
                            named("e4", "a2", "Garden beds")},
            .nextWorkstreamNumber = 5,
            .nextAreaNumber = 3};
}

TEST(WorkstreamMapNames, NameRulesForAreasAndWorkstreams) {
    const WorkstreamMap map = sampleMap();
    const std::string eighty(80, 'x');
    struct Case {
        std::string name;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"  Corner shop\n", "Corner shop"},
        {eighty, eighty},
        {eighty + "x", std::nullopt},
        {" \n\t ", std::nullopt},
        {"HOME", std::nullopt},
        {"to-do list", std::nullopt},
        {"Kept for later", std::nullopt},
        {" recents ", std::nullopt},
        {"Home office", "Home office"},
    };
    for (const Case& example : cases) {
        const auto area = map.renamingArea("a2", example.name);
        const auto workstream = map.renamingWorkstream("e4", example.name, {});
        ASSERT_EQ(area.has_value(), example.stored.has_value()) << example.name;
        ASSERT_EQ(workstream.has_value(), example.stored.has_value()) << example.name;
        if (!example.stored) continue;
        EXPECT_EQ(area->areas[1].name, *example.stored);
        EXPECT_EQ(workstream->workstreams[3].userName, *example.stored);
        EXPECT_EQ(workstream->workstreams[3].title, "Garden beds");
    }
    for (const std::string& reserved : WorkstreamMap::reservedNames()) {
        EXPECT_TRUE(WorkstreamMap::isReserved(reserved));
        EXPECT_FALSE(map.renamingArea("a1", reserved));
    }
    EXPECT_EQ(WorkstreamMap::reservedNames().size(), 11u);
    EXPECT_FALSE(map.renamingArea("a9", "Fine"));
    EXPECT_FALSE(map.renamingWorkstream("e9", "Fine", {}));
}

TEST(WorkstreamMapNames, AreaNamesMayNotClash) {
    const WorkstreamMap map = sampleMap();
    EXPECT_FALSE(map.renamingArea("a1", "GARDEN"));
    const auto own = map.renamingArea("a2", "GARDEN");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->areas[1].name, "GARDEN");
}

TEST(WorkstreamMapNames, WorkstreamNamesClashOnlyWithShownNeighbours) {
    const WorkstreamMap map = sampleMap();
    const std::set<std::string> shown{"e1", "e2", "e3", "e4"};
    // The sidebar name of a shown neighbour: the person's name, else the short name, else the title.
    EXPECT_FALSE(map.renamingWorkstream("e2", "refunds", shown));
    EXPECT_FALSE(map.renamingWorkstream("e2", "CHECKOUT", shown));
    EXPECT_FALSE(map.renamingWorkstream("e3", "shop stock", shown));
    EXPECT_TRUE(map.renamingWorkstream("e3", "Shop returns", shown));  // its own title
    EXPECT_TRUE(map.renamingWorkstream("e2", "Shop checkout", shown));  // e1 is shown as "Checkout"
    EXPECT_TRUE(map.renamingWorkstream("e2", "Checkout", {"e2", "e3"}));
    EXPECT_TRUE(map.renamingWorkstream("e4", "Checkout", shown));  // another area
}

TEST(WorkstreamMapNames, ClearingAndSidebarName) {
    const WorkstreamMap map = sampleMap();
    EXPECT_EQ(WorkstreamMap::sidebarName(map.workstreams[0]), "Checkout");
    EXPECT_EQ(WorkstreamMap::sidebarName(map.workstreams[1]), "Shop stock");
    EXPECT_EQ(WorkstreamMap::sidebarName(map.workstreams[2]), "Refunds");
    const auto cleared = map.clearingWorkstreamName("e3");
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->workstreams[2].userName);
    EXPECT_EQ(map.clearingWorkstreamName("e2"), map);
    EXPECT_FALSE(map.clearingWorkstreamName("e9"));
}

TEST(WorkstreamMapNames, BrainMapsKeepThePersonsNames) {
    WorkstreamMap stored = sampleMap();
    stored.areas[1].name = "My garden";          // the person renamed a2
    stored.workstreams[3].userName = "Flowers";  // and e4
    // The brain's map still calls a2 "Garden", drops e3's person's name, adds a3 "MY GARDEN"
    // (folded into a2) and a4 "Travel".
    const WorkstreamMap brain{
        .areas = {{"a1", "Shop"}, {"a2", "Garden"}, {"a3", "MY GARDEN"}, {"a4", "Travel"}},
        .workstreams = {named("e1", "a1", "Shop checkout"), named("e3", "a1", "Shop returns", std::nullopt, "Old"),
                        named("e4", "a2", "Garden beds"), named("e5", "a3", "Garden pond", std::nullopt, "New"),
                        named("e6", "a4", "Trip")},
        .nextWorkstreamNumber = 7,
        .nextAreaNumber = 5};
    const WorkstreamMap kept = brain.keepingRenames(stored);
    EXPECT_EQ(kept.areas, (std::vector<WorkstreamMap::Area>{{"a1", "Shop"}, {"a2", "My garden"}, {"a4", "Travel"}}));
    EXPECT_EQ(kept.workstreams[1].userName, "Refunds");
    EXPECT_EQ(kept.workstreams[2].userName, "Flowers");
    EXPECT_EQ(kept.workstreams[3].areaID, "a2");
    EXPECT_EQ(kept.workstreams[3].userName, "New");  // new to the map: keeps what it has
    EXPECT_FALSE(kept.workstreams[0].shortName);     // short names are not carried over
    EXPECT_EQ(kept.nextAreaNumber, 5);
    EXPECT_EQ(kept.nextWorkstreamNumber, 7);

    // A stored workstream without a person's name takes none from the brain's copy.
    WorkstreamMap withName = stored;
    withName.workstreams[1].userName = "Brain's";
    EXPECT_FALSE(withName.keepingRenames(stored).workstreams[1].userName);

    // Of two new areas differing only in case, the first folds into the later one.
    const WorkstreamMap twoNew{.areas = {{"a5", "Trips"}, {"a6", "TRIPS"}},
                               .workstreams = {named("e7", "a5", "x"), named("e8", "a6", "y")}};
    const WorkstreamMap folded = twoNew.keepingRenames(stored);
    EXPECT_EQ(folded.areas, (std::vector<WorkstreamMap::Area>{{"a6", "TRIPS"}}));
    EXPECT_EQ(folded.workstreams[0].areaID, "a6");
}

}  // namespace
}  // namespace tarvik
