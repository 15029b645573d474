#include "support/bus_service.hpp"

#include <gio/gio.h>

#include <future>
#include <stdexcept>

namespace tarvik::testing {

struct BusService::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
};

BusService::BusService(const std::string& busAddress, const std::string& name, const char* introspectionXml,
                       Registration registerObjects)
    : state_(std::make_unique<State>()) {
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    state_->info = g_dbus_node_info_new_for_xml(introspectionXml, nullptr);
    std::promise<std::string> started;
    std::future<std::string> outcome = started.get_future();
    thread_ = std::thread([this, busAddress, name, &registerObjects, &started] {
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
        registerObjects(state_->connection, state_->info);
        GVariant* reply = g_dbus_connection_call_sync(
            state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name.c_str(), 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        } else {
            g_error_free(error);
        }
        // 1 is "primary owner".
        started.set_value(result == 1 ? "" : "the test bus refused the name " + name);
        if (result == 1) g_main_loop_run(state_->loop);
        g_main_context_pop_thread_default(state_->context);
    });
    const std::string failure = outcome.get();
    if (!failure.empty()) {
        thread_.join();
        throw std::runtime_error(failure);
    }
}

_GDBusConnection* BusService::connection() const { return state_->connection; }

BusService::~BusService() {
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
