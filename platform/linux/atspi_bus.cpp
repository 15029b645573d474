#include "platform/linux/atspi_bus.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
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

namespace {

void callRegistry(GDBusConnection* bus, const char* method, GVariant* parameters) {
    constexpr int registryTimeoutMilliseconds = 1000;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                  "org.a11y.atspi.Registry", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, registryTimeoutMilliseconds, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
}

}  // namespace

void registerEvents(GDBusConnection* bus, std::span<const char* const> events) {
    for (const char* event : events) {
        callRegistry(bus, "RegisterEvent", g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""));
    }
}

void deregisterEvents(GDBusConnection* bus, std::span<const char* const> events) {
    for (const char* event : events) callRegistry(bus, "DeregisterEvent", g_variant_new("(s)", event));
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
// How much is read from a connection at a time: many answers come in one read.
constexpr size_t readChunk = 65536;
// Calls are written as they are made once this much waits, so the application starts on them
// while more are being made; the rest go when the reader waits.
constexpr size_t writeEarlyBytes = 16384;

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000U + static_cast<uint64_t>(now.tv_nsec) / 1000U;
}

// Waits until the descriptor is ready for `events` or the deadline passes; false at the deadline
// or on an error.
bool waitReady(int descriptor, short events, uint64_t deadline) {
    for (;;) {
        const uint64_t now = monotonicMicroseconds();
        if (now >= deadline) return false;
        pollfd watched{descriptor, events, 0};
        const int result = ::poll(&watched, 1, static_cast<int>(std::min<uint64_t>((deadline - now + 999) / 1000, INT32_MAX)));
        if (result > 0) return (watched.revents & (events | POLLHUP | POLLERR)) != 0;
        if (result < 0 && errno != EINTR) return false;
    }
}

// A D-Bus address's value with its %xx escapes undone.
std::string unescaped(std::string_view value) {
    std::string result;
    for (size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '%' && index + 2 < value.size()) {
            const std::string hex(value.substr(index + 1, 2));
            char* end = nullptr;
            const long code = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                result += static_cast<char>(code);
                index += 2;
                continue;
            }
        }
        result += value[index];
    }
    return result;
}

// A connected, non-blocking socket to the first local socket the address names; -1 when none
// answers by the deadline.
int connectSocket(const std::string& address, uint64_t deadline) {
    size_t start = 0;
    while (start <= address.size()) {
        size_t end = address.find(';', start);
        if (end == std::string::npos) end = address.size();
        const std::string_view entry = std::string_view(address).substr(start, end - start);
        start = end + 1;
        if (entry.rfind("unix:", 0) != 0) continue;
        std::string path;
        bool abstract = false;
        size_t keyStart = 5;
        while (keyStart < entry.size()) {
            size_t keyEnd = entry.find(',', keyStart);
            if (keyEnd == std::string_view::npos) keyEnd = entry.size();
            const std::string_view pair = entry.substr(keyStart, keyEnd - keyStart);
            keyStart = keyEnd + 1;
            if (pair.rfind("path=", 0) == 0) path = unescaped(pair.substr(5));
            else if (pair.rfind("abstract=", 0) == 0) {
                path = unescaped(pair.substr(9));
                abstract = true;
            }
        }
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (path.empty() || path.size() + offset >= sizeof socketAddress.sun_path) continue;
        std::memcpy(socketAddress.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0) continue;
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0) return descriptor;
        if ((errno == EINPROGRESS || errno == EAGAIN) && waitReady(descriptor, POLLOUT, deadline)) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return descriptor;
        }
        ::close(descriptor);
    }
    return -1;
}

// The D-Bus wire format, for the few kinds of message a read sends and receives: method calls
// out, answers in. GDBusMessage would do it, at several times the cost of the walk around it.

constexpr uint8_t methodCallType = 1;
constexpr uint8_t methodReturnType = 2;
constexpr uint8_t errorType = 3;
constexpr uint8_t noAutoStartFlag = 0x2;
constexpr uint8_t pathField = 1;
constexpr uint8_t interfaceField = 2;
constexpr uint8_t memberField = 3;
constexpr uint8_t errorNameField = 4;
constexpr uint8_t replySerialField = 5;
constexpr uint8_t destinationField = 6;
constexpr uint8_t signatureField = 8;
// The largest message D-Bus allows, and how deep its values may nest.
constexpr size_t maximumMessageBytes = 134217728;
constexpr int maximumNesting = 64;

