#include "support/appearance_portal.hpp"

#include <gio/gio.h>

namespace tarvik::testing {
namespace {

constexpr const char* portalXml = R"xml(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)xml";

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";

}  // namespace

AppearancePortal::AppearancePortal(const std::string& busAddress, uint32_t scheme)
    : scheme_(std::make_unique<std::atomic<uint32_t>>(scheme)),
      service_(busAddress, "org.freedesktop.portal.Desktop", portalXml,
               [held = scheme_.get()](GDBusConnection* connection, GDBusNodeInfo* info) {
                   static const GDBusInterfaceVTable settings = {
                       [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer scheme) {
                           const uint32_t value = *static_cast<std::atomic<uint32_t>*>(scheme);
                           g_dbus_method_invocation_return_value(invocation,
                                                                 g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(value))));
                       },
                       nullptr, nullptr, {}};
                   g_dbus_connection_register_object(connection, portalPath, info->interfaces[0], &settings, held, nullptr, nullptr);
               }) {}

void AppearancePortal::change(uint32_t scheme) {
    *scheme_ = scheme;
    g_dbus_connection_emit_signal(service_.connection(), nullptr, portalPath, "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(service_.connection(), nullptr, nullptr);
}

}  // namespace tarvik::testing
