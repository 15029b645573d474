#pragma once

// The one persisted file of the application's state, state.json, and the reset marker beside
// the data folder. Reads leniently and upgrades older files, never reads or overwrites a file of
// a newer build, keeps an unreadable file by copying it aside, and writes atomically.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "foundation/files.hpp"
#include "model/data_folder.hpp"
#include "model/state_file_writer.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

class StateStoreError : public Error {
public:
    enum class Kind { unsupportedVersion, corruptState };

    // "Tarvik state version 42 is newer than this app supports."
    static StateStoreError unsupportedVersion(int64_t version);
    // "Tarvik could not read its local state. The original was preserved at <path>. <reason>"
    static StateStoreError corruptState(std::filesystem::path backupPath, std::string reason);

    Kind kind() const { return kind_; }
    // The version found, for `unsupportedVersion`.
    int64_t version() const { return version_; }
    // The corrupt copy and why the file could not be read, for `corruptState`.
    const std::filesystem::path& backupPath() const { return backupPath_; }
    const std::string& reason() const { return reason_; }

    bool operator==(const StateStoreError& other) const {
        return kind_ == other.kind_ && version_ == other.version_ && backupPath_ == other.backupPath_ &&
               reason_ == other.reason_;
    }

private:
    StateStoreError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}

    Kind kind_;
    int64_t version_ = 0;
    std::filesystem::path backupPath_;
    std::string reason_;
};

// A state read from bytes, with the paths of the values the lenient reading left out.
struct DecodedState {
    TarvikState state;
    std::vector<std::string> droppedPaths;
};

// What a store works with besides its file.
struct StateStoreCollaborators {
    // Removes the staged and finished restore material of the data folder before a reset
    // touches it; nothing when empty.
    std::function<void(const std::filesystem::path& dataFolder)> discardRestoreMaterial{};
    // Stamps the corrupt copy; the system clock when absent.
    std::shared_ptr<const WallClock> clock{};
    // The corrupt copy's time zone; the system's when empty.
    std::string timeZone{};
    AtomicWriteHooks writeHooks{};
    // The variables the data folder was found with, which also name the home folder a reset
    // must never remove; the process's own when absent.
    std::optional<Environment> environment{};
};

class LocalStateStore {
public:
    using Collaborators = StateStoreCollaborators;

    static constexpr std::string_view fileName = "state.json";
    static constexpr std::string_view resetMarkerContent = "Tarvik reset pending\n";

    // A store for the given state file; nothing on disk is touched.
    explicit LocalStateStore(std::filesystem::path fileURL, Collaborators collaborators = {});

    // The store of state.json in the data folder the environment names (see DataFolder). The
    // user data folder that holds the default data folder is created when missing; the data
    // folder itself is left to the first save.
    static LocalStateStore forEnvironment(const Environment& environment, Collaborators collaborators = {});

    const std::filesystem::path& fileURL() const { return fileURL_; }
    std::filesystem::path dataFolder() const;
    std::filesystem::path resetMarkerURL() const;

    // The state in the file, upgraded to the current version; a fresh state when there is no
    // file (nothing is written). Throws StateStoreError for a newer or an unreadable file (after
    // copying it aside; the file stays as it was), FileError when the file or its copy cannot
    // be read or written.
    TarvikState load() const;

    // Writes the state as given, atomically. Throws StateStoreError when the file on disk is of
    // a newer version (nothing written), FileError on a failed read or write; an unreadable
    // file is overwritten.
    void save(const TarvikState& state) const;

    // Reads a state file's bytes without upgrading or logging. Throws DecodingError.
    static DecodedState decode(std::string_view bytes);

    // The version a state file's bytes claim: its top-level "version", 1 without one. Reads
    // without building the document. Throws DecodingError when the bytes hold no JSON object
    // or the version is not a whole number.
    static int64_t storedVersion(std::string_view bytes);

    // The bytes save writes for a state: pretty-printed with sorted keys.
    static std::string encode(const TarvikState& state);

    // Removes Tarvik's data: the restore material first, then Tarvik's own entries in the data
    // folder, and the folder itself when nothing else is left in it. Never removes the
    // file-system root, the home folder or a folder above it, nor anything when the home folder
    // cannot be found (throws FileError), nor anything in the data folder that Tarvik did not make.
    void deleteAll() const;

    // Writes the reset marker beside the data folder.
    void markResetPending() const;
    // Finishes a reset cut short: when the marker exists, does what deleteAll does and then
    // removes the marker; a failure leaves the marker for the next launch.
    // A marker that cannot be inspected (no permission, an I/O error) throws FileError.
    void completePendingReset() const;
    void clearResetMarker() const;

    // At start-up: removes the temporary files of atomic writes of this store's files (in the
    // data folder, and the reset marker's beside it) that were last modified before this process
    // started, left by a process killed while saving. Returns how many went; throws FileError
    // when a folder cannot be listed or a file cannot be removed.
    size_t removeStaleTemporaries() const;

private:
    std::filesystem::path preserveCorruptState() const;
    void removeDataFolder() const;

    std::filesystem::path fileURL_;
    Collaborators collaborators_;
    // The state file as this store last read or wrote it, of a version it may overwrite; a save
    // over that same file need not read it again.
    mutable std::optional<FileIdentity> knownFile_;
    // The file this store wrote last and the writer's answer it holds.
    struct WrittenFile {
        FileIdentity file;
        uint64_t answer = 0;
    };
    mutable std::optional<WrittenFile> written_;
    // Keeps each row's text between saves; copies of a store share it.
    std::shared_ptr<StateFileWriter> writer_ = std::make_shared<StateFileWriter>();
};

}  // namespace tarvik
