// The user manager's environment entries from fuzz input (NUL-separated; the person's session
// sets them) merged over the helper's own: never a crash, and the application started with the
// result serves the socket the helper waits on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "agent_protocol/agent_socket.hpp"
#include "mcp/session_environment.hpp"

namespace {

std::optional<std::filesystem::path> dataDirectoryOf(const tarvik::Environment& environment) {
    try {
        return tarvik::AgentSocket::dataDirectory(environment);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> session;
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        session.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const Environment helpers[] = {
        {{"HOME", "/home/person"}, {"PATH", "/usr/bin:/bin"}},
        {{"HOME", "/home/person"}, {"TARVIK_DATA_DIRECTORY", "/tmp/tarvik-data"}},
        {{"XDG_DATA_HOME", "/home/person/data"}},
    };
    for (const Environment& helper : helpers) {
        const Environment merged = SessionEnvironment::merged(helper, session);
        const std::optional<std::filesystem::path> wanted = dataDirectoryOf(helper);
        if (wanted && dataDirectoryOf(merged) != wanted) std::abort();
    }
    return 0;
}
