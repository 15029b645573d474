#include "foundation/hashed_index_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

// Entries kept by the caller, found through the set whatever their hashes share: each case's
// hash keeps that many low bits of the entry's number, so entries collide and probe past each
// other, and enough are added for the set to grow several times, or room is made beforehand for
// all of them, or made for more once some are in.
TEST(HashedIndexSet, FindsEachEntryOnceWhateverTheHashesShare) {
    struct Room {
        size_t after = 0;
        size_t count = 0;
    };
    for (const size_t bits : {0u, 3u, 32u}) {
        for (const Room room : {Room{0, 0}, Room{0, 300}, Room{100, 250}}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, room for " << room.count << " after " << room.after);
            const auto hashOf = [&](size_t number) {
                return bits == 32 ? number * 0x9E3779B97F4A7C15ULL : number & ((size_t{1} << bits) - 1);
            };
            std::vector<size_t> entries;
            HashedIndexSet set;
            for (size_t number = 0; number < 300; ++number) {
                if (number == room.after && room.count > 0) set.reserve(room.count);
                const auto isNumber = [&](size_t index) { return entries[index] == number; };
                const auto [index, added] = set.insert(hashOf(number), entries.size(), isNumber);
                ASSERT_TRUE(added);
                ASSERT_EQ(index, entries.size());
                entries.push_back(number);
            }
            EXPECT_EQ(set.size(), 300u);
            for (size_t number = 0; number < 300; ++number) {
                const auto isNumber = [&](size_t index) { return entries[index] == number; };
                EXPECT_EQ(set.find(hashOf(number), isNumber), number);
                EXPECT_EQ(set.insert(hashOf(number), 999, isNumber), (std::pair<size_t, bool>{number, false}));
            }
            EXPECT_EQ(set.find(hashOf(300), [&](size_t index) { return entries[index] == 300; }), std::nullopt);
            EXPECT_EQ(set.size(), 300u);
        }
    }
    EXPECT_EQ(HashedIndexSet().find(0, [](size_t) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace tarvik
