#pragma once

// A folder of the fuzz program's own for the files a target writes on every run, named on the first
// call and removed when the program ends. In memory (/dev/shm) where the machine has it: there a file's fsync costs nothing,
// and the code under test syncs what it writes, which on a disk took most of each run.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvik::testing {

inline const std::filesystem::path& fuzzScratchFolder(std::string_view name) {
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder = [name] {
        std::error_code error;
        const std::filesystem::path memory = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0
                                               ? memory
                                               : std::filesystem::temp_directory_path();
        Folder made{base / ("tarvik-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()))};
        std::filesystem::create_directories(made.path);
        return made;
    }();
    return folder.path;
}

}  // namespace tarvik::testing
