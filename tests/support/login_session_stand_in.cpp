#include "support/login_session_stand_in.hpp"

#include <gio/gio.h>

#include <cstring>

namespace tarvik::testing {

namespace {

const char* interfaceXml = R"xml(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg direction="in" type="u"/><arg direction="out" type="o"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="LockedHint" type="b" access="read"/>
    <property name="Active" type="b" access="read"/>
    <signal name="Lock"/>
    <signal name="Unlock"/>
  </interface>
</node>)xml";

constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";

void emit(GDBusConnection* connection, const char* path, const char* interface, const char* member, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection, nullptr, path, interface, member, parameters, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void announce(GDBusConnection* connection, const char* property, bool value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", property, g_variant_new_boolean(value));
    emit(connection, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}@as)", "org.freedesktop.login1.Session", &changed, g_variant_new_strv(nullptr, 0)));
}

}  // namespace

LoginSessionStandIn::LoginSessionStandIn(const std::string& busAddress) {
    service_ = std::make_unique<BusService>(
        busAddress, "org.freedesktop.login1", interfaceXml, [this](GDBusConnection* connection, GDBusNodeInfo* info) {
            static const GDBusInterfaceVTable manager = {
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) {
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", sessionPath));
                },
                nullptr, nullptr, {}};
            static const GDBusInterfaceVTable session = {
                nullptr,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                   gpointer data) -> GVariant* {
                    auto* self = static_cast<LoginSessionStandIn*>(data);
                    if (std::strcmp(name, "LockedHint") == 0) return g_variant_new_boolean(self->locked_.load());
                    return g_variant_new_boolean(self->active_.load());
                },
                nullptr, {}};
            g_dbus_connection_register_object(connection, "/org/freedesktop/login1", info->interfaces[0], &manager, this,
                                              nullptr, nullptr);
            g_dbus_connection_register_object(connection, sessionPath, info->interfaces[1], &session, this, nullptr,
                                              nullptr);
        });
}

void LoginSessionStandIn::setLocked(bool locked) {
    locked_ = locked;
    announce(service_->connection(), "LockedHint", locked);
}

void LoginSessionStandIn::setActive(bool active) {
    active_ = active;
    announce(service_->connection(), "Active", active);
}

void LoginSessionStandIn::sendLock() {
    emit(service_->connection(), sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
}

void LoginSessionStandIn::sendUnlock() {
    emit(service_->connection(), sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr);
}

void LoginSessionStandIn::sleepAndWake() {
    for (const bool sleeping : {true, false}) {
        emit(service_->connection(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
             g_variant_new("(b)", static_cast<gboolean>(sleeping)));
    }
}

}  // namespace tarvik::testing
