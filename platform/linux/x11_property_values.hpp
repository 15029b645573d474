#pragma once

// What other programs' X window properties say, read from the bytes the X server hands over: a
// property's format (8, 16 or 32 bits a value) and its value bytes. Any program may set any
// property of its own windows to anything, so nothing here trusts the format or the length.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/linux/x11_windows.hpp"

namespace tarvik::X11PropertyValues {

// The values of a property of format 32, at most `limit` of them; none for any other format. A
// partial value at the end is left out.
std::vector<uint32_t> cardinals(uint8_t format, std::span<const uint8_t> value, uint32_t limit);

// _NET_WM_PID: the first value when it can be a process id (1 to 2^31 - 1).
std::optional<int32_t> processIdentifier(std::span<const uint32_t> values);

// _NET_WM_WINDOW_TYPE: whether the listed types name any of `wanted`; 0 (no atom) in `wanted`
// matches nothing.
bool namesAnyType(std::span<const uint32_t> types, std::span<const uint32_t> wanted);

// WM_CLASS: the instance name, then the class, each ending in a zero byte; absent without the
// first zero byte, or when both are empty.
std::optional<X11Windows::WindowClass> windowClass(std::string_view value);

}  // namespace tarvik::X11PropertyValues
