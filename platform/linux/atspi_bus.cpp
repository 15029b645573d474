#include "platform/linux/atspi_bus.hpp"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// The address it was made to, where a read's own connections go too.
std::string connectionAddress;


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

std::string addressOf(const std::shared_ptr<GDBusConnection>& connection) {
    std::lock_guard lock(connectionMutex);
    return connection && connection == connectionInstance ? connectionAddress : std::string();
}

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
    connectionAddress = *address;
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

int errorCode(std::string_view errorName, bool closed, bool applicationConnection) {
    using Code = AccessibilityErrorCode;
    if (closed) return static_cast<int>(applicationConnection ? Code::invalidElement : Code::apiDisabled);
    if (errorName == "org.freedesktop.DBus.Error.NoReply" || errorName == "org.freedesktop.DBus.Error.Timeout" ||
        errorName == "org.freedesktop.DBus.Error.TimedOut")
        return static_cast<int>(Code::cannotComplete);
    if (errorName == "org.freedesktop.DBus.Error.UnknownObject" || errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" || errorName == "org.a11y.atspi.Error.Defunct")
        return static_cast<int>(Code::invalidElement);
    if (errorName == "org.freedesktop.DBus.Error.UnknownMethod" || errorName == "org.freedesktop.DBus.Error.UnknownInterface" ||
        errorName == "org.freedesktop.DBus.Error.UnknownProperty" || errorName == "org.freedesktop.DBus.Error.NotSupported")
        return static_cast<int>(Code::attributeUnsupported);
    if (errorName == "org.freedesktop.DBus.Error.Disconnected" || errorName == "org.freedesktop.DBus.Error.NoServer")
        return static_cast<int>(Code::apiDisabled);
    if (errorName == "org.freedesktop.DBus.Error.InvalidArgs") return static_cast<int>(Code::illegalArgument);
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

namespace {

constexpr const char* registryName = "org.a11y.atspi.Registry";

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000U + static_cast<uint64_t>(now.tv_nsec) / 1000U;
}

void closeWire(sd_bus* bus) {
    if (!bus) return;
    sd_bus_close(bus);
    sd_bus_unref(bus);
}

// Reads what has arrived; false once the connection has closed.
bool drained(sd_bus* bus) {
    for (;;) {
        const int result = sd_bus_process(bus, nullptr);
        if (result < 0) return false;
        if (result == 0) return sd_bus_is_open(bus) > 0;
    }
}

// A connection to the bus (with its greeting) or to an application, ready for calls; null when
// it cannot connect or the handshake does not end within `connectLimitMilliseconds`.
sd_bus* connectWire(const std::string& address, bool messageBus) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, messageBus ? 1 : 0) < 0 ||
        sd_bus_negotiate_fds(bus, 0) < 0 || sd_bus_start(bus) < 0) {
        closeWire(bus);
        return nullptr;
    }
    const uint64_t deadline = monotonicMicroseconds() + static_cast<uint64_t>(connectLimitMilliseconds) * 1000U;
    for (;;) {
        const int ready = sd_bus_is_ready(bus);
        if (ready > 0) return bus;
        const int processed = ready < 0 ? ready : sd_bus_process(bus, nullptr);
        if (processed < 0) break;
        if (processed > 0) continue;
        const uint64_t now = monotonicMicroseconds();
        if (now >= deadline) break;
        if (sd_bus_wait(bus, deadline - now) < 0) break;
    }
    closeWire(bus);
    return nullptr;
}

// Connections a read gave back, for the next read to the same address: a read then costs no
// handshake. The most recently given back are kept, a few per address.
class WirePool {
public:
    sd_bus* take(const std::string& address) {
        for (;;) {
            sd_bus* found = nullptr;
            {
                std::lock_guard lock(mutex_);
                for (auto entry = idle_.rbegin(); entry != idle_.rend(); ++entry) {
                    if (entry->first != address) continue;
                    found = entry->second;
                    idle_.erase(std::next(entry).base());
                    break;
                }
            }
            if (!found) return nullptr;
            // Late answers to calls of an earlier read are dropped here; a connection that closed
            // meanwhile is no use.
            if (drained(found)) return found;
            closeWire(found);
        }
    }

    void giveBack(const std::string& address, sd_bus* bus) {
        if (sd_bus_is_open(bus) <= 0) {
            closeWire(bus);
            return;
        }
        sd_bus* dropped = nullptr;
        {
            std::lock_guard lock(mutex_);
            idle_.emplace_back(address, bus);
            if (idle_.size() > limit) {
                dropped = idle_.front().second;
                idle_.pop_front();
            }
        }
        closeWire(dropped);
    }

private:
    static constexpr size_t limit = 16;
    std::mutex mutex_;
    std::deque<std::pair<std::string, sd_bus*>> idle_;
};

