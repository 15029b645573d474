// A desktop file from fuzz input, as any package or the person may drop one into an applications
// folder, read as an entry and by a scan of its folder: nothing crashes, an entry keeps its file and
// a name, its texts come trimmed, its program is a file name, the scan lists the file at most once
// and as the entry read alone, and its running processes are named by the entry once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/text.hpp"
#include "platform/linux/installed_applications.hpp"
#include "support/fuzz_scratch_folder.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path& made = tarvik::testing::fuzzScratchFolder("installed-applications");
        std::filesystem::create_directories(made / "applications" / "nested.desktop");
        return made;
    }();
    return folder;
}

void write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void require(bool promise) {
    if (!promise) std::abort();
}

// Trimmed as the reader promises: valid UTF-8, and neither end white space or a control character.
bool trimmed(const std::string& text) {
    if (!tarvik::text::isValidUtf8(text)) return false;
    if (text.empty()) return true;
    const std::u32string scalars = tarvik::text::scalars(text);
    const auto bare = [](char32_t scalar) {
        return tarvik::text::isWhiteSpace(scalar) || scalar < 0x20 || (scalar >= 0x7F && scalar < 0xA0);
    };
    return !bare(scalars.front()) && !bare(scalars.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    namespace apps = InstalledApplications;
    const std::filesystem::path folder = scratch() / "applications";
    const std::filesystem::path file = folder / "org.example.Fuzz.desktop";
    write(file, data, size);
    // Neither a file whose name only begins with ".desktop" nor a folder is an entry.
    write(folder / "org.example.Fuzz.desktop~", data, size);
    write(folder / "nested.desktop" / "inner.desktop", data, size);

    const apps::Entry entry = apps::application(file);
    require(entry.file == file);
    require(!entry.application.displayName.empty());
    require(!entry.application.bundleIdentifier || *entry.application.bundleIdentifier == "org.example.Fuzz");
    if (entry.application.bundleIdentifier) {
        require(entry.application.displayName == "org.example.Fuzz" || trimmed(entry.application.displayName));
        require(trimmed(entry.iconName) && trimmed(entry.windowClass));
    }
    require(text::isValidUtf8(entry.executable) && entry.executable.find('/') == std::string::npos);

    const std::vector<apps::Entry> listed = apps::scan({folder, scratch() / "missing"});
    require(listed.size() <= 1);
    if (listed.empty()) return 0;
    require(listed.front() == entry);

    if (!entry.application.bundleIdentifier) return 0;
    // Its process, known by its id (in any case), its window class or its program, is listed once.
    std::vector<FrontmostApplicationContext> running{
        {.processIdentifier = 10, .processStartedAt = std::nullopt, .appName = "", .bundleIdentifier = text::uppercased(*entry.application.bundleIdentifier)},
        {.processIdentifier = 11, .processStartedAt = std::nullopt, .appName = entry.windowClass, .bundleIdentifier = std::nullopt},
        {.processIdentifier = 12, .processStartedAt = std::nullopt, .appName = entry.executable, .bundleIdentifier = std::nullopt}};
    const std::vector<BlockedApplication> named = apps::namedRunningApplications(running, listed);
    require(named.size() == 1 && named.front() == entry.application);
    return 0;
}
