// An agent's tool arguments from fuzz input, read as the bridge reads them for every tool: ids,
// texts, positions and the work log's tier and range. Each value is read or refused with the
// sentence the agent is given, never a crash; an id that is read is the id that was sent, and a
// range that is read runs forwards.
#include <cstddef>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "viewmodel/agent_bridge_arguments.hpp"

namespace {

using namespace tarvik;

template <typename Read>
void readOrRefuse(Read read) {
    try {
        read();
    } catch (...) {
        if (AgentBridgeArguments::failureLine(std::current_exception()).empty()) std::abort();
    }
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json arguments;
    try {
        arguments = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    namespace Arguments = AgentBridgeArguments;
    readOrRefuse([&] { (void)Arguments::object(arguments); });
    readOrRefuse([&] {
        const Uuid id = Arguments::id(arguments);
        const Json& sent = arguments.at("id");
        if (!sent.is_string() || !sameIgnoringCase(id.text(), sent.get<std::string>())) std::abort();
    });
    for (const char* key : {"title", "description", "area"}) {
        readOrRefuse([&] { (void)Arguments::text(arguments, key); });
        readOrRefuse([&] { (void)Arguments::optionalText(arguments, key); });
    }
    readOrRefuse([&] { (void)Arguments::integer(arguments, "position"); });
    readOrRefuse([&] { (void)Arguments::optionalInteger(arguments, "limit"); });
    readOrRefuse([&] {
        const AgentWorkLog::Query query = Arguments::workLogQuery(arguments);
        if (!(query.from < query.to)) std::abort();
    });
    return 0;
}
