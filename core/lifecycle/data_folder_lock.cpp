#include "lifecycle/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace tarvik {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::optional<int32_t> readProcessID(int descriptor) {
    char buffer[32];
    const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, 0);
    if (count <= 0) return std::nullopt;
    return DataFolderLock::parseProcessID(std::string_view(buffer, static_cast<size_t>(count)));
}

}  // namespace

DataFolderLockError::DataFolderLockError(Kind kind, int errorNumber)
    : Error(description(errorNumber)), kind_(kind), errorNumber_(errorNumber) {}

std::string DataFolderLockError::description(int errorNumber) {
    return "Tarvik couldn't lock its data folder: " + std::string(std::strerror(errorNumber)) + ".";
}

std::string DataFolderLock::canonicalPath(const std::filesystem::path& dataFolder) {
    return std::filesystem::canonical(std::filesystem::absolute(dataFolder)).string();
}

std::filesystem::path DataFolderLock::lockFileURL(const std::filesystem::path& dataFolder) {
    return canonicalPath(dataFolder) + ".lock";
}

std::optional<int32_t> DataFolderLock::parseProcessID(std::string_view bytes) {
    if (bytes.size() > 32) bytes = bytes.substr(0, 32);
    while (!bytes.empty() && isSpace(bytes.front())) bytes.remove_prefix(1);
    while (!bytes.empty() && isSpace(bytes.back())) bytes.remove_suffix(1);
    if (bytes.empty()) return std::nullopt;
    if (bytes.front() == '+') {
        bytes.remove_prefix(1);
        if (bytes.empty() || bytes.front() == '-' || bytes.front() == '+') return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value, 10);
    if (error != std::errc() || end != bytes.data() + bytes.size()) return std::nullopt;
    return value;
}

DataFolderLock::Outcome DataFolderLock::acquire(const std::filesystem::path& dataFolder, int32_t processID) {
    const std::filesystem::path folder = std::filesystem::absolute(dataFolder);
    // A launch that cannot take the lock (a full disk, most often) takes away what it made: the
    // folders, then the lock file, so the disk holds what it held.
    std::vector<std::filesystem::path> madeFolders;
    std::error_code probe;
    for (std::filesystem::path missing = folder;
         missing.has_relative_path() && !std::filesystem::exists(missing, probe) && !probe; missing = missing.parent_path()) {
        madeFolders.push_back(missing);
    }
    const auto removeMadeFolders = [&madeFolders] {
        std::error_code ignored;
        for (const std::filesystem::path& made : madeFolders) std::filesystem::remove(made, ignored);
    };
    try {
        if (std::filesystem::create_directories(folder)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        }
    } catch (...) {
        removeMadeFolders();
        throw;
    }
    std::string canonical = canonicalPath(folder);
    const std::filesystem::path lockFile = canonical + ".lock";

    // Never through a link, never someone else's device or folder.
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int descriptor = ::open(lockFile.c_str(), flags | O_CREAT | O_EXCL, 0600);
    const bool created = descriptor >= 0;
    if (!created && errno == EEXIST) descriptor = ::open(lockFile.c_str(), flags);
    const auto fail = [&](DataFolderLockError::Kind kind, int error) -> DataFolderLockError {
        if (descriptor >= 0) {
            // Only the file this launch made, and only while it is still the one at the path.
            struct stat atPath {}, held {};
            if (created && ::fstat(descriptor, &held) == 0 && ::lstat(lockFile.c_str(), &atPath) == 0 &&
                atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino) {
                ::unlink(lockFile.c_str());
            }
            ::close(descriptor);
        }
        removeMadeFolders();
        return DataFolderLockError(kind, error);
    };
    if (descriptor < 0) throw fail(DataFolderLockError::Kind::openFailed, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        throw fail(DataFolderLockError::Kind::openFailed, S_ISREG(status.st_mode) ? errno : EINVAL);
    }
    // Someone else's file is never truncated, even where its permissions would let us.
    if (status.st_uid != ::geteuid()) throw fail(DataFolderLockError::Kind::openFailed, EPERM);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            HeldByOtherCopy held{readProcessID(descriptor)};
            ::close(descriptor);
            return held;
        }
        throw fail(DataFolderLockError::Kind::lockFailed, error);
    }
    // Written over the old id before the rest is cut: on a full disk the old file stays whole.
    const std::string text = std::to_string(processID) + "\n";
    const ssize_t written = ::pwrite(descriptor, text.data(), text.size(), 0);
    if (written != static_cast<ssize_t>(text.size())) {
        throw fail(DataFolderLockError::Kind::writeFailed, written < 0 ? errno : EIO);
    }
    if (::ftruncate(descriptor, static_cast<off_t>(text.size())) != 0) {
        throw fail(DataFolderLockError::Kind::writeFailed, errno);
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(lockFile, std::move(canonical), descriptor));
}

DataFolderLock::~DataFolderLock() { ::close(descriptor_); }

}  // namespace tarvik
