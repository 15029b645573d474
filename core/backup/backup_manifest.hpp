#pragma once

// What makes a file a Tarvik backup: its name, its manifest, the result of writing one and the
// one error type of every backup file operation.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/error.hpp"

namespace tarvik {

struct BackupManifest {
    enum class Reason { beforeUpdate, daily, manual };

    struct FileRecord {
        int64_t byteSize = 0;
        // SHA-256 of the file's bytes, 64 lowercase hexadecimal characters.
        std::string sha256;
        bool operator==(const FileRecord&) const = default;
    };

    static constexpr int64_t currentFormatVersion = 1;
    static constexpr std::string_view manifestEntry = "manifest.json";
    static constexpr std::string_view stateEntry = "state.json";
    static constexpr std::string_view databaseEntry = "memory.sqlite";
    static constexpr std::string_view fileExtension = "tarvikbackup";

    int64_t formatVersion = currentFormatVersion;
    std::string appVersion;
    std::string appBuild;
    int64_t stateVersion = 0;
    std::vector<std::string> databaseMigrations;
    Date createdAt;
    Reason reason = Reason::manual;
    std::map<std::string, FileRecord> files;

    bool operator==(const BackupManifest&) const = default;
};

// "beforeUpdate", "daily", "manual".
std::string_view rawValue(BackupManifest::Reason reason);
std::optional<BackupManifest::Reason> backupReasonFromRaw(std::string_view text);

// The manifest as written into a backup: compact JSON, keys sorted, "/" escaped, createdAt in
// seconds since 2001 with every digit needed to read back the same value.
std::string encodeManifest(const BackupManifest& manifest);

// "Tarvik Backup 2025-03-14 0930 daily.tarvikbackup"; attempt 2 and later carry "-<attempt>"
// after the time. The time is written in `timeZone` (the device's when empty).
std::string backupFileName(Date createdAt, BackupManifest::Reason reason, int attempt,
                           std::string_view timeZone = {});

class BackupFileError : public Error {
public:
    enum class Kind {
        invalidEntry,
        fileMismatch,
        databaseCheckFailed,
        operationFailed,
        destinationFull,
        nameTaken,
        invalidArchive,
        invalidManifest,
        // The write was asked to stop (the quit) and did: nothing failed.
        stopped,
    };

    static BackupFileError invalidEntry(std::string text);
    static BackupFileError fileMismatch(std::string name);
    static BackupFileError databaseCheckFailed(std::string text);
    static BackupFileError operationFailed(std::string text);
    static BackupFileError destinationFull();
    static BackupFileError nameTaken();
    static BackupFileError invalidArchive();
    static BackupFileError invalidManifest();
    static BackupFileError stopped();

    // The text every malformed archive entry is reported with.
    static constexpr std::string_view archiveEntry = "archive entry";

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    bool operator==(const BackupFileError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

private:
    BackupFileError(Kind kind, std::string payload, const std::string& sentence)
        : Error(sentence), kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
};

// A failure of the file system or the archive library below the backup code, with its errno
// (0 when none) so callers can tell a full disk from other failures.
class BackupSystemError : public Error {
public:
    BackupSystemError(int errorNumber, const std::string& message) : Error(message), errorNumber_(errorNumber) {}
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// A failure's text ending in exactly one period, for the sentences that carry it.
std::string sentenceEndingInPeriod(std::string text);

// The failure's type name as the backup logs show it: never its text, which may name the
// person's files.
std::string errorTypeName(const std::exception& failure);

// The failure's sentence for the log, with the folder that holds the data folder written as
// "…": the log names the files involved but not where the person keeps them.
std::string loggedFailureSentence(const std::exception& failure, const std::filesystem::path& dataFolder);

struct BackupWriteResult {
    std::filesystem::path fileURL;
    BackupManifest manifest;
    // Seconds per phase: "stateRead", "snapshot", "openSnapshot", "removeRawText", "vacuum",
    // "quickCheck", "manifest", "archive", "verify".
    std::map<std::string, double> phaseSeconds;
    // The database snapshot's size before the raw text was removed.
    int64_t snapshotByteSize = 0;
};

}  // namespace tarvik
