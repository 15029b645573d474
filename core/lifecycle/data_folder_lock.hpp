#pragma once

// One copy of the application per data folder. Early in launch the application takes an
// exclusive, non-blocking flock on a lock file beside the data folder and writes its process id
// into it; a second copy finds the lock held, tells the first one (through the second-copy
// notice, keyed by the same canonical path) and quits. The lock ends with the process.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/error.hpp"

namespace tarvik {

class DataFolderLockError : public Error {
public:
    enum class Kind { openFailed, lockFailed, writeFailed };

    DataFolderLockError(Kind kind, int errorNumber);

    Kind kind() const { return kind_; }
    int errorNumber() const { return errorNumber_; }
    bool operator==(const DataFolderLockError& other) const {
        return kind_ == other.kind_ && errorNumber_ == other.errorNumber_;
    }

    // "Tarvik couldn't lock its data folder: " + the C library's message + ".", for every kind.
    static std::string description(int errorNumber);

private:
    Kind kind_;
    int errorNumber_;
};

class DataFolderLock {
public:
    struct HeldByOtherCopy {
        // The holder's id as its lock file gives it; none when the file holds no number.
        std::optional<int32_t> processID;
    };
    using Outcome = std::variant<std::unique_ptr<DataFolderLock>, HeldByOtherCopy>;

    // The data folder's path with every link resolved, the folder itself included, so that one
    // folder reached by two paths has one lock. The folder must exist (acquire creates it).
    static std::string canonicalPath(const std::filesystem::path& dataFolder);
    // The canonical path with ".lock" appended: a sibling of the data folder.
    static std::filesystem::path lockFileURL(const std::filesystem::path& dataFolder);

    // Creates the data folder (0700) with its parents, then takes the lock without waiting.
    // Throws std::filesystem::filesystem_error when the folder cannot be made, and
    // DataFolderLockError when the lock file cannot be opened (a link, anything but a regular
    // file, or another user's file is refused, never followed or truncated), locked or written.
    static Outcome acquire(const std::filesystem::path& dataFolder, int32_t processID);

    // Reads a process id: at most 32 bytes from the start, trimmed, a base-10 32-bit number
    // with an optional sign; none for anything else.
    static std::optional<int32_t> parseProcessID(std::string_view bytes);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const std::filesystem::path& lockFile() const { return lockFile_; }
    const std::string& canonicalDataFolder() const { return canonicalDataFolder_; }

private:
    DataFolderLock(std::filesystem::path lockFile, std::string canonicalDataFolder, int descriptor)
        : lockFile_(std::move(lockFile)), canonicalDataFolder_(std::move(canonicalDataFolder)), descriptor_(descriptor) {}

    std::filesystem::path lockFile_;
    std::string canonicalDataFolder_;
    int descriptor_;
};

}  // namespace tarvik
