// The small files beside the data that a crash or an update can leave half-written, from fuzz
// input: the restore levels marker, a before-update copy's metadata, the pending-restore marker
// and the previous data's expiry stamp. Each is used, refused or put aside; nothing crashes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "backup/backup_restore.hpp"
#include "backup/before_update_backup.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvik-fuzz-side-files-" + std::to_string(::getpid()));
    return folder;
}

void write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    try {
        (void)BeforeUpdateBackup::decodeLevels(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }

    std::filesystem::remove_all(scratch());
    const std::filesystem::path dataFolder = scratch() / "Tarvik";
    const std::filesystem::path pending = scratch() / "Tarvik Backups" / ".before-update";
    std::filesystem::create_directories(dataFolder);
    std::filesystem::create_directories(pending);
    write(pending / "metadata.json", data, size);
    try {
        (void)BeforeUpdateBackup::convertPending(dataFolder, "1.0", "8", {}, "UTC");
    } catch (const std::exception&) {
    }

    const BackupRestore restore(dataFolder);
    for (const char* sideFile : {"Tarvik.restore-pending", "Tarvik.before-restore.created"}) {
        std::filesystem::create_directories(dataFolder);
        std::filesystem::create_directories(scratch() / "Tarvik.before-restore");
        write(scratch() / sideFile, data, size);
        try {
            restore.completePendingRestore(Date{1'800'000'000});
        } catch (const std::exception&) {
        }
    }
    return 0;
}