size_t alignmentOf(char type) {
    switch (type) {
        case 'y':
        case 'g':
        case 'v': return 1;
        case 'n':
        case 'q': return 2;
        case 'x':
        case 't':
        case 'd':
        case '(':
        case '{': return 8;
        default: return 4;
    }
}

class WireWriter {
public:
    explicit WireWriter(std::string& out) : out_(out), base_(out.size()) {}

    size_t offset() const { return out_.size() - base_; }
    void pad(size_t alignment) {
        while (offset() % alignment != 0) out_.push_back('\0');
    }
    template <class Number>
    void number(Number value) {
        pad(sizeof(Number));
        char bytes[sizeof(Number)];
        std::memcpy(bytes, &value, sizeof(Number));
        out_.append(bytes, sizeof(Number));
    }
    void patch32(size_t at, uint32_t value) { std::memcpy(out_.data() + base_ + at, &value, sizeof value); }
    void text(std::string_view value) {
        number(static_cast<uint32_t>(value.size()));
        out_.append(value);
        out_.push_back('\0');
    }
    void signature(std::string_view value) {
        out_.push_back(static_cast<char>(value.size()));
        out_.append(value);
        out_.push_back('\0');
    }
    void field(uint8_t code, char type, std::string_view value) {
        pad(8);
        out_.push_back(static_cast<char>(code));
        signature(std::string_view(&type, 1));
        if (type == 'g') signature(value);
        else text(value);
    }
    // A GVariant in the wire format; false for a type the wire has no form for.
    bool value(GVariant* value) {
        switch (g_variant_classify(value)) {
            case G_VARIANT_CLASS_BOOLEAN: number<uint32_t>(g_variant_get_boolean(value) ? 1U : 0U); return true;
            case G_VARIANT_CLASS_BYTE: out_.push_back(static_cast<char>(g_variant_get_byte(value))); return true;
            case G_VARIANT_CLASS_INT16: number(g_variant_get_int16(value)); return true;
            case G_VARIANT_CLASS_UINT16: number(g_variant_get_uint16(value)); return true;
            case G_VARIANT_CLASS_INT32: number(g_variant_get_int32(value)); return true;
            case G_VARIANT_CLASS_HANDLE: number(g_variant_get_handle(value)); return true;
            case G_VARIANT_CLASS_UINT32: number(g_variant_get_uint32(value)); return true;
            case G_VARIANT_CLASS_INT64: number(g_variant_get_int64(value)); return true;
            case G_VARIANT_CLASS_UINT64: number(g_variant_get_uint64(value)); return true;
            case G_VARIANT_CLASS_DOUBLE: number(g_variant_get_double(value)); return true;
            case G_VARIANT_CLASS_STRING:
            case G_VARIANT_CLASS_OBJECT_PATH: text(g_variant_get_string(value, nullptr)); return true;
            case G_VARIANT_CLASS_SIGNATURE: signature(g_variant_get_string(value, nullptr)); return true;
            case G_VARIANT_CLASS_VARIANT: {
                GVariant* inner = g_variant_get_variant(value);
                signature(g_variant_get_type_string(inner));
                const bool written = this->value(inner);
                g_variant_unref(inner);
                return written;
            }
            case G_VARIANT_CLASS_ARRAY: {
                number<uint32_t>(0);
                const size_t lengthAt = offset() - 4;
                pad(alignmentOf(g_variant_get_type_string(value)[1]));
                const size_t start = offset();
                const bool written = members(value);
                patch32(lengthAt, static_cast<uint32_t>(offset() - start));
                return written;
            }
            case G_VARIANT_CLASS_TUPLE:
            case G_VARIANT_CLASS_DICT_ENTRY: {
                pad(8);
                return members(value);
            }
            default: return false;
        }
    }
    // Each member of a container, in order.
    bool members(GVariant* container) {
        const gsize count = g_variant_n_children(container);
        for (gsize index = 0; index < count; ++index) {
            GVariant* member = g_variant_get_child_value(container, index);
            const bool written = value(member);
            g_variant_unref(member);
            if (!written) return false;
        }
        return true;
    }

private:
    std::string& out_;
    size_t base_;
};

