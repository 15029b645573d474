#pragma once

// A D-Bus service of a test's own: one connection to a bus, the objects registered on it and a
// well-known name, answering on a thread of its own until the object goes.

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct _GDBusConnection;
struct _GDBusNodeInfo;

namespace tarvik::testing {

class BusService {
public:
    using Registration = std::function<void(_GDBusConnection* connection, _GDBusNodeInfo* interfaces)>;

    // Connects, runs `registerObjects` on the service's thread with the connection and the parsed
    // `introspectionXml`, then takes `name`. Throws std::runtime_error when the bus refuses the
    // connection or the name.
    BusService(const std::string& busAddress, const std::string& name, const char* introspectionXml,
               Registration registerObjects);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // The service's connection, for signals sent from other threads.
    _GDBusConnection* connection() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace tarvik::testing
