#include "backup/backup_manifest.hpp"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "foundation/calendar.hpp"
#include "foundation/json.hpp"

namespace tarvik {

namespace {

constexpr std::array<std::pair<BackupManifest::Reason, std::string_view>, 3> reasonNames{{
    {BackupManifest::Reason::beforeUpdate, "beforeUpdate"},
    {BackupManifest::Reason::daily, "daily"},
    {BackupManifest::Reason::manual, "manual"},
}};

}  // namespace

std::string_view rawValue(BackupManifest::Reason reason) {
    for (const auto& [value, name] : reasonNames) {
        if (value == reason) return name;
    }
    return "manual";
}

std::optional<BackupManifest::Reason> backupReasonFromRaw(std::string_view text) {
    for (const auto& [value, name] : reasonNames) {
        if (name == text) return value;
    }
    return std::nullopt;
}

std::string encodeManifest(const BackupManifest& manifest) {
    Json files = Json::object();
    for (const auto& [name, record] : manifest.files) {
        files[name] = Json{{"byteSize", record.byteSize}, {"sha256", record.sha256}};
    }
    const Json object{
        {"formatVersion", manifest.formatVersion},
        {"appVersion", manifest.appVersion},
        {"appBuild", manifest.appBuild},
        {"stateVersion", manifest.stateVersion},
        {"databaseMigrations", manifest.databaseMigrations},
        {"createdAt", manifest.createdAt.secondsSince2001()},
        {"reason", std::string(rawValue(manifest.reason))},
        {"files", files},
    };
    // A "/" can only stand inside a JSON string, so escaping every one keeps the document's
    // meaning while writing slashes the way the manifest's readers expect.
    const std::string compact = dumpJson(object);
    std::string escaped;
    escaped.reserve(compact.size());
    for (const char character : compact) {
        if (character == '/') escaped.push_back('\\');
        escaped.push_back(character);
    }
    return escaped;
}

std::string backupFileName(Date createdAt, BackupManifest::Reason reason, int attempt, std::string_view timeZone) {
    const std::string zone = timeZone.empty() ? calendar::currentTimeZone() : std::string(timeZone);
    std::string name = "Tarvik Backup " + calendar::format(createdAt, "yyyy-MM-dd HHmm", zone);
    if (attempt >= 2) name += "-" + std::to_string(attempt);
    name += " ";
    name += rawValue(reason);
    name += ".";
    name += BackupManifest::fileExtension;
    return name;
}

std::string sentenceEndingInPeriod(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    if (text.empty() || text.back() != '.') text.push_back('.');
    return text;
}

std::string errorTypeName(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string loggedFailureSentence(const std::exception& failure, const std::filesystem::path& dataFolder) {
    std::string sentence = sentenceEndingInPeriod(failure.what());
    std::string holder = dataFolder.lexically_normal().parent_path().string();
    while (holder.size() > 1 && holder.back() == '/') holder.pop_back();
    if (holder.size() <= 1) return sentence;
    holder.push_back('/');
    constexpr std::string_view shown = "…/";
    for (size_t at = sentence.find(holder); at != std::string::npos; at = sentence.find(holder, at + shown.size())) {
        sentence.replace(at, holder.size(), shown);
    }
    return sentence;
}

BackupFileError BackupFileError::invalidEntry(std::string text) {
    const std::string sentence = "The Tarvik backup has an invalid entry: " + text + ".";
    return BackupFileError(Kind::invalidEntry, std::move(text), sentence);
}

BackupFileError BackupFileError::fileMismatch(std::string name) {
    const std::string sentence = "The Tarvik backup file failed verification: " + name + ".";
    return BackupFileError(Kind::fileMismatch, std::move(name), sentence);
}

BackupFileError BackupFileError::databaseCheckFailed(std::string text) {
    const std::string sentence = "The backup database check failed: " + text + ".";
    return BackupFileError(Kind::databaseCheckFailed, std::move(text), sentence);
}

BackupFileError BackupFileError::operationFailed(std::string text) {
    const std::string sentence = "Tarvik could not save the backup: " + text;
    return BackupFileError(Kind::operationFailed, std::move(text), sentence);
}

BackupFileError BackupFileError::destinationFull() {
    return BackupFileError(Kind::destinationFull, {}, "The backup folder is full. Free some space or choose another folder.");
}

BackupFileError BackupFileError::nameTaken() {
    return BackupFileError(Kind::nameTaken, {}, "A backup with that file name already exists.");
}

BackupFileError BackupFileError::invalidArchive() {
    return BackupFileError(Kind::invalidArchive, {}, "The Tarvik backup archive could not be read.");
}

BackupFileError BackupFileError::invalidManifest() {
    return BackupFileError(Kind::invalidManifest, {}, "The Tarvik backup manifest is missing or invalid.");
}

BackupFileError BackupFileError::stopped() {
    return BackupFileError(Kind::stopped, {}, "Tarvik stopped the backup before it was finished.");
}

}  // namespace tarvik
