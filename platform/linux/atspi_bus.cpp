#include "platform/linux/atspi_bus.hpp"

#include <cstdlib>
#include <mutex>

#include "capture/accessibility_error.hpp"
#include "foundation/clock.hpp"

namespace tarvik::atspi {

namespace {

std::shared_ptr<GDBusConnection> adopt(GDBusConnection* connection) {
    if (!connection) return nullptr;
    return std::shared_ptr<GDBusConnection>(connection, [](GDBusConnection* owned) { g_object_unref(owned); });
}

// The address the desktop publishes: the environment first (set by the session for its
// children), else the session bus's accessibility service.
std::optional<std::string> accessibilityBusAddress() {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return std::string(address);
    const std::shared_ptr<GDBusConnection> session = sessionBus();
    if (!session) return std::nullopt;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  2000, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return std::nullopt;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    if (result.empty()) return std::nullopt;
    return result;
}

std::mutex connectionMutex;
std::shared_ptr<GDBusConnection> connectionInstance;

class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

}  // namespace

std::shared_ptr<GDBusConnection> privateBus(const std::string& address) {
    // The handshake is bounded: a bus that accepts the connection and never answers must not
    // hold its caller, so the connection is made on a private context and cancelled at the limit.
    struct Outcome {
        GDBusConnection* connection = nullptr;
        bool done = false;
    };
    Outcome outcome;
    GMainContext* context = g_main_context_new();
    GCancellable* cancellable = g_cancellable_new();
    {
        ContextScope scope(context);
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable,
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<Outcome*>(data);
                GError* error = nullptr;
                answer->connection = g_dbus_connection_new_for_address_finish(result, &error);
                if (error) g_error_free(error);
                answer->done = true;
            },
            &outcome);
        const SystemMonotonicClock clock;
        const double deadline = clock.seconds() + connectLimitMilliseconds / 1000.0;
        while (!outcome.done) {
            const double left = deadline - clock.seconds();
            if (left <= 0) {
                g_cancellable_cancel(cancellable);
                while (!outcome.done) g_main_context_iteration(context, TRUE);
                break;
            }
            // Wakes the wait at the limit; removed by the iteration it ends.
            GSource* limit = g_timeout_source_new(static_cast<guint>(left * 1000.0) + 1);
            g_source_set_callback(limit, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(limit, context);
            g_main_context_iteration(context, TRUE);
            g_source_destroy(limit);
            g_source_unref(limit);
        }
    }
    g_object_unref(cancellable);
    g_main_context_unref(context);
    if (!outcome.connection) return nullptr;
    g_dbus_connection_set_exit_on_close(outcome.connection, FALSE);
    return adopt(outcome.connection);
}

std::shared_ptr<GDBusConnection> privateBus(GBusType type) {
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
    if (!address) return nullptr;
    std::shared_ptr<GDBusConnection> result = privateBus(std::string(address));
    g_free(address);
    return result;
}

namespace {

// A connection made for every question would cost a handshake and a bus registration each time
// (several per capture poll); one is kept per bus instead, and made again when its bus closed it or
// the bus's address changed.
struct KeptBus {
    std::mutex mutex;
    std::shared_ptr<GDBusConnection> connection;
    std::string address;
};

std::shared_ptr<GDBusConnection> keptBus(GBusType type) {
    static KeptBus session;
    static KeptBus system;
    KeptBus& kept = type == G_BUS_TYPE_SYSTEM ? system : session;
    gchar* found = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
    if (!found) return nullptr;
    const std::string address = found;
    g_free(found);
    std::lock_guard lock(kept.mutex);
    if (kept.connection && kept.address == address && !g_dbus_connection_is_closed(kept.connection.get())) {
        return kept.connection;
    }
    kept.connection = privateBus(address);
    kept.address = address;
    return kept.connection;
}

}  // namespace

std::shared_ptr<GDBusConnection> sessionBus() { return keptBus(G_BUS_TYPE_SESSION); }
std::shared_ptr<GDBusConnection> systemBus() { return keptBus(G_BUS_TYPE_SYSTEM); }

std::shared_ptr<GDBusConnection> accessibilityBus() {
    {
        std::lock_guard lock(connectionMutex);
        if (connectionInstance && !g_dbus_connection_is_closed(connectionInstance.get())) return connectionInstance;
    }
    // Asked and connected outside the lock, so no caller waits on another's bus traffic; when two
    // connect at once, the first connection kept serves both.
    const std::optional<std::string> address = accessibilityBusAddress();
    if (!address) throw AccessibilityError(AccessibilityErrorCode::apiDisabled);
    // A vanished bus must not end this process.
    std::shared_ptr<GDBusConnection> connection = privateBus(*address);
    if (!connection) throw AccessibilityError(AccessibilityErrorCode::apiDisabled);
    std::lock_guard lock(connectionMutex);
    if (connectionInstance && !g_dbus_connection_is_closed(connectionInstance.get())) return connectionInstance;
    connectionInstance = std::move(connection);
    return connectionInstance;
}

