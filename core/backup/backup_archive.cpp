#include "backup/backup_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_reader.hpp"

namespace tarvik::BackupArchive {

namespace {

constexpr size_t pieceSize = 1024 * 1024;

struct ReadArchiveDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteArchiveDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteArchiveDeleter>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; a failure to close is reported.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

[[noreturn]] void failSystem(const std::string& context) {
    const int error = errno;
    throw BackupSystemError(error, context + ": " + std::strerror(error));
}

[[noreturn]] void failArchive(archive* handle, const std::string& context) {
    const char* message = archive_error_string(handle);
    throw BackupSystemError(archive_errno(handle), context + ": " + (message ? message : "archive failure"));
}

bool isEntryName(std::string_view name) {
    return name == BackupManifest::manifestEntry || name == BackupManifest::stateEntry ||
           name == BackupManifest::databaseEntry;
}

ReadArchive openReader(int fd) {
    ReadArchive reader(archive_read_new());
    if (!reader) throw BackupSystemError(ENOMEM, "archive reader");
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_fd(reader.get(), fd, pieceSize) != ARCHIVE_OK) failArchive(reader.get(), "open archive");
    return reader;
}

// Whether the header is a plain regular file with its data and nothing else: no link target,
// no extended attributes, ACLs or sparse map.
bool isPlainRegularFile(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
           archive_entry_symlink(entry) == nullptr && archive_entry_size_is_set(entry) != 0 &&
           archive_entry_size(entry) >= 0 && archive_entry_xattr_count(entry) == 0 &&
           archive_entry_sparse_count(entry) == 0 && archive_entry_acl_count(entry, ARCHIVE_ENTRY_ACL_TYPE_ACCESS) == 0 &&
           archive_entry_acl_count(entry, ARCHIVE_ENTRY_ACL_TYPE_DEFAULT) == 0 &&
           archive_entry_acl_count(entry, ARCHIVE_ENTRY_ACL_TYPE_NFS4) == 0;
}

// The entry's whole data, which the caller has bounded.
std::string readWholeEntry(archive* reader, int64_t size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const la_ssize_t read = archive_read_data(reader, bytes.data() + filled, bytes.size() - filled);
        if (read < 0) failArchive(reader, "read manifest");
        if (read == 0) throw BackupFileError::invalidManifest();
        filled += static_cast<size_t>(read);
    }
    return bytes;
}

void writeEntry(archive* writer, const std::filesystem::path& file, const std::string& name) {
    FileDescriptor source(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (source.get() < 0) failSystem("open " + name);
    struct stat status{};
    if (::fstat(source.get(), &status) != 0) failSystem("inspect " + name);
    if (!S_ISREG(status.st_mode)) throw BackupSystemError(EINVAL, name + " is not a regular file");

    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), status.st_size);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) failArchive(writer, "write " + name);

    std::vector<char> buffer(pieceSize);
    int64_t remaining = status.st_size;
    while (remaining > 0) {
        const ssize_t read = ::read(source.get(), buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR) continue;
            failSystem("read " + name);
        }
        if (read == 0) throw BackupSystemError(EIO, name + " became shorter while it was archived");
        const ssize_t chunk = std::min<ssize_t>(read, static_cast<ssize_t>(remaining));
        if (archive_write_data(writer, buffer.data(), static_cast<size_t>(chunk)) != chunk) {
            failArchive(writer, "write " + name);
        }
        remaining -= chunk;
    }
    if (archive_write_finish_entry(writer) != ARCHIVE_OK) failArchive(writer, "finish " + name);
}

FileDescriptor createUnpackedFile(const std::filesystem::path& target) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) throw BackupFileError::operationFailed("Could not create unpacked file.");
    return file;
}

void writeAll(const FileDescriptor& file, const char* bytes, size_t size, const std::string& name) {
    size_t written = 0;
    while (written < size) {
        const ssize_t result = ::write(file.get(), bytes + written, size - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            failSystem("write " + name);
        }
        written += static_cast<size_t>(result);
    }
}

void copyEntryData(archive* reader, const std::filesystem::path& target) {
    FileDescriptor file = createUnpackedFile(target);
    std::vector<char> buffer(pieceSize);
    while (true) {
        const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
        if (read < 0) failArchive(reader, "unpack " + target.filename().string());
        if (read == 0) break;
        writeAll(file, buffer.data(), static_cast<size_t>(read), target.filename().string());
    }
}

}  // namespace

