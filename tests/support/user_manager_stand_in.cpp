#include "support/user_manager_stand_in.hpp"

#include <gio/gio.h>

namespace tarvik::testing {

namespace {

const char* interfaceXml = R"xml(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <property name="Environment" type="as" access="read"/>
  </interface>
</node>)xml";

}  // namespace

UserManagerStandIn::UserManagerStandIn(const std::string& busAddress, std::vector<std::string> environment)
    : environment_(std::move(environment)) {
    service_ = std::make_unique<BusService>(
        busAddress, "org.freedesktop.systemd1", interfaceXml, [this](GDBusConnection* connection, GDBusNodeInfo* info) {
            static const GDBusInterfaceVTable manager = {
                nullptr,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                   gpointer data) -> GVariant* {
                    const auto* self = static_cast<const UserManagerStandIn*>(data);
                    GVariantBuilder entries;
                    g_variant_builder_init(&entries, G_VARIANT_TYPE("as"));
                    for (const std::string& entry : self->environment_) g_variant_builder_add(&entries, "s", entry.c_str());
                    return g_variant_builder_end(&entries);
                },
                nullptr, {}};
            g_dbus_connection_register_object(connection, "/org/freedesktop/systemd1", info->interfaces[0], &manager,
                                              this, nullptr, nullptr);
        });
}

}  // namespace tarvik::testing
