#pragma once

// The accessibility bus (AT-SPI over D-Bus). The process's bus connections and the small
// questions go through GDBus; a read's many calls go over connections of its own, where they are
// written and their answers read many at a time: GDBus's round of threads and locks per call, or
// a few system calls per message, bound a large read.
//
// `AtspiCalls` is one reader's set of calls: it keeps up to `maximumInFlight` calls on the wire,
// and waits for one answer while the others keep arriving. An application that offers a
// connection of its own (`GetApplicationBusAddress`) is asked through it, which spares the bus
// daemon relaying every call; the others through the bus. Its connections are borrowed from a
// process-wide pool and given back when it ends. It is used by one thread at a time.

#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::atspi {

// The process's one connection to the accessibility bus, made on first use and made again when
// the bus went away. Throws AccessibilityError(apiDisabled) when there is no accessibility bus.
std::shared_ptr<GDBusConnection> accessibilityBus();
// The address `connection` was made to when it is that connection; empty for any other.
std::string addressOf(const std::shared_ptr<GDBusConnection>& connection);
// The session and system buses: one connection to each is kept for the process (made again when
// its bus closed it or the bus's address changed); its bus going away does not end this process.
// Null when there is no such bus.
std::shared_ptr<GDBusConnection> sessionBus();
std::shared_ptr<GDBusConnection> systemBus();
// A connection of its own to the session or system bus, for a listener that keeps it for long: its
// bus going away closes it without ending this process. Null when there is no such bus.
std::shared_ptr<GDBusConnection> privateBus(GBusType type);
// A connection of its own to the bus at `address`, as privateBus; null when it cannot connect
// or the bus does not finish the handshake within `connectLimitMilliseconds`.
inline constexpr int connectLimitMilliseconds = 2000;
std::shared_ptr<GDBusConnection> privateBus(const std::string& address);

// Asks the accessibility registry to have the applications send these events to `bus`'s
// listeners (a toolkit sends only what some listener asked for), or to stop; each question waits
// at most a second, and a refusal is not told: the events then simply do not come.
void registerEvents(GDBusConnection* bus, std::span<const char* const> events);
void deregisterEvents(GDBusConnection* bus, std::span<const char* const> events);

// How a D-Bus failure reads as an accessibility error code: no reply or time-out is cannot
// complete (the application does not answer), an unknown object or a vanished bus name is invalid
// element, a missing interface or method is attribute unsupported, a closed bus is API disabled,
// anything else is failure.
int errorCode(const GError* error);
// The same for a D-Bus error name; `closed` when the connection it came on has closed, where a
// closed bus is API disabled and a closed application connection is an invalid element.
int errorCode(std::string_view errorName, bool closed, bool applicationConnection);

// Whether `message` is one whole D-Bus message that the read's own connections take in: an answer
// whose header and body decode, or another kind of message, read for its type alone. Anything
// malformed is false; what an application sends is outside input.
bool readsAsWireMessage(std::string_view message);

// Answers that hold for as long as a bus name does, per bus and name. Bus names are never reused
// while a bus runs, so each name is asked once; the memory is bounded by forgetting everything
// now and then. A bus that starts again hands out the same names to other processes, so the
// names are kept per bus (its server's GUID).
template <class Answer>
class BusNameCache {
public:
    std::optional<Answer> find(GDBusConnection* bus, const std::string& busName) const {
        std::lock_guard lock(mutex_);
        const auto found = answers_.find(key(bus, busName));
        if (found == answers_.end()) return std::nullopt;
        return found->second;
    }

    void remember(GDBusConnection* bus, const std::string& busName, Answer answer) {
        std::lock_guard lock(mutex_);
        if (answers_.size() >= limit) answers_.clear();
        answers_[key(bus, busName)] = answer;
    }

private:
    static constexpr size_t limit = 4096;

    static std::pair<std::string, std::string> key(GDBusConnection* bus, const std::string& busName) {
        const gchar* guid = bus ? g_dbus_connection_get_guid(bus) : nullptr;
        return {guid ? guid : "", busName};
    }

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Answer> answers_;
};

