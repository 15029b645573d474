// Another program's window property from fuzz input, read as each property the X11 layer reads
// (its process, its window types, its class, the active window and the client list): the first
// byte is the format the server reports, the rest the value. Nothing crashes or reads past it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/x11_property_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    if (size == 0) return 0;
    const uint8_t format = data[0];
    const std::span<const uint8_t> value(data + 1, size - 1);
    (void)X11PropertyValues::processIdentifier(X11PropertyValues::cardinals(format, value, 1));
    const uint32_t parts[] = {0, 301, 302, 303};
    (void)X11PropertyValues::namesAnyType(X11PropertyValues::cardinals(format, value, 8), parts);
    (void)X11PropertyValues::cardinals(format, value, 4096);
    (void)X11PropertyValues::windowClass(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    return 0;
}
