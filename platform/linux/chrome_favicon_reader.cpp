#include "platform/linux/chrome_favicon_reader.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>

#include "sources/url_components.hpp"

namespace tarvik {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The macOS identifier and the Linux desktop-entry ids of Chrome and Chromium.
bool isChromeOrChromium(std::string_view identifier) {
    static constexpr std::string_view browsers[] = {"com.google.Chrome", "google-chrome", "google-chrome-stable",
                                                   "chromium", "chromium-browser", "org.chromium.Chromium"};
    return std::find(std::begin(browsers), std::end(browsers), identifier) != std::end(browsers);
}

std::string escapedForLike(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A file URI whose path keeps only unreserved characters and "/" as they are.
std::string fileURI(const std::filesystem::path& path) {
    static constexpr std::string_view kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path.string()) {
        if (kept.find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

std::optional<int64_t> mostMappedIconID(std::string_view host, sqlite3* database) {
    Statement statement;
    if (sqlite3_prepare_v2(database,
                           "SELECT page_url, icon_id FROM icon_mapping\n"
                           "WHERE page_url LIKE ? ESCAPE '\\' OR page_url LIKE ? ESCAPE '\\'",
                           -1, &statement.handle, nullptr) != SQLITE_OK)
        return std::nullopt;
    const std::string escaped = escapedForLike(host);
    const std::string http = "http://" + escaped + "%";
    const std::string https = "https://" + escaped + "%";
    if (sqlite3_bind_text(statement.handle, 1, http.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(statement.handle, 2, https.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return std::nullopt;
    const std::string wanted = lowercased(std::string(host));
    std::map<int64_t, int64_t> counts;
    while (sqlite3_step(statement.handle) == SQLITE_ROW) {
        const auto* page = reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, 0));
        if (page == nullptr) continue;
        const auto components = URLComponents::parse(page);
        if (!components || !components->host || lowercased(*components->host) != wanted) continue;
        ++counts[sqlite3_column_int64(statement.handle, 1)];
    }
    if (counts.empty()) return std::nullopt;
    // The map is ordered by id, so the first of equal counts is the smallest id.
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

std::optional<std::vector<uint8_t>> bestBitmap(int64_t iconID, sqlite3* database) {
    Statement statement;
    if (sqlite3_prepare_v2(database, "SELECT width, image_data FROM favicon_bitmaps WHERE icon_id = ?", -1, &statement.handle,
                           nullptr) != SQLITE_OK)
        return std::nullopt;
    if (sqlite3_bind_int64(statement.handle, 1, iconID) != SQLITE_OK) return std::nullopt;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> kept;
    while (sqlite3_step(statement.handle) == SQLITE_ROW) {
        const int length = sqlite3_column_bytes(statement.handle, 1);
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement.handle, 1));
        if (length < 1 || bytes == nullptr) continue;
        kept.emplace_back(sqlite3_column_int64(statement.handle, 0), std::vector<uint8_t>(bytes, bytes + length));
    }
    const std::pair<int64_t, std::vector<uint8_t>>* best = nullptr;
    for (const auto& pair : kept)
        if (pair.first >= 32 && (best == nullptr || pair.first < best->first)) best = &pair;
    if (best == nullptr)
        for (const auto& pair : kept)
            if (best == nullptr || pair.first > best->first) best = &pair;
    if (best == nullptr) return std::nullopt;
    return best->second;
}

}  // namespace

std::optional<std::string> ChromeFaviconReader::faviconHost(const std::optional<std::string>& bundleIdentifier,
                                                            const std::optional<std::string>& destinationURL) {
    if (!bundleIdentifier || !isChromeOrChromium(*bundleIdentifier) || !destinationURL) return std::nullopt;
    const auto components = URLComponents::parse(*destinationURL);
    if (!components || !components->scheme) return std::nullopt;
    const std::string scheme = lowercased(*components->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!components->host || components->host->empty()) return std::nullopt;
    return lowercased(*components->host);
}

std::vector<std::filesystem::path> ChromeFaviconReader::browserDirectories(const std::filesystem::path& configHome) {
    return {configHome / "google-chrome", configHome / "chromium"};
}

std::vector<std::filesystem::path> ChromeFaviconReader::profileFavicons() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(chromeDirectory_, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::filesystem::path& folder = entries->path();
        if (folder.filename().string().starts_with('.')) continue;
        std::error_code typeError;
        if (!entries->is_directory(typeError) || typeError) continue;
        const std::filesystem::path database = folder / "Favicons";
        if (std::filesystem::is_regular_file(database, typeError)) files.push_back(database);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    std::stable_partition(files.begin(), files.end(), [](const auto& file) { return file.parent_path().filename() == "Default"; });
    return files;
}

std::optional<std::vector<uint8_t>> ChromeFaviconReader::faviconPNG(std::string_view host) const {
    for (const std::filesystem::path& file : profileFavicons()) {
        sqlite3* database = nullptr;
        const std::string uri = fileURI(file);
        if (sqlite3_open_v2(uri.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close(database);
            continue;
        }
        std::optional<std::vector<uint8_t>> bitmap;
        if (const auto icon = mostMappedIconID(host, database)) bitmap = bestBitmap(*icon, database);
        sqlite3_close(database);
        if (bitmap) return bitmap;
    }
    return std::nullopt;
}

}  // namespace tarvik