WirePool& wirePool() {
    static auto* pool = new WirePool();
    return *pool;
}

// Each application's own address ("" where it offers none, or none that is used).
BusNameCache<std::string> applicationAddresses;

// Only a local socket is connected to: an address names a transport, and some (a program to
// run, a remote host) are nothing an application may send this process to.
bool isLocalSocketAddress(const std::string& address) {
    if (address.rfind("unix:", 0) != 0 || address.find(';') != std::string::npos) return false;
    return address.find("path=") != std::string::npos || address.find("abstract=") != std::string::npos;
}

// Appends a GVariant to a message: a body's tuple member by member, anything else as one value.
int appendValue(sd_bus_message* message, GVariant* value) {
    const char* type = g_variant_get_type_string(value);
    switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_BOOLEAN: {
            const int flag = g_variant_get_boolean(value) ? 1 : 0;
            return sd_bus_message_append_basic(message, 'b', &flag);
        }
        case G_VARIANT_CLASS_BYTE:
        case G_VARIANT_CLASS_INT16:
        case G_VARIANT_CLASS_UINT16:
        case G_VARIANT_CLASS_INT32:
        case G_VARIANT_CLASS_UINT32:
        case G_VARIANT_CLASS_INT64:
        case G_VARIANT_CLASS_UINT64:
        case G_VARIANT_CLASS_DOUBLE:
            // A fixed-size number is held as the machine holds it, which is what sd-bus takes.
            return sd_bus_message_append_basic(message, type[0], g_variant_get_data(value));
        case G_VARIANT_CLASS_STRING:
        case G_VARIANT_CLASS_OBJECT_PATH:
        case G_VARIANT_CLASS_SIGNATURE:
            return sd_bus_message_append_basic(message, type[0], g_variant_get_string(value, nullptr));
        case G_VARIANT_CLASS_VARIANT: {
            GVariant* inner = g_variant_get_variant(value);
            int result = sd_bus_message_open_container(message, 'v', g_variant_get_type_string(inner));
            if (result >= 0) result = appendValue(message, inner);
            if (result >= 0) result = sd_bus_message_close_container(message);
            g_variant_unref(inner);
            return result;
        }
        case G_VARIANT_CLASS_ARRAY:
        case G_VARIANT_CLASS_TUPLE:
        case G_VARIANT_CLASS_DICT_ENTRY: {
            const GVariantClass kind = g_variant_classify(value);
            const std::string contents = kind == G_VARIANT_CLASS_ARRAY ? std::string(type + 1)
                                                                       : std::string(type + 1, std::strlen(type) - 2);
            const char container = kind == G_VARIANT_CLASS_ARRAY ? 'a' : kind == G_VARIANT_CLASS_TUPLE ? 'r' : 'e';
            int result = sd_bus_message_open_container(message, container, contents.c_str());
            const gsize count = g_variant_n_children(value);
            for (gsize index = 0; result >= 0 && index < count; ++index) {
                GVariant* member = g_variant_get_child_value(value, index);
                result = appendValue(message, member);
                g_variant_unref(member);
            }
            if (result >= 0) result = sd_bus_message_close_container(message);
            return result;
        }
        default: return -EINVAL;
    }
}

template <class Number, class Made>
GVariant* readNumber(sd_bus_message* message, char type, Made (*make)(Number)) {
    Number number{};
    return sd_bus_message_read_basic(message, type, &number) > 0 ? make(number) : nullptr;
}

