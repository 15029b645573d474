#include "backup/backup_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "backup/backup_archive.hpp"
#include "backup/sha256.hpp"
#include "foundation/files.hpp"
#include "foundation/json.hpp"
#include "model/data_folder.hpp"

namespace tarvik {

namespace {

constexpr size_t pieceSize = 1024 * 1024;

[[noreturn]] void failSystem(const std::string& context) {
    const int error = errno;
    throw BackupSystemError(error, context + ": " + std::strerror(error));
}

// Reads the file in 1 MiB pieces, handing each to `consume`. Throws BackupSystemError.
void readInPieces(const std::filesystem::path& file, const std::function<void(const char*, size_t)>& consume) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failSystem("open " + file.filename().string());
    std::vector<char> buffer(pieceSize);
    while (true) {
        const ssize_t read = ::read(fd, buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            failSystem("read " + file.filename().string());
        }
        if (read == 0) break;
        consume(buffer.data(), static_cast<size_t>(read));
    }
    ::close(fd);
}

std::string readWhole(const std::filesystem::path& file) {
    std::string bytes;
    readInPieces(file, [&](const char* piece, size_t size) { bytes.append(piece, size); });
    return bytes;
}

bool isWholeNumber(const Json& value) { return value.is_number_integer(); }

BackupManifest::FileRecord fileRecord(const Json& value) {
    if (!value.is_object()) throw BackupFileError::invalidManifest();
    const auto size = value.find("byteSize");
    const auto digest = value.find("sha256");
    if (size == value.end() || digest == value.end() || !isWholeNumber(*size) || !digest->is_string()) {
        throw BackupFileError::invalidManifest();
    }
    if (size->is_number_unsigned() && size->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw BackupFileError::invalidManifest();
    }
    return {size->get<int64_t>(), digest->get<std::string>()};
}

// Reads only the top-level "version" of a state file without building the document.
class StateVersionPeek : public nlohmann::json_sax<Json> {
public:
    std::optional<int64_t> version() const { return version_; }
    bool isObject() const { return isObject_; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t number) override {
        if (atVersion()) version_ = number;
        return value();
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (atVersion() && number <= static_cast<number_unsigned_t>(INT64_MAX)) version_ = static_cast<int64_t>(number);
        return value();
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) isObject_ = true;
        ++depth_;
        return true;
    }
    bool key(string_t& key) override {
        keyIsVersion_ = depth_ == 1 && key == "version";
        return true;
    }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool atVersion() const { return depth_ == 1 && keyIsVersion_; }
    bool value() {
        keyIsVersion_ = false;
        return true;
    }
    bool end() {
        --depth_;
        keyIsVersion_ = false;
        return true;
    }

    int depth_ = 0;
    bool keyIsVersion_ = false;
    bool isObject_ = false;
    std::optional<int64_t> version_;
};

BackupManifest unpackChecked(const std::filesystem::path& backup, const std::filesystem::path& destination) {
    BackupLocation::createPrivateDirectory(destination);
    BackupArchive::decode(backup, destination);
    const BackupManifest manifest =
        BackupReader::decodeManifest(readWhole(destination / BackupManifest::manifestEntry));

    for (const std::string_view name : {BackupManifest::stateEntry, BackupManifest::databaseEntry}) {
        const auto expected = manifest.files.find(std::string(name));
        if (expected == manifest.files.end() || BackupReader::record(destination / name) != expected->second) {
            throw BackupFileError::fileMismatch(std::string(name));
        }
    }
    if (BackupReader::stateVersion(readWhole(destination / BackupManifest::stateEntry)) != manifest.stateVersion) {
        throw BackupFileError::fileMismatch(std::string(BackupManifest::stateEntry));
    }

    SqliteConnection database(destination / BackupManifest::databaseEntry, SqliteOpenMode::readOnly);
    database.distrustSchema();
    const std::vector<std::string> migrations = BackupReader::migrationList(database);
    if (migrations != manifest.databaseMigrations) {
        throw BackupFileError::fileMismatch(std::string(BackupManifest::databaseEntry));
    }
    try {
        database.close();
    } catch (const SqliteError&) {
        // The read is complete; a refused close changes nothing in the files.
    }
    return manifest;
}

}  // namespace

namespace BackupReader {

BackupManifest decodeManifest(std::string_view bytes) {
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) throw BackupFileError::invalidManifest();
    auto member = [&](const char* key) -> const Json& {
        const auto found = document.find(key);
        if (found == document.end()) throw BackupFileError::invalidManifest();
        return *found;
    };
    const Json& formatVersion = member("formatVersion");
    const Json& appVersion = member("appVersion");
    const Json& appBuild = member("appBuild");
    const Json& stateVersion = member("stateVersion");
    const Json& migrations = member("databaseMigrations");
    const Json& createdAt = member("createdAt");
    const Json& reason = member("reason");
    const Json& files = member("files");
    if (!isWholeNumber(formatVersion) || !appVersion.is_string() || !appBuild.is_string() ||
        !isWholeNumber(stateVersion) || !migrations.is_array() || !createdAt.is_number() || !reason.is_string() ||
        !files.is_object()) {
        throw BackupFileError::invalidManifest();
    }

