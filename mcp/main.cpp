// tarvik-mcp: the MCP server agent applications start on standard input and output. Standard
// output carries protocol messages only; diagnostics go to standard error.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "agent_protocol/agent_socket.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/running_copy.hpp"
#include "mcp/session_environment.hpp"

int main() {
    using namespace tarvik;
    // A client that goes away is a failed write, not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);

    const Environment environment = currentEnvironment();
    std::filesystem::path dataDirectory;
    try {
        dataDirectory = AgentSocket::dataDirectory(environment);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvik-mcp: no data folder: %s\n", error.what());
        return 1;
    }
    const AppConnection connection(AgentSocket::path(dataDirectory));

    std::error_code error;
    const std::filesystem::path helper = std::filesystem::read_symlink("/proc/self/exe", error);
    std::optional<AgentAppLaunch::Command> open;
    if (!error) open = AgentAppLaunch::openCommand(helper, environment);
    // The application starts in the person's graphical session, whatever this environment
    // holds, with this helper's data folder, and knowing that an agent started it.
    TarvikOpener opener(
        std::move(open),
        [environment] {
            Environment application = SessionEnvironment::forApplication(environment, ::getuid());
            application.insert_or_assign(std::string(AgentAppLaunch::agentStartVariable), std::string("1"));
            return application;
        },
        connection, AgentAppLaunch::startTimeout, [dataDirectory] { return RunningCopy::holdsLock(dataDirectory); });

    McpServer server(connection, opener, TARVIK_VERSION);
    server.run(0, 1);
    return 0;
}