// Appends a method call to `out`; false (and `out` as it was) when it has no wire form. The body
// is a tuple, or null for none.
bool writeMethodCall(std::string& out, uint32_t serial, const char* destination, const std::string& path,
                     const char* interface, const char* method, GVariant* body, bool autoStart) {
    const size_t before = out.size();
    WireWriter writer(out);
    out.push_back(G_BYTE_ORDER == G_LITTLE_ENDIAN ? 'l' : 'B');
    out.push_back(static_cast<char>(methodCallType));
    out.push_back(static_cast<char>(autoStart ? 0 : noAutoStartFlag));
    out.push_back('\1');
    writer.number<uint32_t>(0);
    writer.number<uint32_t>(serial);
    writer.number<uint32_t>(0);
    const size_t fieldsStart = writer.offset();
    writer.field(pathField, 'o', path);
    writer.field(interfaceField, 's', interface);
    writer.field(memberField, 's', method);
    if (destination) writer.field(destinationField, 's', destination);
    const std::string_view tupleType = body ? g_variant_get_type_string(body) : "()";
    if (tupleType.size() > 2) writer.field(signatureField, 'g', tupleType.substr(1, tupleType.size() - 2));
    writer.patch32(12, static_cast<uint32_t>(writer.offset() - fieldsStart));
    writer.pad(8);
    const size_t bodyStart = writer.offset();
    if (body && !writer.members(body)) {
        out.resize(before);
        return false;
    }
    writer.patch32(4, static_cast<uint32_t>(writer.offset() - bodyStart));
    return true;
}

// Reads one message in the wire format. Every read is bounded by the message; a malformed one
// reads as null.
class WireReader {
public:
    WireReader(const char* data, size_t size) : data_(data), size_(size), swapped_(data[0] != (G_BYTE_ORDER == G_LITTLE_ENDIAN ? 'l' : 'B')) {}

    bool seek(size_t position) {
        if (position > size_) return false;
        position_ = position;
        return true;
    }
    size_t position() const { return position_; }
    bool align(size_t alignment) {
        const size_t aligned = (position_ + alignment - 1) / alignment * alignment;
        return seek(aligned);
    }
    template <class Number>
    bool number(Number& value) {
        if (!align(sizeof(Number)) || size_ - position_ < sizeof(Number)) return false;
        std::memcpy(&value, data_ + position_, sizeof(Number));
        if (swapped_) {
            char* bytes = reinterpret_cast<char*>(&value);
            std::reverse(bytes, bytes + sizeof(Number));
        }
        position_ += sizeof(Number);
        return true;
    }
    bool byte(uint8_t& value) {
        if (position_ >= size_) return false;
        value = static_cast<uint8_t>(data_[position_++]);
        return true;
    }
    bool text(std::string_view& value) {
        uint32_t length = 0;
        return number(length) && terminated(length, value);
    }
    bool signature(std::string_view& value) {
        uint8_t length = 0;
        return byte(length) && terminated(length, value);
    }

