#pragma once

// Restoring a backup in two halves. While the application runs, prepareRestore unpacks and
// checks the backup in a staging folder beside the data folder, keeps the person's current
// preferences in it and publishes a marker. At the next launch, before anything opens the
// data, completePendingRestore exchanges the staging folder with the data folder in one atomic
// step and keeps the previous data beside it for three days.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/error.hpp"

namespace tarvik {

class BackupRestoreError : public Error {
public:
    enum class Kind { newerState, unknownMigrations, exchangeFailed, operationFailed, restorePending, invalidMarker };

    static BackupRestoreError newerState(int64_t stateVersion);
    static BackupRestoreError unknownMigrations(std::vector<std::string> identifiers);
    static BackupRestoreError exchangeFailed(int errorNumber);
    static BackupRestoreError operationFailed(std::string message);
    static BackupRestoreError restorePending();
    static BackupRestoreError invalidMarker();

    Kind kind() const { return kind_; }

private:
    BackupRestoreError(Kind kind, const std::string& sentence) : Error(sentence), kind_(kind) {}
    Kind kind_;
};

class BackupRestore {
public:
    // Steps after the exchange, reported to the `after` hook of completePendingRestore.
    enum class Step { exchanged, movedAside, expiryWritten, markerRemoved };

    struct CompletionCollaborators {
        // Removes a file or a folder with its contents; std::filesystem::remove_all when empty.
        std::function<void(const std::filesystem::path&)> removeItem;
        // Reports a failed clean-up step; logs its type when empty.
        std::function<void(const std::exception&)> logFailure;
        // Writes a file atomically; writeFileAtomically when empty.
        std::function<void(const std::filesystem::path&, const std::string&)> writeExpiry;
        // Called after each step; nothing when empty.
        std::function<void(Step)> after;
    };

    // How long the previous data is kept after a restore.
    static constexpr double keepPreviousSeconds = 259200;

    explicit BackupRestore(std::filesystem::path dataDirectory);

    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
    std::filesystem::path markerURL() const;
    std::filesystem::path beforeRestoreDirectory() const;

    // Stages the restore of `archive`. Never writes the data folder. Throws BackupRestoreError
    // or BackupFileError; a failure leaves no staging folder.
    void prepareRestore(const std::filesystem::path& archive, Date now) const;

    // Completes a staged restore at launch. Throws BackupRestoreError for an unusable marker
    // or a failed exchange (nothing moved); failures after the exchange are logged and the
    // clean-up is repeated at the next launch.
    void completePendingRestore(Date now, const CompletionCollaborators& collaborators = {}) const;

    // Removes every piece of restore material: marker, staging folders, previous data.
    // Throws the first failure.
    void discardForReset() const;

    // The valid staging folders beside the data folder, by name.
    std::vector<std::filesystem::path> stagingDirectories() const;

private:
    bool isStagingName(const std::string& name) const;
    std::string folderName() const;

    std::filesystem::path dataDirectory_;
};

// What a reset removes besides the data folder: the restore material and a pending
// before-update clone, which holds raw screen text. For the state store's reset. Throws the
// first failure.
void discardBackupMaterialForReset(const std::filesystem::path& dataFolder);

}  // namespace tarvik