int errorCode(const GError* error) {
    using Code = AccessibilityErrorCode;
    if (!error) return static_cast<int>(Code::failure);
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_TIMED_OUT: return static_cast<int>(Code::cannotComplete);
            case G_IO_ERROR_CLOSED: return static_cast<int>(Code::apiDisabled);
            default: return static_cast<int>(Code::failure);
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
                return static_cast<int>(Code::cannotComplete);
            case G_DBUS_ERROR_UNKNOWN_OBJECT:
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                return static_cast<int>(Code::invalidElement);
            case G_DBUS_ERROR_UNKNOWN_METHOD:
            case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            case G_DBUS_ERROR_UNKNOWN_PROPERTY:
            case G_DBUS_ERROR_NOT_SUPPORTED:
                return static_cast<int>(Code::attributeUnsupported);
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER:
                return static_cast<int>(Code::apiDisabled);
            case G_DBUS_ERROR_INVALID_ARGS:
                return static_cast<int>(Code::illegalArgument);
            default: break;
        }
    }
    // Toolkits name a vanished object in their own words.
    if (g_dbus_error_is_remote_error(error)) {
        gchar* name = g_dbus_error_get_remote_error(error);
        const std::string remote = name ? name : "";
        g_free(name);
        if (remote == "org.freedesktop.DBus.Error.UnknownObject" || remote == "org.a11y.atspi.Error.Defunct")
            return static_cast<int>(Code::invalidElement);
    }
    return static_cast<int>(Code::failure);
}

std::optional<ObjectReference> ObjectReference::fromText(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    return ObjectReference{std::string(text.substr(0, slash)), std::string(text.substr(slash))};
}

std::optional<ObjectReference> ObjectReference::fromVariant(GVariant* value) {
    if (!value) return std::nullopt;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        std::optional<ObjectReference> result = fromVariant(inner);
        g_variant_unref(inner);
        return result;
    }
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) return std::nullopt;
    const gchar* busName = nullptr;
    const gchar* path = nullptr;
    g_variant_get(value, "(&s&o)", &busName, &path);
    return ObjectReference{busName, path};
}

Reply::~Reply() {
    if (value) g_variant_unref(value);
}

struct AtspiCalls::Pending {
    AtspiCalls* owner;
    ObjectReference object;
    const char* interface;
    const char* method;
    GVariant* parameters;
    int timeoutMilliseconds;
    std::function<void(const Reply&)> then;
    ReplyHandle reply;
};

AtspiCalls::AtspiCalls(std::shared_ptr<GDBusConnection> connection)
    : connection_(std::move(connection)), context_(g_main_context_new()), cancellable_(g_cancellable_new()) {}

AtspiCalls::~AtspiCalls() {
    for (const std::unique_ptr<Pending>& pending : queued_) {
        if (pending->parameters) g_variant_unref(pending->parameters);
    }
    queued_.clear();
    g_cancellable_cancel(cancellable_);
    {
        ContextScope scope(context_);
        while (inFlight_ > 0) g_main_context_iteration(context_, TRUE);
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
}

ReplyHandle AtspiCalls::call(const ObjectReference& object, const char* interface, const char* method, GVariant* parameters,
                             int timeoutMilliseconds, std::function<void(const Reply&)> then, bool urgent) {
    auto pending = std::make_unique<Pending>(Pending{this, object, interface, method,
                                                     parameters ? g_variant_ref_sink(parameters) : nullptr,
                                                     timeoutMilliseconds, std::move(then), std::make_shared<Reply>()});
    ReplyHandle reply = pending->reply;
    if (inFlight_ >= maximumInFlight) {
        if (urgent) queued_.push_front(std::move(pending));
        else queued_.push_back(std::move(pending));
    } else {
        send(std::move(pending));
    }
    return reply;
}

void AtspiCalls::send(std::unique_ptr<Pending> pending) {
    ContextScope scope(context_);
    ++inFlight_;
    ++statistics_.calls;
    if (inFlight_ > statistics_.mostInFlight) statistics_.mostInFlight = inFlight_;
    Pending* raw = pending.release();
    GVariant* parameters = raw->parameters;
    raw->parameters = nullptr;
    // The registry is started on demand by the bus; an application never is.
    const GDBusCallFlags flags =
        raw->object.busName == "org.a11y.atspi.Registry" ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START;
    g_dbus_connection_call(
        connection_.get(), raw->object.busName.c_str(), raw->object.path.c_str(), raw->interface, raw->method, parameters,
        nullptr, flags, raw->timeoutMilliseconds, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            (void)source;
            auto* finishedCall = static_cast<Pending*>(data);
            finishedCall->owner->finished(finishedCall, result);
        },
        raw);
    if (parameters) g_variant_unref(parameters);
}

void AtspiCalls::finished(Pending* raw, GAsyncResult* result) {
    std::unique_ptr<Pending> pending(raw);
    --inFlight_;
    GError* error = nullptr;
    pending->reply->value = g_dbus_connection_call_finish(connection_.get(), result, &error);
    if (error) {
        pending->reply->error = errorCode(error);
        g_error_free(error);
    }
    pending->reply->done = true;
    const bool cancelled = g_cancellable_is_cancelled(cancellable_);
    if (!cancelled) {
        while (!queued_.empty() && inFlight_ < maximumInFlight) {
            std::unique_ptr<Pending> next = std::move(queued_.front());
            queued_.pop_front();
            send(std::move(next));
        }
        if (pending->then) pending->then(*pending->reply);
    }
}

const Reply& AtspiCalls::wait(const ReplyHandle& reply) {
    ContextScope scope(context_);
    while (!reply->done) {
        if (inFlight_ == 0 && !queued_.empty()) {
            std::unique_ptr<Pending> next = std::move(queued_.front());
            queued_.pop_front();
            send(std::move(next));
            continue;
        }
        g_main_context_iteration(context_, TRUE);
    }
    return *reply;
}

void AtspiCalls::waitAll(const std::vector<ReplyHandle>& replies) {
    for (const ReplyHandle& reply : replies) wait(reply);
}

}  // namespace tarvik::atspi