    // The value of the one complete type at the start of `type` (floating), and `type` moved past it.
    GVariant* value(std::string_view& type, int depth = 0) {
        if (type.empty() || depth > maximumNesting) return nullptr;
        const char code = type[0];
        type.remove_prefix(1);
        switch (code) {
            case 'y': {
                uint8_t value = 0;
                return byte(value) ? g_variant_new_byte(value) : nullptr;
            }
            case 'b': {
                uint32_t value = 0;
                return number(value) && value <= 1 ? g_variant_new_boolean(value != 0) : nullptr;
            }
            case 'n': return numberValue<int16_t>(g_variant_new_int16);
            case 'q': return numberValue<uint16_t>(g_variant_new_uint16);
            case 'i': return numberValue<int32_t>(g_variant_new_int32);
            case 'h': return numberValue<int32_t>(g_variant_new_handle);
            case 'u': return numberValue<uint32_t>(g_variant_new_uint32);
            case 'x': return numberValue<int64_t>(g_variant_new_int64);
            case 't': return numberValue<uint64_t>(g_variant_new_uint64);
            case 'd': return numberValue<double>(g_variant_new_double);
            case 's': {
                std::string_view value;
                if (!text(value) || !g_utf8_validate_len(value.data(), value.size(), nullptr)) return nullptr;
                return g_variant_new_string(value.data());
            }
            case 'o': {
                std::string_view value;
                if (!text(value) || !g_variant_is_object_path(value.data())) return nullptr;
                return g_variant_new_object_path(value.data());
            }
            case 'g': {
                std::string_view value;
                if (!signature(value) || !g_variant_is_signature(value.data())) return nullptr;
                return g_variant_new_signature(value.data());
            }
            case 'v': {
                std::string_view inner;
                if (!signature(inner) || !g_variant_is_signature(inner.data())) return nullptr;
                GVariant* content = value(inner, depth + 1);
                if (!content || !inner.empty()) {
                    if (content) g_variant_unref(g_variant_ref_sink(content));
                    return nullptr;
                }
                return g_variant_new_variant(content);
            }
            case 'a': {
                const std::string_view elementType = completeType(type);
                if (elementType.empty()) return nullptr;
                uint32_t length = 0;
                if (!number(length) || !align(alignmentOf(elementType[0])) || size_ - position_ < length) return nullptr;
                const size_t end = position_ + length;
                std::vector<GVariant*> members;
                bool ok = true;
                while (ok && position_ < end) {
                    const size_t before = position_;
                    std::string_view memberType = elementType;
                    GVariant* member = value(memberType, depth + 1);
                    if (member) members.push_back(member);
                    // A member that takes no bytes (GLib accepts an empty structure, D-Bus does not)
                    // would repeat without end.
                    ok = member != nullptr && position_ <= end && position_ > before;
                }
                type.remove_prefix(elementType.size());
                if (!ok) return sunkAndNull(members);
                const std::string element(elementType);
                return g_variant_new_array(G_VARIANT_TYPE(element.c_str()), members.data(), members.size());
            }
            case '(':
            case '{': {
                if (!align(8)) return nullptr;
                const char close = code == '(' ? ')' : '}';
                std::vector<GVariant*> members;
                while (!type.empty() && type[0] != close) {
                    GVariant* member = value(type, depth + 1);
                    if (!member) return sunkAndNull(members);
                    members.push_back(member);
                }
                if (type.empty() || members.empty() || (code == '{' && members.size() != 2)) return sunkAndNull(members);
                type.remove_prefix(1);
                if (code == '{') return g_variant_new_dict_entry(members[0], members[1]);
                return g_variant_new_tuple(members.data(), members.size());
            }
            default: return nullptr;
        }
    }

private:
    // The `length` bytes here, which a NUL ends and none is among.
    bool terminated(size_t length, std::string_view& value) {
        if (size_ - position_ < length + 1 || data_[position_ + length] != '\0' ||
            std::memchr(data_ + position_, '\0', length) != nullptr)
            return false;
        value = std::string_view(data_ + position_, length);
        position_ += length + 1;
        return true;
    }
    template <class Number, class Made>
    GVariant* numberValue(Made (*make)(Number)) {
        Number value{};
        return number(value) ? make(value) : nullptr;
    }
    static GVariant* sunkAndNull(std::vector<GVariant*>& members) {
        for (GVariant* member : members) g_variant_unref(g_variant_ref_sink(member));
        return nullptr;
    }
    // The complete type at the start of `type`; empty when there is none.
    static std::string_view completeType(std::string_view type) {
        int open = 0;
        for (size_t index = 0; index < type.size(); ++index) {
            const char code = type[index];
            if (code == 'a') continue;
            if (code == '(' || code == '{') ++open;
            else if (code == ')' || code == '}') --open;
            if (open < 0) return {};
            if (open == 0) return type.substr(0, index + 1);
        }
        return {};
    }

    const char* data_;
    size_t size_;
    bool swapped_;
    size_t position_ = 0;
};

// What an answer says: the call it answers and, for an error, its name; the body as a tuple
// (owned), an empty one when there is none.
struct Answer {
    uint8_t type = 0;
    uint32_t replySerial = 0;
    std::string errorName;
    GVariant* body = nullptr;
};

// How long the message at the start of `data` is: 0 while its fixed header has not all come, -1
// when it is no message.
int64_t messageLength(const char* data, size_t available) {
    if (available < 16) return 0;
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1) return -1;
    WireReader reader(data, 16);
    uint32_t bodyLength = 0;
    uint32_t fieldsLength = 0;
    if (!reader.seek(4) || !reader.number(bodyLength) || !reader.seek(12) || !reader.number(fieldsLength)) return -1;
    const uint64_t total = ((16ULL + fieldsLength + 7) / 8) * 8 + bodyLength;
    if (total > maximumMessageBytes) return -1;
    return static_cast<int64_t>(total);
}