// An object on the bus: the application's bus name and the object's path.
struct ObjectReference {
    std::string busName;
    std::string path;

    bool operator==(const ObjectReference&) const = default;
    bool isNull() const { return busName.empty() || path.empty() || path == "/org/a11y/atspi/null"; }
    // One text naming the object; the bus name holds no "/" and the path starts with one.
    std::string text() const { return busName + path; }
    static std::optional<ObjectReference> fromText(std::string_view text);
    // A (so) value; absent for anything else.
    static std::optional<ObjectReference> fromVariant(GVariant* value);
};

// One call's answer: the value (owned) or an error code.
struct Reply {
    GVariant* value = nullptr;
    int error = 0;
    bool done = false;

    Reply() = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();
};
using ReplyHandle = std::shared_ptr<Reply>;

struct CallStatistics {
    int64_t calls = 0;
    int64_t mostInFlight = 0;
};

class AtspiCalls {
public:
    static constexpr int maximumInFlight = 512;

    // `connection` is the process's connection to the accessibility bus, which names the bus;
    // the calls go over connections of their own to the same bus, or to the applications.
    explicit AtspiCalls(std::shared_ptr<GDBusConnection> connection);
    // Cancels what is still on the wire and waits for the cancellations to land.
    ~AtspiCalls();
    AtspiCalls(const AtspiCalls&) = delete;
    AtspiCalls& operator=(const AtspiCalls&) = delete;

    // Sends a call (takes a floating `parameters`), or queues it while the wire is full; `urgent`
    // calls are the next to go. `then` runs when the answer arrives (inside `wait`), and may make
    // further calls.
    ReplyHandle call(const ObjectReference& object, const char* interface, const char* method, GVariant* parameters,
                     int timeoutMilliseconds, std::function<void(const Reply&)> then = {}, bool urgent = false);
    // Reads answers until this one is there. From inside a `then`, only an answer already there
    // can be waited for; any other fails.
    const Reply& wait(const ReplyHandle& reply);
    // Answers every call and waits for all: a convenience for a handful of independent calls.
    void waitAll(const std::vector<ReplyHandle>& replies);

    const CallStatistics& statistics() const { return statistics_; }
    GDBusConnection* connection() const { return connection_.get(); }
    // How many calls every set of calls of this process has sent, on the bus and on the
    // applications' own connections: what a piece of work costs the applications it asks.
    static uint64_t sentInProcess();

private:
    struct Pending;
    struct Wire;
    // The connection that carries calls to a bus name: the application's own where it offers
    // one that answers, else the bus; null and `unanswered` when the application did not answer
    // within the call's time-out, null alone when the bus cannot be reached.
    Wire* wireFor(const std::string& busName, int timeoutMilliseconds, bool& unanswered);
    Wire* routeFor(const std::string& busName, int timeoutMilliseconds, bool& unanswered);
    Wire* busWire();
    void send(std::unique_ptr<Pending> pending);
    void finished(Pending* pending, const Reply& answer);
    // Fails each of the calls with the code given for it.
    void failAll(const std::vector<Pending*>& calls, const std::function<int(Pending*)>& code);
    // Hands over the answers that arrived on the wire; fails its calls once it has closed. True
    // when any call was answered.
    bool handOver(Wire& wire);
    // Hands over what arrived, or waits for the wire once nothing has.
    void step();

    std::shared_ptr<GDBusConnection> connection_;
    std::string busAddress_;
    std::unique_ptr<Wire> bus_;
    std::map<std::string, std::unique_ptr<Wire>> applications_;
    // Each bus name's connection, once chosen.
    std::unordered_map<std::string, Wire*> routes_;
    std::deque<std::unique_ptr<Pending>> queued_;
    // Calls that failed before they went out: answered by the next wait, in order.
    std::deque<std::unique_ptr<Pending>> failedEarly_;
    std::map<Pending*, std::unique_ptr<Pending>> onTheWire_;
    int inFlight_ = 0;
    // Answers being handed over: no further answer is read meanwhile.
    int dispatching_ = 0;
    CallStatistics statistics_;
};

}  // namespace tarvik::atspi
