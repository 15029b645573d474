// Messages from fuzz input through the decoder of the accessibility read's own connections, which
// take in what other applications send: every input is read whole or refused, never a crash, and
// never a type GLib refuses (it warns and leaks what it was handed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <glib.h>

#include "platform/linux/atspi_bus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { std::abort(); }, nullptr);
    (void)handler;
    (void)tarvik::atspi::readsAsWireMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