// Reads an answer from a whole message; false when malformed. Calls and signals are read for
// their type alone.
bool readAnswer(const char* data, size_t size, Answer& answer) {
    WireReader reader(data, size);
    answer.type = static_cast<uint8_t>(data[1]);
    if (answer.type != methodReturnType && answer.type != errorType) return true;
    uint32_t fieldsLength = 0;
    if (!reader.seek(12) || !reader.number(fieldsLength) || size - 16 < fieldsLength) return false;
    const size_t fieldsEnd = 16 + static_cast<size_t>(fieldsLength);
    std::string_view bodyType;
    while (reader.position() < fieldsEnd) {
        uint8_t code = 0;
        std::string_view type;
        if (!reader.align(8) || !reader.byte(code) || !reader.signature(type)) return false;
        if (type == "u") {
            uint32_t value = 0;
            if (!reader.number(value)) return false;
            if (code == replySerialField) answer.replySerial = value;
        } else if (type == "s" || type == "o") {
            std::string_view value;
            if (!reader.text(value)) return false;
            if (code == errorNameField) answer.errorName = value;
        } else if (type == "g") {
            std::string_view value;
            if (!reader.signature(value)) return false;
            if (code == signatureField) bodyType = value;
        } else {
            // A field this reader does not know: read past its value, which must be one valid type
            // (GLib warns and leaks on a type string it does not accept).
            if (!g_variant_is_signature(std::string(type).c_str())) return false;
            std::string_view fieldType = type;
            GVariant* skipped = reader.value(fieldType);
            if (!skipped) return false;
            g_variant_unref(g_variant_ref_sink(skipped));
            if (!fieldType.empty()) return false;
        }
    }
    if (reader.position() != fieldsEnd || !reader.align(8)) return false;
    if (!g_variant_is_signature(std::string(bodyType).c_str())) return false;
    std::vector<GVariant*> members;
    while (!bodyType.empty()) {
        GVariant* member = reader.value(bodyType);
        if (!member) {
            for (GVariant* made : members) g_variant_unref(g_variant_ref_sink(made));
            return false;
        }
        members.push_back(member);
    }
    answer.body = g_variant_ref_sink(g_variant_new_tuple(members.data(), members.size()));
    return true;
}

