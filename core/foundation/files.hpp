#pragma once

// Files holding the person's data: private permissions and atomic replacement.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.hpp"
#include "foundation/error.hpp"

namespace tarvik {

class FileError : public Error {
public:
    // `errorNumber` is the system's error behind the failure, 0 when there is none.
    explicit FileError(const std::string& message, int errorNumber = 0) : Error(message), errorNumber_(errorNumber) {}

    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Test seam: called after the temporary file is written and synced, before it replaces the
// target. A throw here leaves the old file as it was and removes the temporary file.
struct AtomicWriteHooks {
    std::function<void()> beforeRename;
};

// One version of a file on disk: a replaced or rewritten file has a new inode or new times.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Replaces `path` with `bytes`: a temporary file in the same folder (mode 0600, named
// ".<name>.tmp-XXXXXX"), fsync, rename over the target, fsync of the folder. Returns the
// identity of the file written, taken from its own descriptor after the rename (so a file put
// there by someone else afterwards is never mistaken for it). Throws FileError naming the path
// and step on failure; the old file is then whole.
FileIdentity writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 const AtomicWriteHooks& hooks = {});

// Whether a file name is that of a temporary file an atomic write of a file named `target` makes.
bool isAtomicWriteTemporary(std::string_view name, std::string_view target);
// The name of the file an atomic write's temporary file stands in for, or nothing when `name`
// is not such a temporary file.
std::optional<std::string> atomicWriteTarget(std::string_view name);
// Removes the temporary files of atomic writes in `folder` whose target `owns` accepts and that
// were last modified before `before` (those of writes cut short by a process that has ended).
// Returns how many went; a missing folder has none. Throws FileError when the folder cannot be
// listed or a file cannot be removed.
size_t removeAtomicWriteTemporaries(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view target)>& owns, Date before);

// The whole file; throws FileError when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The whole file, or nothing when it does not exist; throws FileError for other failures.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);
// The whole file with the identity of the very file it was read from (fstat of the descriptor
// read), or nothing when it does not exist; throws FileError for other failures.
struct IdentifiedFile {
    std::string bytes;
    FileIdentity identity;
};
std::optional<IdentifiedFile> readIdentifiedFileIfExists(const std::filesystem::path& path);
// The identity of the file at `path` now, or nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Creates the folder and missing parents with mode 0700 (existing folders keep their mode).
void createPrivateDirectories(const std::filesystem::path& path);
// Creates or truncates a file with mode 0600 and writes `bytes` (not atomic).
void writePrivateFile(const std::filesystem::path& path, std::string_view bytes);
// Appends to a file, creating it with mode 0600.
void appendPrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvik
