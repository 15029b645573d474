#include "support/login_session_stand_in.hpp"

#include <gio/gio.h>

#include <cstring>
#include <future>
#include <stdexcept>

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

struct LoginSessionStandIn::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
};

LoginSessionStandIn::LoginSessionStandIn(const std::string& busAddress) : state_(std::make_unique<State>()) {
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    state_->info = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
    std::promise<std::string> started;
    std::future<std::string> outcome = started.get_future();
    thread_ = std::thread([this, busAddress, &started] {
        g_main_context_push_thread_default(state_->context);
        GError* error = nullptr;
        state_->connection = g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!state_->connection) {
            g_error_free(error);
            started.set_value("no connection to the test bus");
            g_main_context_pop_thread_default(state_->context);
            return;
        }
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
        g_dbus_connection_register_object(state_->connection, "/org/freedesktop/login1", state_->info->interfaces[0],
                                          &manager, this, nullptr, nullptr);
        g_dbus_connection_register_object(state_->connection, sessionPath, state_->info->interfaces[1], &session, this,
                                          nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, &error);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        } else {
            g_error_free(error);
        }
        // 1 is "primary owner".
        started.set_value(result == 1 ? "" : "the test bus refused the logind name");
        if (result == 1) g_main_loop_run(state_->loop);
        g_main_context_pop_thread_default(state_->context);
    });
    const std::string failure = outcome.get();
    if (!failure.empty()) {
        thread_.join();
        throw std::runtime_error(failure);
    }
}

void LoginSessionStandIn::setLocked(bool locked) {
    locked_ = locked;
    announce(state_->connection, "LockedHint", locked);
}

void LoginSessionStandIn::setActive(bool active) {
    active_ = active;
    announce(state_->connection, "Active", active);
}

void LoginSessionStandIn::sendLock() {
    emit(state_->connection, sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
}

void LoginSessionStandIn::sendUnlock() {
    emit(state_->connection, sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr);
}

void LoginSessionStandIn::sleepAndWake() {
    for (const bool sleeping : {true, false}) {
        emit(state_->connection, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
             g_variant_new("(b)", static_cast<gboolean>(sleeping)));
    }
}

LoginSessionStandIn::~LoginSessionStandIn() {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        state_->loop, nullptr);
    g_source_attach(quit, state_->context);
    g_source_unref(quit);
    if (thread_.joinable()) thread_.join();
    if (state_->connection) {
        g_dbus_connection_close_sync(state_->connection, nullptr, nullptr);
        g_object_unref(state_->connection);
    }
    g_dbus_node_info_unref(state_->info);
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
}

}  // namespace tarvik::testing