// One connection a read's calls go over. Calls are gathered and written many at a time, and
// answers read many at a time: sending and reading each message on its own cost several system
// calls a call, which bound a large read.
struct Connection {
    int descriptor = -1;
    bool closed = false;
    uint32_t nextSerial = 1;
    std::string outgoing;
    size_t outgoingStart = 0;
    // What has arrived and is not yet read, from `incomingStart` to `incomingEnd`.
    std::vector<char> incoming;
    size_t incomingStart = 0;
    size_t incomingEnd = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (descriptor >= 0) ::close(descriptor);
    }

    bool hasOutgoing() const { return outgoingStart < outgoing.size(); }

    // Writes what it can without waiting.
    void flush() {
        while (!closed && hasOutgoing()) {
            const ssize_t written = ::send(descriptor, outgoing.data() + outgoingStart, outgoing.size() - outgoingStart,
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                outgoingStart += static_cast<size_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            closed = true;
        }
        if (!hasOutgoing()) {
            outgoing.clear();
            outgoingStart = 0;
        }
    }

    // Reads what has arrived without waiting; true when something did.
    bool receive() {
        if (closed) return false;
        if (incomingStart == incomingEnd) {
            incomingStart = 0;
            incomingEnd = 0;
        } else if (incomingStart > 0 && incoming.size() - incomingEnd < readChunk) {
            std::memmove(incoming.data(), incoming.data() + incomingStart, incomingEnd - incomingStart);
            incomingEnd -= incomingStart;
            incomingStart = 0;
        }
        if (incoming.size() - incomingEnd < readChunk) incoming.resize(incomingEnd + readChunk);
        ssize_t received = 0;
        do {
            received = ::recv(descriptor, incoming.data() + incomingEnd, incoming.size() - incomingEnd, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        if (received > 0) {
            incomingEnd += static_cast<size_t>(received);
            return true;
        }
        if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
        return false;
    }

    // Reads the next message that has come whole into `answer`; false when none has. A malformed
    // stream closes the connection.
    bool next(Answer& answer) {
        if (closed) return false;
        const char* start = incoming.data() + incomingStart;
        const int64_t length = messageLength(start, incomingEnd - incomingStart);
        if (length < 0) closed = true;
        if (length <= 0 || incomingEnd - incomingStart < static_cast<size_t>(length)) return false;
        incomingStart += static_cast<size_t>(length);
        if (readAnswer(start, static_cast<size_t>(length), answer)) return true;
        closed = true;
        return false;
    }

    // Appends a method call (the body a tuple, or null); its serial, or 0 when it has no wire form.
    uint32_t queue(const char* destination, const std::string& path, const char* interface, const char* method,
                   GVariant* body, bool autoStart) {
        const uint32_t serial = nextSerial++;
        if (nextSerial == 0) nextSerial = 1;
        return writeMethodCall(outgoing, serial, destination, path, interface, method, body, autoStart) ? serial : 0;
    }
};

// Signs in with the process's user (EXTERNAL) and, on a bus, says hello; false when refused or
// not done by the deadline.
bool handshake(Connection& connection, bool messageBus, uint64_t deadline) {
    std::string hexUser;
    for (const char digit : std::to_string(::getuid())) {
        static const char hex[] = "0123456789abcdef";
        hexUser += hex[static_cast<unsigned char>(digit) >> 4];
        hexUser += hex[static_cast<unsigned char>(digit) & 0x0F];
    }
    connection.outgoing.assign(1, '\0');
    connection.outgoing += "AUTH EXTERNAL " + hexUser + "\r\n";
    std::string line;
    for (;;) {
        connection.flush();
        if (connection.closed) return false;
        if (connection.hasOutgoing()) {
            if (!waitReady(connection.descriptor, POLLOUT, deadline)) return false;
            continue;
        }
        // The server says nothing more until it is answered, so what arrives is this line.
        char buffer[512];
        const ssize_t received = ::recv(connection.descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received > 0) {
            line.append(buffer, static_cast<size_t>(received));
            if (line.size() > 4096) return false;
            if (line.find("\r\n") != std::string::npos) break;
            continue;
        }
        if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (!waitReady(connection.descriptor, POLLIN, deadline)) return false;
    }
    if (line.rfind("OK ", 0) != 0) return false;
    connection.outgoing += "BEGIN\r\n";
    if (!messageBus) {
        connection.flush();
        while (connection.hasOutgoing() && !connection.closed) {
            if (!waitReady(connection.descriptor, POLLOUT, deadline)) return false;
            connection.flush();
        }
        return !connection.closed;
    }
    const uint32_t serial =
        connection.queue("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", nullptr, true);
    if (serial == 0) return false;
    for (;;) {
        connection.flush();
        Answer answer;
        while (connection.next(answer)) {
            if (answer.body) g_variant_unref(answer.body);
            const bool answered = answer.replySerial == serial && answer.type != methodCallType;
            if (answered) return answer.type == methodReturnType;
            answer = Answer{};
        }
        if (connection.closed) return false;
        if (connection.receive()) continue;
        if (connection.closed) return false;
        if (!waitReady(connection.descriptor, connection.hasOutgoing() ? POLLIN | POLLOUT : POLLIN, deadline)) return false;
    }
}

// A connection to the bus (greeted) or to an application, ready for calls; null when it cannot
// connect or the handshake does not end within `connectLimitMilliseconds`.
std::unique_ptr<Connection> connectWire(const std::string& address, bool messageBus) {
    const uint64_t deadline = monotonicMicroseconds() + static_cast<uint64_t>(connectLimitMilliseconds) * 1000U;
    auto connection = std::make_unique<Connection>();
    connection->descriptor = connectSocket(address, deadline);
    if (connection->descriptor < 0 || !handshake(*connection, messageBus, deadline)) return nullptr;
    return connection;
}

// Connections a read gave back, for the next read to the same address: a read then costs no
// handshake. The most recently given back are kept, a few per address.
class WirePool {
public:
    std::unique_ptr<Connection> take(const std::string& address) {
        for (;;) {
            std::unique_ptr<Connection> found;
            {
                std::lock_guard lock(mutex_);
                for (auto entry = idle_.rbegin(); entry != idle_.rend(); ++entry) {
                    if (entry->first != address) continue;
                    found = std::move(entry->second);
                    idle_.erase(std::next(entry).base());
                    break;
                }
            }
            if (!found) return nullptr;
            // Late answers to calls of an earlier read are dropped here; a connection that closed
            // meanwhile is no use.
            for (;;) {
                Answer late;
                if (found->next(late)) {
                    if (late.body) g_variant_unref(late.body);
                    continue;
                }
                if (!found->receive()) break;
            }
            if (!found->closed) return found;
        }
    }

    void giveBack(const std::string& address, std::unique_ptr<Connection> connection) {
        // A call only partly written would garble the next read's.
        if (connection) connection->flush();
        if (!connection || connection->closed || connection->hasOutgoing()) return;
        std::unique_ptr<Connection> dropped;
        {
            std::lock_guard lock(mutex_);
            idle_.emplace_back(address, std::move(connection));
            if (idle_.size() > limit) {
                dropped = std::move(idle_.front().second);
                idle_.pop_front();
            }
        }
    }

private:
    static constexpr size_t limit = 16;
    std::mutex mutex_;
    std::deque<std::pair<std::string, std::unique_ptr<Connection>>> idle_;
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

}  // namespace

bool readsAsWireMessage(std::string_view message) {
    const int64_t length = messageLength(message.data(), message.size());
    if (length <= 0 || static_cast<uint64_t>(length) != message.size()) return false;
    Answer answer;
    const bool read = readAnswer(message.data(), message.size(), answer);
    if (answer.body) g_variant_unref(answer.body);
    return read;
}

struct AtspiCalls::Wire {
    std::string address;
    std::unique_ptr<Connection> connection;
    bool application = false;
    // The calls on the wire, by serial.
    std::unordered_map<uint32_t, Pending*> waiting;

    Wire(std::string wireAddress, std::unique_ptr<Connection> connected, bool toApplication)
        : address(std::move(wireAddress)), connection(std::move(connected)), application(toApplication) {}
    ~Wire() { wirePool().giveBack(address, std::move(connection)); }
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
    uint32_t serial = 0;
    uint64_t deadline = 0;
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
    onTheWire_.clear();
    failedEarly_.clear();
}

AtspiCalls::Wire* AtspiCalls::busWire() {
    if (bus_) return bus_.get();
    if (busAddress_.empty()) return nullptr;
    std::unique_ptr<Connection> connected = wirePool().take(busAddress_);
    if (!connected) connected = connectWire(busAddress_, true);
    if (!connected) return nullptr;
    bus_ = std::make_unique<Wire>(busAddress_, std::move(connected), false);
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
    std::unique_ptr<Connection> connected = wirePool().take(*address);
    if (!connected) connected = connectWire(*address, false);
    if (!connected) {
        // Its connection does not answer (a sandbox, say): the bus carries its calls from now on.
        applicationAddresses.remember(connection_.get(), busName, "");
        return busWire();
    }
    auto made = std::make_unique<Wire>(*address, std::move(connected), true);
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

namespace {
std::atomic<uint64_t> callsSentInProcess{0};
}  // namespace

uint64_t AtspiCalls::sentInProcess() { return callsSentInProcess.load(std::memory_order_relaxed); }

void AtspiCalls::send(std::unique_ptr<Pending> pending) {
    ++inFlight_;
    ++statistics_.calls;
    callsSentInProcess.fetch_add(1, std::memory_order_relaxed);
    if (inFlight_ > statistics_.mostInFlight) statistics_.mostInFlight = inFlight_;
    GVariant* parameters = pending->parameters;
    pending->parameters = nullptr;
    bool unanswered = false;
    Wire* wire = wireFor(pending->object.busName, pending->timeoutMilliseconds, unanswered);
    pending->wire = wire;
    int result = unanswered ? -ETIMEDOUT : -ENOTCONN;
    if (wire && !wire->connection->closed) {
        // On an application's own connection there is nobody else to address.
        const char* destination = wire->application ? nullptr : pending->object.busName.c_str();
        const bool wellFormed = (!destination || g_dbus_is_name(destination)) &&
                                g_variant_is_object_path(pending->object.path.c_str()) &&
                                g_dbus_is_interface_name(pending->interface) && g_dbus_is_member_name(pending->method) &&
                                (!parameters || g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE));
        result = -EINVAL;
        if (wellFormed) {
            // The registry is started on demand by the bus; an application never is.
            pending->serial = wire->connection->queue(destination, pending->object.path, pending->interface, pending->method,
                                                      parameters, pending->object.busName == registryName);
            if (pending->serial != 0) {
                result = 0;
                pending->deadline = monotonicMicroseconds() +
                                    static_cast<uint64_t>(std::max(1, pending->timeoutMilliseconds)) * 1000U;
                wire->waiting.emplace(pending->serial, pending.get());
                if (wire->connection->outgoing.size() - wire->connection->outgoingStart >= writeEarlyBytes)
                    wire->connection->flush();
            }
        }
    }
    if (parameters) g_variant_unref(parameters);
    if (result < 0) {
        using Code = AccessibilityErrorCode;
        const bool closed = result == -ENOTCONN;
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
    if (pending->wire && pending->serial != 0) pending->wire->waiting.erase(pending->serial);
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

void AtspiCalls::failAll(const std::vector<Pending*>& calls, const std::function<int(Pending*)>& code) {
    for (Pending* raw : calls) {
        Reply reply;
        reply.error = code(raw);
        ++dispatching_;
        finished(raw, reply);
        --dispatching_;
    }
}

bool AtspiCalls::handOver(Wire& wire) {
    Connection& connection = *wire.connection;
    bool progressed = false;
    for (;;) {
        Answer answer;
        if (!connection.next(answer)) {
            if (connection.receive()) continue;
            break;
        }
        const auto found = answer.type == methodReturnType || answer.type == errorType ? wire.waiting.find(answer.replySerial)
                                                                                        : wire.waiting.end();
        // Signals, and answers to calls an earlier read forgot, are no one's.
        if (found == wire.waiting.end()) {
            if (answer.body) g_variant_unref(answer.body);
            continue;
        }
        Pending* raw = found->second;
        wire.waiting.erase(found);
        Reply reply;
        if (answer.type == errorType) {
            reply.error = errorCode(answer.errorName, false, wire.application);
            if (answer.body) g_variant_unref(answer.body);
        } else {
            reply.value = answer.body;
        }
        ++dispatching_;
        finished(raw, reply);
        --dispatching_;
        progressed = true;
    }
    if (connection.closed && !wire.waiting.empty()) {
        std::vector<Pending*> stranded;
        for (const auto& [serial, raw] : wire.waiting) stranded.push_back(raw);
        const int code = errorCode("", true, wire.application);
        failAll(stranded, [code](Pending*) { return code; });
        progressed = true;
    }
    return progressed;
}

void AtspiCalls::step() {
    std::vector<Wire*> wires;
    if (bus_) wires.push_back(bus_.get());
    for (const auto& [address, wire] : applications_) wires.push_back(wire.get());
    for (Wire* wire : wires) wire->connection->flush();
    bool progressed = false;
    for (Wire* wire : wires) progressed = handOver(*wire) || progressed;
    // What the answers called for goes out before this process turns to them.
    for (Wire* wire : wires) wire->connection->flush();
    if (progressed) return;
    std::vector<pollfd> watched;
    uint64_t until = UINT64_MAX;
    for (Wire* wire : wires) {
        if (wire->connection->closed) continue;
        const auto events = static_cast<short>(POLLIN | (wire->connection->hasOutgoing() ? POLLOUT : 0));
        watched.push_back(pollfd{wire->connection->descriptor, events, 0});
    }
    std::vector<Pending*> onTheWire;
    for (const auto& [raw, pending] : onTheWire_) {
        onTheWire.push_back(raw);
        until = std::min(until, raw->deadline);
    }
    if (watched.empty()) {
        // Every connection is gone and nothing more can arrive: what is still out fails.
        failAll(onTheWire, [](Pending* raw) {
            return static_cast<int>(raw->wire && raw->wire->application ? AccessibilityErrorCode::invalidElement
                                                                        : AccessibilityErrorCode::apiDisabled);
        });
        return;
    }
    uint64_t now = monotonicMicroseconds();
    if (until > now) {
        const int waitMilliseconds =
            until == UINT64_MAX ? -1 : static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, INT32_MAX));
        if (::poll(watched.data(), watched.size(), waitMilliseconds) != 0) return;
        now = monotonicMicroseconds();
    }
    // Nothing came in time: the calls past their time-out fail as unanswered.
    std::vector<Pending*> late;
    for (Pending* raw : onTheWire) {
        if (raw->deadline <= now) late.push_back(raw);
    }
    failAll(late, [](Pending*) { return static_cast<int>(AccessibilityErrorCode::cannotComplete); });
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
