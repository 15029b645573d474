// An autostart entry from fuzz input, in the person's configuration folder and in the system's:
// its status reads as on, off or unavailable, and switching it on or off rewrites it; nothing
// crashes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/linux/xdg_autostart_login_item.hpp"
#include "support/fuzz_scratch_folder.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path& made = tarvik::testing::fuzzScratchFolder("autostart");
        std::filesystem::create_directories(made / "home" / "autostart");
        std::filesystem::create_directories(made / "system" / "autostart");
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    XdgAutostartLoginItem item({.program = "/usr/bin/tarvik",
                                .configHome = scratch() / "home",
                                .configDirs = std::vector<std::filesystem::path>{scratch() / "system"}});
    const std::filesystem::path system = scratch() / "system" / "autostart" / "com.vostrand.tarvik.desktop";
    std::error_code ignored;
    for (const bool own : {true, false}) {
        std::filesystem::remove(item.entryPath(), ignored);
        std::filesystem::remove(system, ignored);
        std::ofstream(own ? item.entryPath() : system, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        (void)item.status();
        try {
            item.setEnabled(size % 2 == 0);
            (void)item.status();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
