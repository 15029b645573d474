#pragma once

// The container of a backup: a zstd-compressed ustar archive holding exactly three regular
// files at the top level, the manifest first. Entries carry no owner, times or extra fields;
// reading refuses links, folders, devices, other names, duplicates and extended attributes.

#include <filesystem>

#include "backup/backup_manifest.hpp"

namespace tarvik {

namespace BackupArchive {

// The largest manifest any reader accepts.
inline constexpr size_t manifestByteLimit = 1024 * 1024;

// Archives the three files of `sourceFolder` into `destination` (created or truncated, mode
// 0600): the manifest first, then the others. Throws BackupSystemError; a partial destination
// is left for the caller to remove.
void encode(const std::filesystem::path& sourceFolder, const std::filesystem::path& destination);

// Unpacks an archive into an existing folder, each file created 0600. Throws BackupFileError
// (invalidEntry "archive entry" for a malformed, unexpected or duplicate entry; fileMismatch
// when an entry is larger than the manifest before it says; operationFailed "Could not create
// unpacked file."; invalidManifest without a manifest; invalidArchive without all three files)
// or BackupSystemError. What was written so far stays.
void decode(const std::filesystem::path& archive, const std::filesystem::path& destinationFolder);

// The manifest of an archive read from `fd` at its start; reads only up to the manifest entry.
// Throws BackupFileError (invalidEntry, invalidManifest) or BackupSystemError. Does not close fd.
BackupManifest readManifest(int fd);

}  // namespace BackupArchive

}  // namespace tarvik
