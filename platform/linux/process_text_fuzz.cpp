// Texts of /proc from fuzz input through their readers: a process's stat line (a command name may
// hold spaces and parentheses), its control groups, a Flatpak sandbox's info file and a window's
// class. They answer nothing for what does not parse, never crash.
#include <cstddef>
#include <cstdint>

#include "foundation/process_start.hpp"
#include "platform/linux/process_identity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)parseProcessStat(input);
    (void)ProcessIdentity::startTicks(input);
    (void)ProcessIdentity::desktopEntryFromControlGroup(input);
    (void)ProcessIdentity::desktopEntryFromFlatpakInfo(input);
    const size_t split = input.find('\0');
    (void)ProcessIdentity::desktopEntryFromWindowClass(input.substr(0, split),
                                                        split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    return 0;
}
