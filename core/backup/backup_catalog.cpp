#include "backup/backup_catalog.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backup/backup_reader.hpp"
#include "foundation/calendar.hpp"

namespace tarvik {

namespace {

[[noreturn]] void failSystem(const std::string& context) {
    const int error = errno;
    throw BackupSystemError(error, context + ": " + std::strerror(error));
}

std::vector<std::filesystem::path> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    if (error) throw BackupSystemError(error.value(), "read the backup folder: " + error.message());
    for (const std::filesystem::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (error) break;
        entries.push_back(iterator->path());
    }
    if (error) throw BackupSystemError(error.value(), "read the backup folder: " + error.message());
    return entries;
}

std::string reasonLabel(BackupManifest::Reason reason) {
    switch (reason) {
    case BackupManifest::Reason::beforeUpdate:
        return "Before an update";
    case BackupManifest::Reason::daily:
        return "Daily";
    case BackupManifest::Reason::manual:
        return "Saved by you";
    }
    return "Saved by you";
}

std::string localizedDateTime(Date date, std::string_view timeZone) {
    return calendar::formatMediumDateShortTime(date, timeZone.empty() ? calendar::currentTimeZone() : timeZone);
}

std::string trimmedDecimal(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace

std::string formattedFileSize(int64_t bytes) {
    if (bytes <= 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    struct Unit {
        const char* name;
        double size;
        int decimals;
    };
    static constexpr Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    const double value = static_cast<double>(bytes);
    size_t index = 0;
    while (index + 1 < std::size(units) &&
           std::round(value / units[index].size) >= 1000.0) {
        ++index;
    }
    return trimmedDecimal(value / units[index].size, units[index].decimals) + " " + units[index].name;
}

std::string BackupListing::restoreLabel(std::string_view timeZone) const {
    return localizedDateTime(manifest.createdAt, timeZone) + " \u00B7 " + reasonLabel(manifest.reason) + " \u00B7 " +
           formattedFileSize(byteSize);
}

namespace BackupCatalog {

int keptCount(BackupManifest::Reason reason) {
    switch (reason) {
    case BackupManifest::Reason::beforeUpdate:
        return 2;
    case BackupManifest::Reason::daily:
        return 3;
    case BackupManifest::Reason::manual:
        return -1;
    }
    return -1;
}

std::vector<BackupListing> list(const std::filesystem::path& folder) {
    if (!BackupLocation::itemExists(folder)) return {};
    std::vector<BackupListing> listings;
    for (const std::filesystem::path& entry : folderEntries(folder)) {
        if (entry.extension() != "." + std::string(BackupManifest::fileExtension)) continue;
        struct stat status{};
        if (::lstat(entry.c_str(), &status) != 0) failSystem("inspect " + entry.filename().string());
        if (!S_ISREG(status.st_mode)) continue;
        try {
            listings.push_back({entry, static_cast<int64_t>(status.st_size), BackupReader::readManifest(entry)});
        } catch (const BackupFileError&) {
            // A damaged or foreign file is not offered for restore and never pruned.
        }
    }
    std::stable_sort(listings.begin(), listings.end(), [](const BackupListing& a, const BackupListing& b) {
        if (a.manifest.createdAt != b.manifest.createdAt) return a.manifest.createdAt > b.manifest.createdAt;
        return a.fileURL.filename().string() < b.fileURL.filename().string();
    });
    return listings;
}

void prune(const std::filesystem::path& folder, BackupManifest::Reason reason) {
    const int kept = keptCount(reason);
    if (kept < 0) return;
    int seen = 0;
    for (const BackupListing& listing : list(folder)) {
        if (listing.manifest.reason != reason) continue;
        if (++seen <= kept) continue;
        if (::unlink(listing.fileURL.c_str()) != 0) failSystem("delete " + listing.fileURL.filename().string());
    }
}

void removeStaleWorkingFiles(const std::filesystem::path& folder) {
    if (!BackupLocation::itemExists(folder)) return;
    for (const std::filesystem::path& entry : folderEntries(folder)) {
        const std::string name = entry.filename().string();
        if (!name.starts_with(".work-") && !name.starts_with(".before-update-partial-")) continue;
        std::error_code error;
        std::filesystem::remove_all(entry, error);
        if (error) throw BackupSystemError(error.value(), "remove " + name + ": " + error.message());
    }
}

}  // namespace BackupCatalog

}  // namespace tarvik
