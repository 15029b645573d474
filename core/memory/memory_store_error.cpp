#include "memory/memory_store_error.hpp"

#include <sys/statvfs.h>

#include "backup/backup_catalog.hpp"

namespace tarvik {

namespace {

std::string description(MemoryStoreError::Case kind, const std::string& payload) {
    using Case = MemoryStoreError::Case;
    switch (kind) {
        case Case::invalidMessageRole:
            return "Tarvik's local memory contains an unsupported message role: " + payload + ".";
        case Case::invalidMessageID:
            return "Tarvik's local memory contains an invalid message id: " + payload + ".";
        case Case::invalidMessageThreadLinks:
            return "Tarvik's local memory contains invalid message thread links: " + payload + ".";
        case Case::invalidMemoryKind:
            return "Tarvik's local memory contains an unsupported memory kind: " + payload + ".";
        case Case::invalidMemoryID:
            return "Tarvik's local memory contains an invalid memory id: " + payload + ".";
        case Case::invalidMemoryEvidence:
            return "Tarvik's local memory contains invalid belief evidence.";
        case Case::invalidActivityEventKind:
            return "Tarvik's local memory contains an unsupported activity event kind: " + payload + ".";
        case Case::observationChainBroken:
            return "Tarvik's local memory could not rebuild the stored capture " + payload +
                   " from the capture it followed.";
        case Case::invalidObservationSourceMetadata:
            return "Tarvik's local memory contains invalid source metadata for observation " + payload + ".";
        case Case::invalidAccount:
            return "Tarvik's local memory contains an unreadable account " + payload + ".";
        case Case::cannotOpen:
            return "Tarvik couldn't open its local memory (" + payload +
                   "). Its memory files were left as they were, and Tarvik will try them again the next time it opens.";
        case Case::resetInProgress:
            return "Tarvik's local memory is being reset; this record was not stored.";
        case Case::staleDeliveryGeneration:
            return "Tarvik discarded evidence from an earlier local-memory generation.";
        case Case::newerDatabase:
            return "Tarvik's memory was saved by a newer version of Tarvik. Install that version again to open it.";
        case Case::diskFull:
            return "Tarvik couldn't open its local memory because the disk is full" +
                   (payload.empty() ? std::string() : " (" + payload + " free)") +
                   ". Free up space on the disk that holds Tarvik's data folder, then open Tarvik again. Its memory "
                   "files were left as they were.";
    }
    return {};
}

}  // namespace

MemoryStoreError MemoryStoreError::diskFullAt(const std::filesystem::path& folder) {
    std::filesystem::path existing = std::filesystem::absolute(folder.empty() ? "." : folder);
    std::error_code error;
    while (existing.has_relative_path() && !std::filesystem::exists(existing, error)) existing = existing.parent_path();
    struct statvfs info {};
    if (::statvfs(existing.c_str(), &info) != 0) return diskFull({});
    return diskFull(formattedFileSize(static_cast<int64_t>(info.f_bavail * info.f_frsize)));
}

MemoryStoreError::MemoryStoreError(Case kind, std::string payload)
    : Error(description(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

}  // namespace tarvik
