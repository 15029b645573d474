#include "service_origins_build.hpp"

namespace tarvik::ServiceOriginsBuild {
namespace {

[[maybe_unused]] std::string loopback(const Environment& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return {};
    // Only this computer: a key never leaves for a host the environment names.
    const std::string& origin = found->second;
    return origin.starts_with("http://127.0.0.1:") ? origin : std::string();
}

}  // namespace

#ifdef TARVIK_LOOPBACK_SERVICES
std::string openRouter(const Environment& environment) { return loopback(environment, "TARVIK_QA_OPENROUTER_ORIGIN"); }
std::string anthropic(const Environment& environment) { return loopback(environment, "TARVIK_QA_ANTHROPIC_ORIGIN"); }
#else
std::string openRouter(const Environment&) { return {}; }
std::string anthropic(const Environment&) { return {}; }
#endif

}  // namespace tarvik::ServiceOriginsBuild
