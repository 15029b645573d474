#pragma once

// Starts the application when its socket is missing and waits for it to listen. Concurrent
// callers wait for one another, so a burst of calls opens the application once. After one failed
// attempt the opener gives up for the life of the process: later calls that find no socket fail
// at once, while calls that find the application listening still succeed.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent_protocol/agent_app_launch.hpp"
#include "foundation/environment.hpp"
#include "mcp/app_connection.hpp"

namespace tarvik {

class TarvikOpener {
public:
    enum class Outcome {
        // The socket accepts connections.
        answers,
        // Nothing to open, an earlier attempt failed, or the start time-out passed.
        notRunning,
        // The application was started and ended (or could not be started) before its socket appeared.
        couldNotStart,
    };

    // The environment the application starts with, asked only when it is started.
    using LaunchEnvironment = std::function<Environment()>;
    // Whether a copy of the application runs on the data folder, or is starting there.
    using CopyRuns = std::function<bool()>;

    // `command` opens the application (absent: there is none to open).
    TarvikOpener(std::optional<AgentAppLaunch::Command> command, LaunchEnvironment environment,
                 AppConnection connection, double startTimeout = AgentAppLaunch::startTimeout, CopyRuns copyRuns = {})
        : command_(std::move(command)),
          environment_(std::move(environment)),
          connection_(std::move(connection)),
          startTimeout_(startTimeout),
          copyRuns_(std::move(copyRuns)) {}

    // `answers` when the socket accepts connections, at once or after the application was started
    // (within the start time-out). The copy started here may hand over to a copy already starting
    // and end: the socket of whichever copy runs is waited for, as long as one runs. When none
    // does, an application that ends before its socket appears is seen when it ends, not at the
    // time-out.
    Outcome openAndWait();

private:
    struct Started;
    // Starts the command with its standard streams on the null device, in a session of its own
    // and as nobody's child once started (the application never waits as a zombie on this
    // process); a launcher that hands over and exits (gio launch) is waited for.
    Started start();

    std::optional<AgentAppLaunch::Command> command_;
    LaunchEnvironment environment_;
    AppConnection connection_;
    double startTimeout_;
    CopyRuns copyRuns_;
    std::mutex mutex_;
    bool gaveUp_ = false;
};

}  // namespace tarvik