void encode(const std::filesystem::path& sourceFolder, const std::filesystem::path& destination) {
    std::vector<std::string> others;
    for (const auto& item : std::filesystem::directory_iterator(sourceFolder)) {
        const std::string name = item.path().filename().string();
        if (name.empty() || name == BackupManifest::manifestEntry) continue;
        others.push_back(name);
    }

    FileDescriptor file(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) failSystem("create archive");
    if (::fchmod(file.get(), 0600) != 0) failSystem("protect archive");

    WriteArchive writer(archive_write_new());
    if (!writer) throw BackupSystemError(ENOMEM, "archive writer");
    if (archive_write_set_format_ustar(writer.get()) != ARCHIVE_OK ||
        archive_write_add_filter_zstd(writer.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        archive_write_open_fd(writer.get(), file.get()) != ARCHIVE_OK) {
        failArchive(writer.get(), "open archive");
    }
    writeEntry(writer.get(), sourceFolder / BackupManifest::manifestEntry, std::string(BackupManifest::manifestEntry));
    for (const std::string& name : others) writeEntry(writer.get(), sourceFolder / name, name);
    if (archive_write_close(writer.get()) != ARCHIVE_OK) failArchive(writer.get(), "close archive");
    if (::fsync(file.get()) != 0) failSystem("sync archive");
    if (file.close() != 0) failSystem("close archive");
}

void decode(const std::filesystem::path& archivePath, const std::filesystem::path& destinationFolder) {
    FileDescriptor file(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) failSystem("open archive");
    ReadArchive reader = openReader(file.get());

    std::set<std::string> seen;
    std::optional<BackupManifest> manifest;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) failArchive(reader.get(), "read archive");

        const char* rawPath = archive_entry_pathname(entry);
        if (rawPath == nullptr) throw BackupFileError::invalidEntry(std::string(BackupFileError::archiveEntry));
        const std::string path = rawPath;
        if (!isPlainRegularFile(entry) || !isEntryName(path) || !seen.insert(path).second) {
            throw BackupFileError::invalidEntry(std::string(BackupFileError::archiveEntry));
        }
        const int64_t size = archive_entry_size(entry);

        if (path == BackupManifest::manifestEntry) {
            if (static_cast<uint64_t>(size) > manifestByteLimit) throw BackupFileError::invalidManifest();
            const std::string bytes = readWholeEntry(reader.get(), size);
            manifest = BackupReader::decodeManifest(bytes);
            const FileDescriptor unpacked = createUnpackedFile(destinationFolder / path);
            writeAll(unpacked, bytes.data(), bytes.size(), path);
            continue;
        }
        // An entry that claims more than the manifest before it recorded can only be damaged
        // or hostile: refuse it before writing a byte of it.
        if (manifest) {
            const auto record = manifest->files.find(path);
            if (record != manifest->files.end() && size > record->second.byteSize) {
                throw BackupFileError::fileMismatch(path);
            }
        }
        copyEntryData(reader.get(), destinationFolder / path);
    }
    if (!seen.contains(std::string(BackupManifest::manifestEntry))) throw BackupFileError::invalidManifest();
    if (seen.size() != 3) throw BackupFileError::invalidArchive();
}

BackupManifest readManifest(int fd) {
    ReadArchive reader = openReader(fd);
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) throw BackupFileError::invalidManifest();
        if (status != ARCHIVE_OK) failArchive(reader.get(), "read archive");
        const char* rawPath = archive_entry_pathname(entry);
        if (rawPath == nullptr) throw BackupFileError::invalidEntry(std::string(BackupFileError::archiveEntry));
        if (std::string_view(rawPath) != BackupManifest::manifestEntry) {
            if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) failArchive(reader.get(), "skip entry");
            continue;
        }
        if (!isPlainRegularFile(entry) || static_cast<uint64_t>(archive_entry_size(entry)) > manifestByteLimit) {
            throw BackupFileError::invalidManifest();
        }
        return BackupReader::decodeManifest(readWholeEntry(reader.get(), archive_entry_size(entry)));
    }
}

}  // namespace tarvik::BackupArchive
