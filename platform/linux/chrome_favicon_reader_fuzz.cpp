// A browser's favicon database from fuzz input, read as the favicon reader reads Chrome's and
// Chromium's: the first line is the page the capture saw (its host is the one looked up), then
// rows of the two tables the reader reads, which a damaged or foreign database may fill with
// anything of any type:
//   m <icon id> <page URL>                         an icon_mapping row
//   b <icon id> <width> <length>\n<length bytes>   a favicon_bitmaps row and its image bytes
// A value "null" is NULL, a whole number an integer, anything else text. The reader finds an
// image or none; nothing crashes.
#include <sqlite3.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/chrome_favicon_reader.hpp"
#include "support/fuzz_scratch_folder.hpp"

namespace {

const std::filesystem::path& browserFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = tarvik::testing::fuzzScratchFolder("favicons") / "chromium";
        std::filesystem::create_directories(made / "Default");
        return made;
    }();
    return folder;
}

std::string_view nextLine(std::string_view& input) {
    const size_t feed = input.find('\n');
    const std::string_view line = input.substr(0, feed);
    input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    return line;
}

std::string_view nextWord(std::string_view& line) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return word;
}

void bindValue(sqlite3_stmt* statement, int index, std::string_view value) {
    int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value == "null") sqlite3_bind_null(statement, index);
    else if (!value.empty() && error == std::errc() && end == value.data() + value.size()) sqlite3_bind_int64(statement, index, number);
    else sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void insert(sqlite3* database, const char* sql, std::initializer_list<std::string_view> values,
            std::optional<std::string_view> blob = std::nullopt) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) return;
    int index = 0;
    for (const std::string_view value : values) bindValue(statement, ++index, value);
    if (blob) sqlite3_bind_blob(statement, ++index, blob->data(), static_cast<int>(blob->size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string page(nextLine(input));
    const std::string host = ChromeFaviconReader::faviconHost("chromium", page).value_or("example.com");

    const std::filesystem::path file = browserFolder() / "Default" / "Favicons";
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    sqlite3* database = nullptr;
    if (sqlite3_open(file.c_str(), &database) != SQLITE_OK) {
        sqlite3_close(database);
        return 0;
    }
    // Chrome's own columns, without its constraints: a damaged file need not keep them.
    sqlite3_exec(database,
                 "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
                 "CREATE TABLE icon_mapping (id INTEGER PRIMARY KEY, page_url LONGVARCHAR, icon_id INTEGER);"
                 "CREATE TABLE favicon_bitmaps (id INTEGER PRIMARY KEY, icon_id INTEGER, last_updated INTEGER DEFAULT 0, "
                 "image_data BLOB, width INTEGER DEFAULT 0, height INTEGER DEFAULT 0, last_requested INTEGER DEFAULT 0);",
                 nullptr, nullptr, nullptr);
    while (!input.empty()) {
        std::string_view line = nextLine(input);
        const std::string_view kind = nextWord(line);
        if (kind == "m") {
            const std::string_view icon = nextWord(line);
            insert(database, "INSERT INTO icon_mapping (icon_id, page_url) VALUES (?, ?)", {icon, line});
        } else if (kind == "b") {
            const std::string_view icon = nextWord(line);
            const std::string_view width = nextWord(line);
            size_t length = 0;
            std::from_chars(line.data(), line.data() + line.size(), length);
            const std::string_view image = input.substr(0, length);
            input.remove_prefix(image.size());
            insert(database, "INSERT INTO favicon_bitmaps (icon_id, width, image_data) VALUES (?, ?, ?)", {icon, width}, image);
        }
    }
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);

    (void)ChromeFaviconReader(browserFolder()).faviconPNG(host);
    return 0;
}
