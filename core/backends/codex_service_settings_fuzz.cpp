// A person's Codex config.toml from fuzz input, read for how they reach the model service: any
// text gives settings or none, never a crash, and what goes on the tool's command line comes in
// "--config" pairs, each a setting Tarvik wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/codex_service_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CodexServiceSettings settings = CodexServiceSettingsReader::fromText(text);
    if (settings.arguments.size() % 2 != 0) std::abort();
    for (size_t i = 0; i < settings.arguments.size(); i += 2) {
        if (settings.arguments[i] != "--config" || settings.arguments[i + 1].find('=') == std::string::npos) std::abort();
    }
    (void)CodexServiceSettingsReader::tomlString(text);
    return 0;
}