// The next value of a message as a GVariant (floating); null on a malformed message.
GVariant* readValue(sd_bus_message* message) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, &type, &contents) <= 0) return nullptr;
    switch (type) {
        case 'b': {
            int flag = 0;
            return sd_bus_message_read_basic(message, type, &flag) > 0 ? g_variant_new_boolean(flag != 0) : nullptr;
        }
        case 'y': return readNumber<uint8_t>(message, type, g_variant_new_byte);
        case 'n': return readNumber<int16_t>(message, type, g_variant_new_int16);
        case 'q': return readNumber<uint16_t>(message, type, g_variant_new_uint16);
        case 'i': return readNumber<int32_t>(message, type, g_variant_new_int32);
        case 'h': return readNumber<int32_t>(message, type, g_variant_new_handle);
        case 'u': return readNumber<uint32_t>(message, type, g_variant_new_uint32);
        case 'x': return readNumber<int64_t>(message, type, g_variant_new_int64);
        case 't': return readNumber<uint64_t>(message, type, g_variant_new_uint64);
        case 'd': return readNumber<double>(message, type, g_variant_new_double);
        case 's':
        case 'o':
        case 'g': {
            const char* text = nullptr;
            if (sd_bus_message_read_basic(message, type, &text) <= 0 || !text) return nullptr;
            // A D-Bus string is valid UTF-8 and a path or signature well formed: sd-bus checked.
            if (type == 's') return g_variant_new_string(text);
            return type == 'o' ? g_variant_new_object_path(text) : g_variant_new_signature(text);
        }
        case 'v': {
            if (sd_bus_message_enter_container(message, type, contents) <= 0) return nullptr;
            GVariant* inner = readValue(message);
            if (!inner || sd_bus_message_exit_container(message) < 0) {
                if (inner) g_variant_unref(g_variant_ref_sink(inner));
                return nullptr;
            }
            return g_variant_new_variant(inner);
        }
        case 'a':
        case 'r':
        case 'e': {
            const std::string containerType = type == 'a' ? "a" + std::string(contents)
                                              : type == 'r' ? "(" + std::string(contents) + ")"
                                                            : "{" + std::string(contents) + "}";
            if (!g_variant_type_string_is_valid(containerType.c_str())) return nullptr;
            if (sd_bus_message_enter_container(message, type, contents) <= 0) return nullptr;
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE(containerType.c_str()));
            bool ok = true;
            while (ok) {
                const int end = sd_bus_message_at_end(message, false);
                if (end != 0) {
                    ok = end > 0;
                    break;
                }
                GVariant* member = readValue(message);
                if (!member) ok = false;
                else g_variant_builder_add_value(&builder, member);
            }
            if (!ok || sd_bus_message_exit_container(message) < 0) {
                g_variant_builder_clear(&builder);
                return nullptr;
            }
            return g_variant_builder_end(&builder);
        }
        default: return nullptr;
    }
}

// A message's body as one tuple, as GDBus hands answers out; null when malformed.
GVariant* bodyOf(sd_bus_message* message) {
    const char* signature = sd_bus_message_get_signature(message, true);
    const std::string tupleType = "(" + std::string(signature ? signature : "") + ")";
    if (!g_variant_type_string_is_valid(tupleType.c_str())) return nullptr;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE(tupleType.c_str()));
    for (;;) {
        const int end = sd_bus_message_at_end(message, true);
        if (end > 0) break;
        GVariant* member = end < 0 ? nullptr : readValue(message);
        if (!member) {
            g_variant_builder_clear(&builder);
            return nullptr;
        }
        g_variant_builder_add_value(&builder, member);
    }
    return g_variant_ref_sink(g_variant_builder_end(&builder));
}

}  // namespace

struct AtspiCalls::Wire {
    std::string address;
    sd_bus* bus = nullptr;
    bool application = false;

    Wire(std::string wireAddress, sd_bus* connected, bool toApplication)
        : address(std::move(wireAddress)), bus(connected), application(toApplication) {}
    ~Wire() { wirePool().giveBack(address, bus); }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
};

struct AtspiCalls::Pending {
    AtspiCalls* owner;
    ObjectReference object;
    const char* interface;
    const char* method;
    GVariant* parameters;
    int timeoutMilliseconds;
    std::function<void(const Reply&)> then;
    ReplyHandle reply;
    Wire* wire = nullptr;
    sd_bus_slot* slot = nullptr;
};

AtspiCalls::AtspiCalls(std::shared_ptr<GDBusConnection> connection)
    : connection_(std::move(connection)), busAddress_(addressOf(connection_)) {}

AtspiCalls::~AtspiCalls() {
    for (const std::unique_ptr<Pending>& pending : queued_) {
        if (pending->parameters) g_variant_unref(pending->parameters);
    }
    queued_.clear();
    // Unanswered calls are forgotten: their answers, when they come, are dropped by whoever uses
    // the connection next.
    for (auto& [raw, pending] : onTheWire_) sd_bus_slot_unref(pending->slot);
    onTheWire_.clear();
    failedEarly_.clear();
}

AtspiCalls::Wire* AtspiCalls::busWire() {
    if (bus_) return bus_.get();
    if (busAddress_.empty()) return nullptr;
    sd_bus* connected = wirePool().take(busAddress_);
    if (!connected) connected = connectWire(busAddress_, true);
    if (!connected) return nullptr;
    bus_ = std::make_unique<Wire>(busAddress_, connected, false);
    return bus_.get();
}

