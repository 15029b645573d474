#include "model/local_state_store.hpp"

#include <utility>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <limits>
#include <system_error>

#include "foundation/calendar.hpp"
#include "foundation/log.hpp"
#include "foundation/process_start.hpp"
#include "model/state_upgrades.hpp"

namespace tarvik {

namespace {

constexpr std::string_view logCategory = "state-store";

int64_t peekVersion(const Json& document) {
    if (!document.is_object()) throw DecodingError({}, "the state file does not hold a JSON object");
    return JsonReader(document).decodeOr<int64_t>("version", 1);
}

// Reads the top-level "version" of a state file without building the document, so a save
// does not pay for parsing the file it replaces.
class VersionPeek : public nlohmann::json_sax<Json> {
public:
    int64_t version() const {
        if (failure_) throw DecodingError({"version"}, *failure_);
        return version_;
    }

    bool null() override { return scalar([&] { version_ = 1; }); }
    bool boolean(bool) override { return scalar([&] { failure_ = "expected a whole number"; }); }
    bool number_integer(number_integer_t value) override { return scalar([&] { version_ = value; }); }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar([&] {
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                failure_ = "number out of range";
            } else {
                version_ = static_cast<int64_t>(value);
            }
        });
    }
    bool number_float(number_float_t value, const string_t&) override {
        return scalar([&] {
            if (value != std::trunc(value) || value < -9.2e18 || value > 9.2e18) {
                failure_ = "expected a whole number";
            } else {
                version_ = static_cast<int64_t>(value);
            }
        });
    }
    bool string(string_t&) override { return scalar([&] { failure_ = "expected a whole number"; }); }
    bool binary(binary_t&) override { return scalar([&] { failure_ = "expected a whole number"; }); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override {
        if (depth_ == 1) atVersion_ = key == "version";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        throw DecodingError({}, std::string("malformed JSON: ") + error.what());
    }

private:
    // A value at the top level of the document (not an object) or under "version".
    template <class Take>
    bool scalar(Take take) {
        if (depth_ == 0) throw DecodingError({}, "the state file does not hold a JSON object");
        if (depth_ == 1 && atVersion_) {
            failure_.reset();
            take();
        }
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0 && !object) throw DecodingError({}, "the state file does not hold a JSON object");
        if (depth_ == 1 && atVersion_) {
            failure_ = "expected a whole number";
            atVersion_ = false;
        }
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    size_t depth_ = 0;
    bool atVersion_ = false;
    int64_t version_ = 1;
    std::optional<std::string> failure_;
};

DecodedState decodeDocument(const Json& document) {
    auto report = std::make_shared<DecodingLossReport>();
    TarvikState state = JsonReader(document, DecodingContext{.lossReport = report}).read<TarvikState>();
    return {std::move(state), report->droppedPaths()};
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

[[noreturn]] void failFile(const std::string& step, const std::filesystem::path& path, const std::error_code& error) {
    throw FileError("Could not " + step + " " + path.string() + ": " + error.message());
}

// The home folder, or one of the folders above it (the root included). A home folder that cannot
// be found or resolved counts as held: removal is refused rather than guessed.
bool holdsHome(const std::filesystem::path& canonicalFolder, const Environment& environment) {
    if (canonicalFolder == canonicalFolder.root_path()) return true;
    std::filesystem::path home;
    try {
        home = DataFolder::home(environment);
    } catch (const FileError&) {
        return true;
    }
    std::error_code error;
    home = std::filesystem::weakly_canonical(home, error);
    if (error) return true;
    const std::filesystem::path relative = home.lexically_relative(canonicalFolder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

StateStoreError StateStoreError::unsupportedVersion(int64_t version) {
    StateStoreError error(Kind::unsupportedVersion,
                          "Tarvik state version " + std::to_string(version) + " is newer than this app supports.");
    error.version_ = version;
    return error;
}

StateStoreError StateStoreError::corruptState(std::filesystem::path backupPath, std::string reason) {
    StateStoreError error(Kind::corruptState, "Tarvik could not read its local state. The original was preserved at " +
                                                  backupPath.string() + ". " + reason);
    error.backupPath_ = std::move(backupPath);
    error.reason_ = std::move(reason);
    return error;
}

LocalStateStore::LocalStateStore(std::filesystem::path fileURL, Collaborators collaborators)
    : fileURL_(std::filesystem::absolute(fileURL).lexically_normal()), collaborators_(std::move(collaborators)) {
    if (!collaborators_.clock) collaborators_.clock = std::make_shared<SystemWallClock>();
}

LocalStateStore LocalStateStore::forEnvironment(const Environment& environment, Collaborators collaborators) {
    if (!collaborators.environment) collaborators.environment = environment;
    const std::filesystem::path folder = DataFolder::location(environment);
    const auto configured = environment.find(DataFolder::environmentVariable);
    if (configured == environment.end() || configured->second.empty()) {
        createPrivateDirectories(DataFolder::userDataHome(environment));
    }
    return LocalStateStore(folder / fileName, std::move(collaborators));
}

std::filesystem::path LocalStateStore::dataFolder() const { return fileURL_.parent_path(); }

std::filesystem::path LocalStateStore::resetMarkerURL() const { return DataFolder::sibling(dataFolder(), ".reset-pending"); }

int64_t LocalStateStore::storedVersion(std::string_view bytes) {
    VersionPeek peek;
    Json::sax_parse(bytes, &peek);
    return peek.version();
}

DecodedState LocalStateStore::decode(std::string_view bytes) { return decodeDocument(parseJson(bytes)); }

std::string LocalStateStore::encode(const TarvikState& state) {
    std::string bytes;
    appendPrettyJson(bytes, JsonEncoder(DateEncoding::iso8601).encode(state));
    return bytes;
}

TarvikState LocalStateStore::load() const {
    const std::optional<IdentifiedFile> file = readIdentifiedFileIfExists(fileURL_);
    if (!file) return TarvikState{};

    Json document;
    int64_t version = 0;
    DecodedState decoded;
    try {
        document = parseJson(file->bytes);
        version = peekVersion(document);
        if (version > TarvikState::currentVersion) throw StateStoreError::unsupportedVersion(version);
        decoded = decodeDocument(document);
    } catch (const DecodingError& error) {
        throw StateStoreError::corruptState(preserveCorruptState(), error.what());
    }

    if (!decoded.droppedPaths.empty()) {
        log(storageSubsystem, logCategory, LogLevel::error, "Left out {} unreadable state values: {}",
            {decoded.droppedPaths.size(), joined(decoded.droppedPaths, ", ")});
    }
    TarvikState state = StateUpgrades::applying(std::move(decoded.state), version);
    state.version = TarvikState::currentVersion;
    knownFile_ = file->identity;
    return state;
}

void LocalStateStore::save(const TarvikState& state) const {
    const bool knownFile = knownFile_ && fileIdentity(fileURL_) == knownFile_;
    // The file this store wrote last holds the text of every row that has not changed since:
    // the writer copies it from there.
    // Only bytes read from that very file count: one put in its place since (a load of another
    // file, a rename over it between the look and the read) has other text at the kept places.
    std::optional<std::string> previous;
    if (knownFile && written_) {
        try {
            if (std::optional<IdentifiedFile> file = readIdentifiedFileIfExists(fileURL_); file && file->identity == written_->file) {
                previous = std::move(file->bytes);
            }
        } catch (const std::exception&) {
            // Every row is encoded afresh instead.
        }
    }
    if (const std::optional<std::string> existing = knownFile ? std::nullopt : readFileIfExists(fileURL_)) {
        std::optional<int64_t> version;
        try {
            version = storedVersion(*existing);
        } catch (const DecodingError&) {
            // An unreadable file is overwritten; it was copied aside when it was loaded.
        }
        if (version && *version > TarvikState::currentVersion) throw StateStoreError::unsupportedVersion(*version);
    }
    createPrivateDirectories(dataFolder());
    knownFile_.reset();
    const uint64_t previousAnswer = written_ ? written_->answer : 0;
    written_.reset();
    StateFileWriter::Answer answer =
        writer_->encodeAfter(state, previous ? *previous : std::string_view(), previous ? previousAnswer : 0);
    previous.reset();
    const FileIdentity written = writeFileAtomically(fileURL_, answer.bytes, collaborators_.writeHooks);
    if (state.version <= TarvikState::currentVersion) {
        knownFile_ = written;
        written_ = WrittenFile{written, answer.number};
    }
}

std::filesystem::path LocalStateStore::preserveCorruptState() const {
    const std::string timeZone =
        collaborators_.timeZone.empty() ? calendar::currentTimeZone() : collaborators_.timeZone;
    const std::string stamp = calendar::format(collaborators_.clock->now(), "yyyyMMdd-HHmmss", timeZone);
    const std::filesystem::path copy =
        dataFolder() / (fileURL_.stem().string() + ".corrupt-" + stamp + "-" + Uuid::random().text() + ".json");
    writeFileAtomically(copy, readFile(fileURL_));
    return copy;
}

void LocalStateStore::removeDataFolder() const {
    const std::filesystem::path folder = dataFolder();
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    if (error && error != std::errc::no_such_file_or_directory) failFile("inspect", folder, error);
    if (!std::filesystem::exists(status)) return;

    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    if (error) failFile("resolve", folder, error);
    const Environment environment =
        collaborators_.environment ? *collaborators_.environment : DataFolder::processEnvironment();
    if (holdsHome(canonical, environment)) {
        throw FileError("Tarvik will not remove " + canonical.string() +
                        ": it is the home folder or a folder above it, not a folder of Tarvik's own.");
    }
    // Something other than a folder at the data folder's path is not Tarvik's.
    if (!std::filesystem::is_directory(canonical, error)) return;

    const std::string stateFileName = fileURL_.filename().string();
    std::vector<std::filesystem::path> own;
    for (std::filesystem::directory_iterator entries(canonical, error), end; !error && entries != end;
         entries.increment(error)) {
        if (DataFolder::isOwnEntry(entries->path().filename().string(), stateFileName)) own.push_back(entries->path());
    }
    if (error) failFile("list", canonical, error);
    for (const std::filesystem::path& entry : own) {
        std::filesystem::remove_all(entry, error);
        if (error) failFile("remove", entry, error);
    }
    // The folder goes only when nothing but Tarvik's entries was in it.
    if (std::filesystem::is_symlink(status) || !std::filesystem::is_empty(canonical, error) || error) return;
    std::filesystem::remove(canonical, error);
    if (error) failFile("remove", canonical, error);
}

void LocalStateStore::deleteAll() const {
    if (collaborators_.discardRestoreMaterial) collaborators_.discardRestoreMaterial(dataFolder());
    removeDataFolder();
}

void LocalStateStore::markResetPending() const {
    const std::filesystem::path marker = resetMarkerURL();
    createPrivateDirectories(marker.parent_path());
    writeFileAtomically(marker, resetMarkerContent);
}

void LocalStateStore::completePendingReset() const {
    const std::filesystem::path marker = resetMarkerURL();
    std::error_code error;
    const auto status = std::filesystem::symlink_status(marker, error);
    // A marker that cannot be inspected may well be there: the reset waits instead of being forgotten.
    if (error && error != std::errc::no_such_file_or_directory) failFile("inspect", marker, error);
    if (!std::filesystem::exists(status)) return;
    deleteAll();
    clearResetMarker();
}

size_t LocalStateStore::removeStaleTemporaries() const {
    const std::optional<Date> started = processStartTime();
    if (!started) return 0;
    const std::string stateFileName = fileURL_.filename().string();
    const std::string markerName = resetMarkerURL().filename().string();
    size_t removed = removeAtomicWriteTemporaries(
        dataFolder(), [&](std::string_view target) { return DataFolder::isOwnEntry(target, stateFileName); },
        *started);
    removed += removeAtomicWriteTemporaries(
        resetMarkerURL().parent_path(), [&](std::string_view target) { return target == markerName; }, *started);
    return removed;
}

void LocalStateStore::clearResetMarker() const {
    const std::filesystem::path marker = resetMarkerURL();
    std::error_code error;
    std::filesystem::remove(marker, error);
    if (error && error != std::errc::no_such_file_or_directory) failFile("remove", marker, error);
}

}  // namespace tarvik
