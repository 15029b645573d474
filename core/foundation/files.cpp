#include "foundation/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateFolderMode = 0700;

[[noreturn]] void fail(const std::filesystem::path& path, std::string_view step, int error) {
    throw FileError("Could not " + std::string(step) + " for " + path.string() + ": " + std::strerror(error), error);
}

// Closes the descriptor it holds when it goes, unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    // Closes now; returns errno on failure (a delayed write error can surface here), else 0.
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes every byte, going on after short writes and interruptions. Returns errno on failure, else 0.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

std::string readAll(int fd, const std::filesystem::path& path) {
    std::string contents;
    // Room for the whole file at once: grown step by step, a large file was copied into each
    // larger block in turn.
    if (struct stat status {}; ::fstat(fd, &status) == 0 && status.st_size > 0) contents.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(path, "read the file", errno);
        }
        if (got == 0) return contents;
        contents.append(buffer, static_cast<size_t>(got));
    }
}

// The temporary file of an atomic write of "name" is ".name.tmp-XXXXXX" (six characters from mkostemp).
constexpr std::string_view temporaryInfix = ".tmp-";
constexpr size_t temporarySuffixLength = 6;

int64_t nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity{
        .device = static_cast<uint64_t>(status.st_dev),
        .inode = static_cast<uint64_t>(status.st_ino),
        .size = static_cast<int64_t>(status.st_size),
        .modifiedNanoseconds = nanoseconds(status.st_mtim),
        .changedNanoseconds = nanoseconds(status.st_ctim),
    };
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void writeOpenedFile(const std::filesystem::path& path, int flags, std::string_view bytes) {
    FileDescriptor file(::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, privateFileMode));
    if (file.get() < 0) fail(path, "open the file", errno);
    if (int error = writeAll(file.get(), bytes)) fail(path, "write the file", error);
    if (int error = file.close()) fail(path, "close the file", error);
}

}  // namespace

FileIdentity writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 const AtomicWriteHooks& hooks) {
    if (path.filename().empty()) throw FileError("Could not write " + path.string() + ": the path names no file");
    const std::filesystem::path folder = folderOf(path);
    // A dot name keeps the temporary file out of listings; mkostemp opens it O_CREAT|O_EXCL, 0600.
    std::string temporary = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) fail(path, "create a temporary file in " + folder.string(), errno);

    bool renamed = false;
    // A second descriptor of the same file outlives the checked close, for its identity after the rename.
    FileDescriptor written(-1);
    try {
        // A restrictive umask must not leave the file unreadable to its owner, nor a loose one widen it.
        if (::fchmod(file.get(), privateFileMode) != 0) fail(path, "set the temporary file's mode", errno);
        if (int error = writeAll(file.get(), bytes)) fail(path, "write the temporary file", error);
        if (::fsync(file.get()) != 0) fail(path, "sync the temporary file", errno);
        written = FileDescriptor(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (written.get() < 0) fail(path, "keep the temporary file open", errno);
        if (int error = file.close()) fail(path, "close the temporary file", error);
        if (hooks.beforeRename) hooks.beforeRename();
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail(path, "rename the temporary file over it", errno);
        renamed = true;
    } catch (...) {
        if (!renamed) ::unlink(temporary.c_str());
        throw;
    }
    struct stat status {};
    if (::fstat(written.get(), &status) != 0) fail(path, "inspect the written file", errno);

    // Without this the rename itself may be lost in a crash, bringing back the old contents.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) fail(path, "open the folder to sync it", errno);
    // Some file systems cannot sync a folder; they report EINVAL and there is nothing more to do.
    if (::fsync(directory.get()) != 0 && errno != EINVAL) fail(path, "sync the folder", errno);
    return identityOf(status);
}

std::optional<std::string> atomicWriteTarget(std::string_view name) {
    if (!name.starts_with('.') || name.size() < 1 + temporaryInfix.size() + temporarySuffixLength) return std::nullopt;
    const size_t infix = name.size() - temporarySuffixLength - temporaryInfix.size();
    if (infix < 2 || name.substr(infix, temporaryInfix.size()) != temporaryInfix) return std::nullopt;
    return std::string(name.substr(1, infix - 1));
}

bool isAtomicWriteTemporary(std::string_view name, std::string_view target) {
    const std::optional<std::string> named = atomicWriteTarget(name);
    return named && *named == target;
}

size_t removeAtomicWriteTemporaries(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view target)>& owns, Date before) {
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    std::filesystem::directory_iterator entries(folder, error);
    if (error == std::errc::no_such_file_or_directory) return 0;
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::path& entry = entries->path();
        const std::optional<std::string> target = atomicWriteTarget(entry.filename().string());
        if (!target || !owns(*target)) continue;
        struct stat status {};
        if (::lstat(entry.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const double changed = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
        if (changed < before.secondsSince1970) stale.push_back(entry);
    }
    if (error) throw FileError("Could not list " + folder.string() + ": " + error.message());
    for (const std::filesystem::path& entry : stale) {
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT) fail(entry, "remove the stale temporary file", errno);
    }
    return stale.size();
}

std::string readFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) fail(path, "open the file", errno);
    return readAll(file.get(), path);
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(path, "open the file", errno);
    }
    return readAll(file.get(), path);
}

std::optional<IdentifiedFile> readIdentifiedFileIfExists(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(path, "open the file", errno);
    }
    std::string bytes = readAll(file.get(), path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail(path, "inspect the file", errno);
    return IdentifiedFile{std::move(bytes), identityOf(status)};
}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return identityOf(status);
}

void createPrivateDirectories(const std::filesystem::path& path) {
    if (path.empty()) throw FileError("Could not create a folder: the path is empty");
    std::filesystem::path partial;
    for (const std::filesystem::path& part : path.lexically_normal()) {
        partial /= part;
        if (part.empty() || part == partial.root_path() || part == "." || part == "..") continue;
        if (::mkdir(partial.c_str(), privateFolderMode) == 0) {
            // mkdir applies the umask; a new folder is always exactly 0700.
            if (::chmod(partial.c_str(), privateFolderMode) != 0) fail(partial, "set the folder's mode", errno);
            continue;
        }
        int error = errno;
        struct stat status {};
        if (error == EEXIST && ::stat(partial.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        fail(partial, "create the folder", error == EEXIST ? ENOTDIR : error);
    }
}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    writeOpenedFile(path, O_TRUNC, bytes);
}

void appendPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    writeOpenedFile(path, O_APPEND, bytes);
}

}  // namespace tarvik
