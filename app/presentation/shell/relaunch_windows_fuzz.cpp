// The relaunch-windows record from fuzz input (the settings file holds it; anything may have
// written it): refused or read, never a crash, and a record read is written back as the same
// windows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/json.hpp"
#include "presentation/shell/relaunch_windows.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    std::vector<RelaunchWindow> windows;
    try {
        windows = RelaunchWindows::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodingError&) {
        return 0;
    }
    if (RelaunchWindows::decode(RelaunchWindows::encode(windows)) != windows) std::abort();
    return 0;
}
