#include "platform/linux/chrome_favicon_reader.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Bytes = std::vector<uint8_t>;

struct Mapping {
    std::string page;
    int64_t icon;
};
struct Bitmap {
    int64_t icon;
    int64_t width;
    Bytes image;
};

// A profile's "Favicons" database with the two tables the reader reads.
void writeProfile(const std::filesystem::path& folder, const std::vector<Mapping>& mappings, const std::vector<Bitmap>& bitmaps) {
    std::filesystem::create_directories(folder);
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "Favicons").c_str(), &database), SQLITE_OK);
    sqlite3_exec(database,
                 "CREATE TABLE icon_mapping (id INTEGER PRIMARY KEY, page_url TEXT, icon_id INTEGER);"
                 "CREATE TABLE favicon_bitmaps (id INTEGER PRIMARY KEY, icon_id INTEGER, width INTEGER, image_data BLOB);",
                 nullptr, nullptr, nullptr);
    for (const Mapping& mapping : mappings) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "INSERT INTO icon_mapping (page_url, icon_id) VALUES (?, ?)", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, mapping.page.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, mapping.icon);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    for (const Bitmap& bitmap : bitmaps) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "INSERT INTO favicon_bitmaps (icon_id, width, image_data) VALUES (?, ?, ?)", -1, &statement,
                           nullptr);
        sqlite3_bind_int64(statement, 1, bitmap.icon);
        sqlite3_bind_int64(statement, 2, bitmap.width);
        sqlite3_bind_blob(statement, 3, bitmap.image.data(), static_cast<int>(bitmap.image.size()), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
}

TEST(ChromeFaviconReader, OnlyChromeRowsOnWebPagesHaveAHost) {
    struct Case {
        std::optional<std::string> bundle, url, host;
    };
    const Case cases[] = {
        {"com.google.Chrome", "HTTPS://Docs.Example.COM/a", "docs.example.com"},
        {"google-chrome", "http://example.com:8080/x", "example.com"},
        {"chromium", "https://example.com", "example.com"},
        {"org.mozilla.firefox", "https://example.com", std::nullopt},
        {"com.google.chrome", "https://example.com", std::nullopt},
        {"com.google.Chrome", "file:///home/me/a.txt", std::nullopt},
        {"com.google.Chrome", "slack://channel?id=1", std::nullopt},
        {"com.google.Chrome", "https:///nohost", std::nullopt},
        {"com.google.Chrome", std::nullopt, std::nullopt},
        {std::nullopt, "https://example.com", std::nullopt},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(ChromeFaviconReader::faviconHost(item.bundle, item.url), item.host)
            << item.bundle.value_or("-") << " " << item.url.value_or("-");
    }
}

TEST(ChromeFaviconReader, PicksTheMostMappedIconAndItsBestBitmap) {
    struct Case {
        const char* name;
        std::vector<Mapping> mappings;
        std::vector<Bitmap> bitmaps;
        std::string host;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"widths 16, 32, 64 give the 32", {{"https://a.com/", 1}}, {{1, 16, {16}}, {1, 64, {64}}, {1, 32, {32}}}, "a.com", Bytes{32}},
        {"widths 16 and 24 give the 24", {{"https://a.com/", 1}}, {{1, 16, {16}}, {1, 24, {24}}}, "a.com", Bytes{24}},
        {"two of width 32: the first row", {{"https://a.com/", 1}}, {{1, 32, {1}}, {1, 32, {2}}}, "a.com", Bytes{1}},
        {"an empty image is ignored", {{"https://a.com/", 1}}, {{1, 32, {}}}, "a.com", std::nullopt},
        {"equal counts: the smaller id",
         {{"https://a.com/1", 7}, {"https://a.com/2", 3}, {"http://a.com/3", 7}, {"https://a.com/4", 3}},
         {{3, 32, {3}}, {7, 32, {7}}}, "a.com", Bytes{3}},
        {"a longer host is not counted, a port is",
         {{"https://a.com.evil.net/", 1}, {"https://a.com.evil.net/2", 1}, {"https://a.com:8443/", 2}},
         {{1, 32, {1}}, {2, 32, {2}}}, "a.com", Bytes{2}},
        {"underscore and percent are literal",
         {{"https://aXb.com/", 1}, {"https://a_b.com/", 2}}, {{1, 32, {1}}, {2, 32, {2}}}, "a_b.com", Bytes{2}},
        {"no mapping, no favicon", {{"https://b.com/", 1}}, {{1, 32, {1}}}, "a.com", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        testing::TempDataFolder folder;
        writeProfile(folder.path() / "Default", item.mappings, item.bitmaps);
        EXPECT_EQ(ChromeFaviconReader(folder.path()).faviconPNG(item.host), item.expected);
    }
}

TEST(ChromeFaviconReader, ReadsProfilesInOrderAndSkipsTheRest) {
    testing::TempDataFolder folder;
    const std::filesystem::path chrome = folder.path() / "Application Support" / "Grüne Chrome";
    for (const char* profile : {"Profile 2", "Profile 10", "Default", "Profile 1"}) writeProfile(chrome / profile, {}, {});
    std::filesystem::create_directories(chrome / ".hidden");
    std::filesystem::copy_file(chrome / "Default" / "Favicons", chrome / ".hidden" / "Favicons");
    std::filesystem::create_directories(chrome / "No database");
    std::ofstream(chrome / "Local State") << "{}";
    std::vector<std::string> names;
    for (const auto& file : ChromeFaviconReader(chrome).profileFavicons()) names.push_back(file.parent_path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Profile 1", "Profile 10", "Profile 2"}));

    // The first profile without a bitmap gives way to the next one that has it; the path's
    // spaces and letters outside ASCII reach SQLite encoded.
    writeProfile(chrome / "Profile 1", {{"https://a.com/", 5}}, {{5, 32, {}}});
    writeProfile(chrome / "Profile 2", {{"https://a.com/", 9}}, {{9, 48, {48}}});
    EXPECT_EQ(ChromeFaviconReader(chrome).faviconPNG("a.com"), Bytes{48});
    EXPECT_FALSE(ChromeFaviconReader(folder.path() / "missing").faviconPNG("a.com"));
}

// The browser holds its database open, even locked; the read neither waits nor writes.
TEST(ChromeFaviconReader, ReadsALockedDatabaseWithoutWritingIt) {
    testing::TempDataFolder folder;
    writeProfile(folder.path() / "Default", {{"https://a.com/", 1}}, {{1, 32, {7}}});
    const auto database = folder.path() / "Default" / "Favicons";
    const auto before = std::filesystem::last_write_time(database);
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &browser), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(browser, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ChromeFaviconReader(folder.path()).faviconPNG("a.com"), Bytes{7});
    sqlite3_exec(browser, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(browser);
    EXPECT_EQ(std::filesystem::last_write_time(database), before);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Default" / "Favicons-journal"));
}

}  // namespace
}  // namespace tarvik