    BackupManifest manifest;
    if (formatVersion.is_number_unsigned() && formatVersion.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw BackupFileError::invalidManifest();
    }
    manifest.formatVersion = formatVersion.get<int64_t>();
    manifest.appVersion = appVersion.get<std::string>();
    manifest.appBuild = appBuild.get<std::string>();
    if (stateVersion.is_number_unsigned() && stateVersion.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw BackupFileError::invalidManifest();
    }
    manifest.stateVersion = stateVersion.get<int64_t>();
    std::set<std::string> seen;
    for (const Json& identifier : migrations) {
        if (!identifier.is_string()) throw BackupFileError::invalidManifest();
        manifest.databaseMigrations.push_back(identifier.get<std::string>());
        if (!seen.insert(manifest.databaseMigrations.back()).second) throw BackupFileError::invalidManifest();
    }
    manifest.createdAt = Date::fromSecondsSince2001(createdAt.get<double>());
    const auto reasonValue = backupReasonFromRaw(reason.get<std::string>());
    if (!reasonValue) throw BackupFileError::invalidManifest();
    manifest.reason = *reasonValue;
    for (const auto& [name, record] : files.items()) manifest.files[name] = fileRecord(record);

    const bool exactFiles = manifest.files.size() == 2 &&
                            manifest.files.contains(std::string(BackupManifest::stateEntry)) &&
                            manifest.files.contains(std::string(BackupManifest::databaseEntry));
    if (manifest.formatVersion != BackupManifest::currentFormatVersion || !exactFiles || manifest.stateVersion < 0) {
        throw BackupFileError::invalidManifest();
    }
    return manifest;
}

BackupManifest::FileRecord record(const std::filesystem::path& file) {
    Sha256 digest;
    int64_t size = 0;
    readInPieces(file, [&](const char* piece, size_t length) {
        digest.update(std::string_view(piece, length));
        size += static_cast<int64_t>(length);
    });
    return {size, digest.hexDigest()};
}

BackupManifest readManifest(const std::filesystem::path& backup) {
    const int fd = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw BackupFileError::invalidArchive();
    try {
        BackupManifest manifest = BackupArchive::readManifest(fd);
        ::close(fd);
        return manifest;
    } catch (const BackupFileError&) {
        ::close(fd);
        throw;
    } catch (const std::exception&) {
        ::close(fd);
        throw BackupFileError::invalidArchive();
    }
}

BackupManifest unpack(const std::filesystem::path& backup, const std::filesystem::path& destination) {
    std::error_code error;
    if (BackupLocation::itemExists(destination)) {
        throw BackupFileError::operationFailed("The unpack destination already exists.");
    }
    try {
        return unpackChecked(backup, destination);
    } catch (const BackupFileError&) {
        std::filesystem::remove_all(destination, error);
        throw;
    } catch (const std::exception&) {
        std::filesystem::remove_all(destination, error);
        throw BackupFileError::invalidArchive();
    }
}

int64_t stateVersion(std::string_view stateBytes) {
    StateVersionPeek peek;
    const bool parsed = Json::sax_parse(stateBytes, &peek);
    if (!parsed || !peek.isObject() || !peek.version()) {
        throw BackupSystemError(0, "The state file has no whole-number version.");
    }
    return *peek.version();
}

std::vector<std::string> migrationList(SqliteConnection& connection) {
    std::vector<std::string> identifiers;
    SqliteStatement statement = connection.prepare("SELECT identifier FROM memory_migrations ORDER BY rowid");
    while (statement.step()) identifiers.push_back(statement.text(0));
    return identifiers;
}

std::vector<std::string> migrationListIfRecorded(SqliteConnection& connection) {
    SqliteStatement exists =
        connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'memory_migrations'");
    if (!exists.step()) return {};
    return migrationList(connection);
}

}  // namespace BackupReader

namespace BackupLocation {

std::filesystem::path directory(const std::filesystem::path& dataFolder) {
    return DataFolder::sibling(dataFolder, " Backups");
}

bool itemExists(const std::filesystem::path& path) {
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
}

void createPrivateDirectory(const std::filesystem::path& folder) {
    createPrivateDirectories(folder);
    if (::chmod(folder.c_str(), 0700) != 0) failSystem("protect " + folder.filename().string());
}

}  // namespace BackupLocation

namespace OfflineDatabase {

bool hasWALFrames(const std::filesystem::path& database) {
    struct stat status{};
    const std::filesystem::path wal = database.string() + "-wal";
    return ::stat(wal.c_str(), &status) == 0 && status.st_size > 0;
}

std::unique_ptr<SqliteConnection> openImmutable(const std::filesystem::path& database) {
    return std::make_unique<SqliteConnection>(database, SqliteOpenMode::readOnlyImmutable);
}

std::unique_ptr<SqliteConnection> openForReading(const std::filesystem::path& database,
                                                 const ImmutableOpener& openImmutableFile) {
    std::error_code error;
    const bool hasJournal = std::filesystem::exists(database.string() + "-journal", error);
    if (!hasWALFrames(database) && !hasJournal) {
        try {
            return openImmutableFile ? openImmutableFile(database) : openImmutable(database);
        } catch (const std::exception&) {
            // A file the immutable open cannot read may still open the ordinary way.
        }
    }
    return std::make_unique<SqliteConnection>(database, SqliteOpenMode::readOnly);
}

}  // namespace OfflineDatabase

}  // namespace tarvik
