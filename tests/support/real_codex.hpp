#pragma once

// The Codex command-line tool itself (npm's @openai/codex), for tests that run it offline: where
// it is installed, a "codex" that sends its model calls to a loopback service, and one model
// answer as that service streams it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/files.hpp"
#include "foundation/json.hpp"

namespace tarvik::testing {

// The first "codex" on the PATH; none when the tool is not installed.
inline std::optional<std::filesystem::path> installedCodex() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, colon - start)) / "codex";
        if (candidate.is_absolute() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return std::nullopt;
}

// Writes at `wrapper` a "codex" that runs `tool` with its model service moved to `origin`: every
// "exec" call goes there; other commands ("login status") run as they are.
inline std::filesystem::path loopbackCodex(const std::filesystem::path& tool, const std::filesystem::path& wrapper,
                                           const std::string& origin) {
    createPrivateDirectories(wrapper.parent_path());
    const std::string provider = "model_providers.loopback={name=\"loopback\",base_url=\"" + origin +
                                 "/v1\",wire_api=\"responses\",requires_openai_auth=true,supports_websockets=false}";
    writePrivateFile(wrapper, "#!/bin/sh\nif [ \"$1\" != exec ]; then exec '" + tool.string() +
                                  "' \"$@\"; fi\nshift\nexec '" + tool.string() +
                                  "' exec -c model_provider=loopback -c '" + provider + "' \"$@\"\n");
    ::chmod(wrapper.c_str(), 0700);
    return wrapper;
}

// One answer as the Responses API streams it.
inline std::string streamedAnswer(const std::string& text) {
    const Json events[] = {
        {{"type", "response.created"}, {"response", {{"id", "resp_1"}}}},
        {{"type", "response.output_item.done"},
         {"item",
          {{"type", "message"},
           {"role", "assistant"},
           {"id", "msg_1"},
           {"content", Json::array({{{"type", "output_text"}, {"text", text}}})}}}},
        {{"type", "response.completed"},
         {"response",
          {{"id", "resp_1"},
           {"usage",
            {{"input_tokens", 12},
             {"input_tokens_details", {{"cached_tokens", 0}}},
             {"output_tokens", 3},
             {"output_tokens_details", {{"reasoning_tokens", 0}}},
             {"total_tokens", 15}}}}}},
    };
    std::string body;
    for (const Json& event : events) body += "event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n";
    return body;
}

}  // namespace tarvik::testing
