#pragma once

// The backup folder of one data folder: its archives listed newest first, the oldest automatic
// archives beyond a count per kind pruned, and the working files of interrupted runs swept.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_manifest.hpp"

namespace tarvik {

struct BackupListing {
    std::filesystem::path fileURL;
    // The size the file system reports.
    int64_t byteSize = 0;
    BackupManifest manifest;

    BackupManifest::Reason reason() const { return manifest.reason; }
    Date createdAt() const { return manifest.createdAt; }

    // "<medium date, short time> · <reason label> · <size>", the time in `timeZone` (the
    // device's when empty) and the date in the person's locale.
    std::string restoreLabel(std::string_view timeZone = {}) const;
};

namespace BackupCatalog {

// How many archives of a reason pruning keeps; manual archives are never pruned.
int keptCount(BackupManifest::Reason reason);

// The archives in the folder, newest first (equal times by file name). A missing folder is
// empty. Links, other files and archives whose manifest cannot be read are left out. Throws
// BackupSystemError when the folder or an entry cannot be inspected.
std::vector<BackupListing> list(const std::filesystem::path& folder);

// Deletes the archives of `reason` beyond its kept count, oldest last kept. Throws what list
// throws or the first deletion failure.
void prune(const std::filesystem::path& folder, BackupManifest::Reason reason);

// Removes every ".work-" and ".before-update-partial-" entry: at launch, before any backup
// work starts, they can only belong to an interrupted run. Throws the first failure.
void removeStaleWorkingFiles(const std::filesystem::path& folder);

}  // namespace BackupCatalog

// "500 bytes", "977 KB", "1 MB", "1.5 MB", "2.47 GB": decimal units, as file sizes are shown.
std::string formattedFileSize(int64_t bytes);

}  // namespace tarvik
