// Texts another program controls, through the caller identification's readers: a package.json
// beside an agent's script and a process's /proc command line. They answer nothing for what does
// not parse, never crash, and lose no byte of a command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "agents/agent_caller.hpp"
#include "agents/process_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::string> name = AgentScript::manifestName(input)) {
        if (name->empty() || name->size() > 214) std::abort();
    }
    const std::vector<std::string> arguments = commandLineArguments(input);
    std::string joined;
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) std::abort();
        (void)AgentScript::isInterpreter(argument);
        joined += argument;
        joined += '\0';
    }
    // The arguments put back together give the command line, with its final NUL.
    if (!input.empty() && input.back() != '\0') joined.pop_back();
    if (joined != input) std::abort();
    (void)AgentScript::script(arguments, std::nullopt);
    (void)AgentAppIdentity::signedIdentifier(input);
    return 0;
}
