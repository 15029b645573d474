#include "platform/linux/x11_property_values.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvik::X11PropertyValues {

std::vector<uint32_t> cardinals(uint8_t format, std::span<const uint8_t> value, uint32_t limit) {
    std::vector<uint32_t> result;
    if (format != 32) return result;
    const size_t count = std::min<size_t>(value.size() / sizeof(uint32_t), limit);
    result.resize(count);
    // Copied, not cast: the bytes need not be aligned for a 32-bit read.
    if (count > 0) std::memcpy(result.data(), value.data(), count * sizeof(uint32_t));
    return result;
}

std::optional<int32_t> processIdentifier(std::span<const uint32_t> values) {
    if (values.empty() || values.front() == 0 || values.front() > 0x7fffffffU) return std::nullopt;
    return static_cast<int32_t>(values.front());
}

bool namesAnyType(std::span<const uint32_t> types, std::span<const uint32_t> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](uint32_t type) {
        return type != 0 && std::find(types.begin(), types.end(), type) != types.end();
    });
}

std::optional<X11Windows::WindowClass> windowClass(std::string_view value) {
    const size_t split = value.find('\0');
    if (split == std::string_view::npos) return std::nullopt;
    X11Windows::WindowClass result{std::string(value.substr(0, split)), std::string(value.substr(split + 1))};
    if (const size_t end = result.windowClass.find('\0'); end != std::string::npos) result.windowClass.resize(end);
    if (result.instance.empty() && result.windowClass.empty()) return std::nullopt;
    return result;
}

}  // namespace tarvik::X11PropertyValues
