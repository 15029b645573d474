#pragma once

// The Codex stand-in placed in a folder of a test's own: a link named "codex" (or another
// name) to the stand-in program, with its behaviour in the JSON file beside it.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/files.hpp"
#include "foundation/json.hpp"

namespace tarvik::testing {

class FakeCodex {
public:
    // Creates `folder` when needed and places the link there.
    explicit FakeCodex(const std::filesystem::path& folder, const std::string& name = "codex")
        : executable_(folder / name) {
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(TARVIK_FAKE_CODEX, executable_);
    }

    const std::filesystem::path& executable() const { return executable_; }
    std::filesystem::path folder() const { return executable_.parent_path(); }

    // Replaces the behaviour (the keys are listed in fake_codex.cpp).
    void behave(const Json& behaviour) const { writePrivateFile(executable_.string() + ".json", behaviour.dump()); }

    // What the last `exec` received: "arguments", "cwd", "prompt" and "path".
    Json lastExec() const { return parseJson(readFile(executable_.string() + ".exec.json")); }
    bool ranExec() const { return std::filesystem::exists(executable_.string() + ".exec.json"); }
    // How many times it was started with `arguments` first (all starts when empty).
    int starts(std::string_view arguments = {}) const {
        std::ifstream calls(executable_.string() + ".calls");
        int count = 0;
        for (std::string line; std::getline(calls, line);) count += line.starts_with(arguments) ? 1 : 0;
        return count;
    }

private:
    std::filesystem::path executable_;
};

}  // namespace tarvik::testing
