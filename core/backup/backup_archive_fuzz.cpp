// Arbitrary bytes as a backup file: reading its manifest and unpacking it may refuse the file
// with a backup error, never crash, hang or leave anything outside the destination, and a
// refused unpack leaves no destination behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backup/backup_reader.hpp"

namespace {

using namespace tarvik;

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-archive-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path archive = scratch() / "input.tarvikbackup";
    const std::filesystem::path destination = scratch() / "unpacked";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        BackupReader::readManifest(archive);
    } catch (const BackupFileError&) {
    }
    try {
        BackupReader::unpack(archive, destination);
    } catch (const BackupFileError&) {
        if (std::filesystem::exists(destination)) std::abort();
    }
    std::filesystem::remove_all(destination);
    for (const auto& entry : std::filesystem::directory_iterator(scratch())) {
        if (entry.path() != archive) std::abort();
    }
    return 0;
}