AtspiCalls::Wire* AtspiCalls::wireFor(const std::string& busName, int timeoutMilliseconds, bool& unanswered) {
    unanswered = false;
    if (const auto known = routes_.find(busName); known != routes_.end() && known->second) return known->second;
    Wire* wire = routeFor(busName, timeoutMilliseconds, unanswered);
    if (!unanswered) routes_[busName] = wire;
    return wire;
}

AtspiCalls::Wire* AtspiCalls::routeFor(const std::string& busName, int timeoutMilliseconds, bool& unanswered) {
    // The bus itself and the registry answer on the bus; applications have unique names.
    if (busName.empty() || busName[0] != ':' || !connection_) return busWire();
    std::optional<std::string> address = applicationAddresses.find(connection_.get(), busName);
    if (!address) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_sync(
            connection_.get(), busName.c_str(), "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application",
            "GetApplicationBusAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
            std::clamp(timeoutMilliseconds, 1, connectLimitMilliseconds), nullptr, &error);
        std::string offered;
        if (answer) {
            const gchar* text = nullptr;
            g_variant_get(answer, "(&s)", &text);
            offered = text ? text : "";
            g_variant_unref(answer);
        }
        const bool timedOut = error && errorCode(error) == static_cast<int>(AccessibilityErrorCode::cannotComplete);
        if (error) g_error_free(error);
        if (!isLocalSocketAddress(offered)) offered.clear();
        if (timedOut) {
            // It does not answer: neither would it the call; a later read asks again.
            unanswered = true;
            return nullptr;
        }
        applicationAddresses.remember(connection_.get(), busName, offered);
        address = offered;
    }
    if (address->empty()) return busWire();
    if (const auto found = applications_.find(*address); found != applications_.end()) return found->second.get();
    sd_bus* connected = wirePool().take(*address);
    if (!connected) connected = connectWire(*address, false);
    if (!connected) {
        // Its connection does not answer (a sandbox, say): the bus carries its calls from now on.
        applicationAddresses.remember(connection_.get(), busName, "");
        return busWire();
    }
    auto made = std::make_unique<Wire>(*address, connected, true);
    Wire* result = made.get();
    applications_.emplace(*address, std::move(made));
    return result;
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
    ++inFlight_;
    ++statistics_.calls;
    if (inFlight_ > statistics_.mostInFlight) statistics_.mostInFlight = inFlight_;
    GVariant* parameters = pending->parameters;
    pending->parameters = nullptr;
    bool unanswered = false;
    Wire* wire = wireFor(pending->object.busName, pending->timeoutMilliseconds, unanswered);
    pending->wire = wire;
    int result = unanswered ? -ETIMEDOUT : -ENOTCONN;
    sd_bus_message* message = nullptr;
    if (wire) {
        // On an application's own connection there is nobody else to address.
        result = sd_bus_message_new_method_call(wire->bus, &message,
                                                wire->application ? nullptr : pending->object.busName.c_str(),
                                                pending->object.path.c_str(), pending->interface, pending->method);
        // The registry is started on demand by the bus; an application never is.
        if (result >= 0 && pending->object.busName != registryName) result = sd_bus_message_set_auto_start(message, 0);
        if (result >= 0 && parameters) {
            const gsize count = g_variant_n_children(parameters);
            for (gsize index = 0; result >= 0 && index < count; ++index) {
                GVariant* member = g_variant_get_child_value(parameters, index);
                result = appendValue(message, member);
                g_variant_unref(member);
            }
        }
        if (result >= 0) {
            result = sd_bus_call_async(
                wire->bus, &pending->slot, message,
                [](sd_bus_message* answer, void* data, sd_bus_error*) -> int {
                    auto* raw = static_cast<Pending*>(data);
                    Reply reply;
                    if (sd_bus_message_is_method_error(answer, nullptr)) {
                        const sd_bus_error* error = sd_bus_message_get_error(answer);
                        reply.error = errorCode(error && error->name ? error->name : "", sd_bus_is_open(raw->wire->bus) <= 0,
                                                raw->wire->application);
                    } else {
                        reply.value = bodyOf(answer);
                        if (!reply.value) reply.error = static_cast<int>(AccessibilityErrorCode::failure);
                    }
                    AtspiCalls* owner = raw->owner;
                    ++owner->dispatching_;
                    owner->finished(raw, reply);
                    --owner->dispatching_;
                    return 0;
                },
                pending.get(), static_cast<uint64_t>(std::max(1, pending->timeoutMilliseconds)) * 1000U);
        }
        if (message) sd_bus_message_unref(message);
    }
    if (parameters) g_variant_unref(parameters);
    if (result < 0) {
        using Code = AccessibilityErrorCode;
        const bool closed = result == -ENOTCONN || result == -ECONNRESET || result == -EPIPE;
        pending->reply->error =
            static_cast<int>(result == -ETIMEDOUT ? Code::cannotComplete
                             : closed             ? (wire && wire->application ? Code::invalidElement : Code::apiDisabled)
                                                  : Code::failure);
        failedEarly_.push_back(std::move(pending));
        return;
    }
    Pending* raw = pending.get();
    onTheWire_.emplace(raw, std::move(pending));
}

