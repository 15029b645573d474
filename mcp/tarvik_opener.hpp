#pragma once

// Starts the application when its socket is missing and waits for it to listen. Concurrent
// callers wait for one another, so a burst of calls opens the application once. A failed
// attempt is not remembered: the next call that finds no socket tries again.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent_protocol/agent_app_launch.hpp"
#include "mcp/app_connection.hpp"

namespace tarvik {

class TarvikOpener {
public:
    // `command` opens the application (absent: there is none to open); `environment` is what it
    // is started with.
    TarvikOpener(std::optional<AgentAppLaunch::Command> command, std::vector<std::string> environment,
                 AppConnection connection, double startTimeout = AgentAppLaunch::startTimeout)
        : command_(std::move(command)),
          environment_(std::move(environment)),
          connection_(std::move(connection)),
          startTimeout_(startTimeout) {}

    // True when the socket accepts connections, at once or after the application was started
    // (within the start time-out); false otherwise, at once when there is nothing to open.
    bool openAndWait();

private:
    // Starts the command detached (its own session, standard streams on the null device, not a
    // child of this process); a launcher that hands over and exits (gio launch) is waited for.
    bool start();

    std::optional<AgentAppLaunch::Command> command_;
    std::vector<std::string> environment_;
    AppConnection connection_;
    double startTimeout_;
    std::mutex mutex_;
};

}  // namespace tarvik
