#pragma once

// The desktop portal's appearance setting on a test's session bus, as a desktop offers it to the
// programs it starts: Read answers the color-scheme (0 no preference, 1 dark, 2 light) wrapped in
// one more variant, as older portals do, and change() switches it and signals SettingChanged, as
// the desktop does when the person switches.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "support/bus_service.hpp"

namespace tarvik::testing {

class AppearancePortal {
public:
    // Throws std::runtime_error when the bus refuses the portal's name.
    AppearancePortal(const std::string& busAddress, uint32_t scheme);
    void change(uint32_t scheme);

private:
    std::unique_ptr<std::atomic<uint32_t>> scheme_;
    BusService service_;
};

}  // namespace tarvik::testing