void AtspiCalls::finished(Pending* raw, const Reply& answer) {
    std::unique_ptr<Pending> pending;
    if (const auto found = onTheWire_.find(raw); found != onTheWire_.end()) {
        pending = std::move(found->second);
        onTheWire_.erase(found);
    } else {
        // A call that failed before it went out.
        for (auto early = failedEarly_.begin(); early != failedEarly_.end(); ++early) {
            if (early->get() != raw) continue;
            pending = std::move(*early);
            failedEarly_.erase(early);
            break;
        }
    }
    if (!pending) return;
    if (pending->slot) pending->slot = sd_bus_slot_unref(pending->slot);
    --inFlight_;
    if (raw != nullptr && &answer != pending->reply.get()) {
        pending->reply->value = answer.value ? g_variant_ref(answer.value) : nullptr;
        pending->reply->error = answer.error;
    }
    pending->reply->done = true;
    while (!queued_.empty() && inFlight_ < maximumInFlight) {
        std::unique_ptr<Pending> next = std::move(queued_.front());
        queued_.pop_front();
        send(std::move(next));
    }
    if (pending->then) pending->then(*pending->reply);
}

void AtspiCalls::step() {
    std::vector<Wire*> wires;
    if (bus_) wires.push_back(bus_.get());
    for (const auto& [address, wire] : applications_) wires.push_back(wire.get());
    bool progressed = false;
    for (Wire* wire : wires) {
        for (;;) {
            const int result = sd_bus_process(wire->bus, nullptr);
            if (result <= 0) break;
            progressed = true;
        }
    }
    if (progressed) return;
    std::vector<pollfd> watched;
    uint64_t until = UINT64_MAX;
    for (Wire* wire : wires) {
        const int descriptor = sd_bus_get_fd(wire->bus);
        const int events = sd_bus_get_events(wire->bus);
        uint64_t timeout = UINT64_MAX;
        if (sd_bus_get_timeout(wire->bus, &timeout) >= 0) until = std::min(until, timeout);
        if (descriptor >= 0 && events >= 0) watched.push_back(pollfd{descriptor, static_cast<short>(events), 0});
    }
    if (watched.empty() && until == UINT64_MAX) {
        // Every connection is gone and nothing more can arrive: what is still out fails.
        std::vector<Pending*> unanswered;
        for (const auto& [raw, pending] : onTheWire_) unanswered.push_back(raw);
        for (Pending* raw : unanswered) {
            Reply reply;
            reply.error = static_cast<int>(raw->wire && raw->wire->application ? AccessibilityErrorCode::invalidElement
                                                                                  : AccessibilityErrorCode::apiDisabled);
            finished(raw, reply);
        }
        return;
    }
    int waitMilliseconds = -1;
    if (until != UINT64_MAX) {
        const uint64_t now = monotonicMicroseconds();
        waitMilliseconds = until <= now ? 0 : static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, INT32_MAX));
    }
    ::poll(watched.data(), watched.size(), waitMilliseconds);
}

const Reply& AtspiCalls::wait(const ReplyHandle& reply) {
    while (!reply->done) {
        if (!failedEarly_.empty()) {
            Pending* raw = failedEarly_.front().get();
            finished(raw, *raw->reply);
            continue;
        }
        if (inFlight_ == 0 && !queued_.empty()) {
            std::unique_ptr<Pending> next = std::move(queued_.front());
            queued_.pop_front();
            send(std::move(next));
            continue;
        }
        if (inFlight_ == 0 || dispatching_ > 0) {
            // Nothing left that could answer it, or a wait from inside an answer, where no
            // further answer can be read.
            reply->error = static_cast<int>(AccessibilityErrorCode::failure);
            reply->done = true;
            break;
        }
        step();
    }
    return *reply;
}

void AtspiCalls::waitAll(const std::vector<ReplyHandle>& replies) {
    for (const ReplyHandle& reply : replies) wait(reply);
}

}  // namespace tarvik::atspi
