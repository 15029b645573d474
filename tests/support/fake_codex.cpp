// A stand-in for the Codex command-line tool, following the parts of its protocol the
// application relies on. It is started through a link or copy named "codex" and reads its
// behaviour from the JSON file beside it named like itself plus ".json" (absent: a signed-in,
// recent tool that answers "{}"). Each `exec` leaves what it received in "<name>.exec.json"
// (arguments, working folder, prompt, PATH, CODEX_HOME, HTTPS_PROXY, the modes of the work folder
// and schema file, the schema); every start adds a line of its arguments to "<name>.calls".
//
// Behaviour keys (all optional):
//   "version": the --version text, "versionExit": a failing status in its place
//           "login": "signedIn" | "signedOut" | "brokenConfig" | "hang", "loginDelay": seconds
//           before `login status` answers
//   "appServer": {"rateLimits": <result or null>, "account": <result or null>,
//                 "errorReply": bool, "silent": bool, "notifications": bool, "exitAfterRateLimits": bool}
//   "exec": {"mode": "answer" | "hang" | "ignoreTerm" | "fail" | "flood" | "notJson" | "noAnswer" | "emptyAnswer"
//                    | "unreachable",
//            "answer": <JSON>, "usage": [<usage object>...], "exitCode": int, "stderr": text}
//           "unreachable" reports, as the real tool does with its service's port closed, that it
//           reconnects, then that it waits for the network, and keeps running.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

[[noreturn]] void waitForever() {
    for (;;) ::pause();
}

Json readJsonFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) return Json::object();
    return Json::parse(file, nullptr, false);
}

void say(const std::string& line) {
    std::cout << line << '\n';
    std::cout.flush();
}

std::string argumentAfter(const std::vector<std::string>& arguments, const std::string& name) {
    for (size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == name) return arguments[index + 1];
    }
    return {};
}

int login(const Json& behaviour) {
    if (const double delay = behaviour.value("loginDelay", 0.0); delay > 0) {
        ::usleep(static_cast<useconds_t>(delay * 1e6));
    }
    const std::string state = behaviour.value("login", "signedIn");
    if (state == "hang") waitForever();
    if (state == "signedOut") {
        std::cerr << "Not logged in\n";
        return 1;
    }
    if (state == "brokenConfig") {
        std::cerr << "WARNING: proceeding, even though we could not create PATH aliases\n"
                  << "Error loading configuration: config.toml:1:7: invalid array\nexpected `]`\n";
        return 1;
    }
    say("Logged in using ChatGPT");
    return 0;
}

int appServer(const Json& behaviour) {
    const Json server = behaviour.value("appServer", Json::object());
    std::string line;
    while (std::getline(std::cin, line)) {
        const Json request = Json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.contains("id")) continue;
        const Json id = request["id"];
        const std::string method = request.value("method", "");
        if (server.value("silent", false)) continue;
        if (server.value("notifications", false)) {
            say(R"({"method":"account/updated","params":{"id":1}})");
            say(R"({"id":"1","result":{}})");
        }
        Json reply = {{"id", id}};
        if (method == "initialize") {
            reply["result"] = {{"userAgent", "fake"}};
        } else if (server.value("errorReply", false)) {
            reply["error"] = {{"code", -32600}, {"message", "unavailable"}};
        } else if (method == "account/rateLimits/read") {
            reply["result"] = server.value("rateLimits", Json(nullptr));
        } else if (method == "account/read") {
            reply["result"] = server.value("account", Json(nullptr));
        }
        // Sent in two pieces, as a pipe may deliver it.
        const std::string text = reply.dump();
        std::cout << text.substr(0, text.size() / 2);
        std::cout.flush();
        std::cout << text.substr(text.size() / 2) << '\n';
        std::cout.flush();
        if (method == "account/rateLimits/read" && server.value("exitAfterRateLimits", false)) return 0;
    }
    return 0;
}

int exec(const Json& behaviour, const std::vector<std::string>& arguments, const std::string& self) {
    const Json call = behaviour.value("exec", Json::object());
    const std::string mode = call.value("mode", "answer");
    std::string prompt((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("CODEX_HOME");
    const char* proxy = std::getenv("HTTPS_PROXY");
    const auto modeOf = [](const std::filesystem::path& file) {
        std::error_code error;
        return static_cast<int>(std::filesystem::status(file, error).permissions());
    };
    const std::string schemaPath = argumentAfter(arguments, "--output-schema");
    std::ofstream(self + ".exec.json") << Json{{"arguments", arguments},
                                               {"cwd", std::filesystem::current_path().string()},
                                               {"prompt", prompt},
                                               {"path", path ? path : ""},
                                               {"codexHome", home ? home : ""},
                                               {"proxy", proxy ? proxy : ""},
                                               {"workFolderMode", modeOf("..")},
                                               {"schemaMode", modeOf(schemaPath)},
                                               {"schema", readJsonFile(schemaPath)}}
                                              .dump();

    if (mode == "unreachable") {
        say(R"({"type":"thread.started","thread_id":"t"})");
        say(R"({"type":"turn.started"})");
        const std::string refused = "stream disconnected before completion: Connection refused (os error 111)";
        for (int attempt = 2; attempt <= 5; ++attempt) {
            const std::string report = "Reconnecting... " + std::to_string(attempt) + "/5 (" + refused + ")";
            say(Json{{"type", "error"}, {"message", report}}.dump());
        }
        say(Json{{"type", "item.completed"},
                 {"item", {{"id", "item_0"}, {"type", "error"},
                           {"message", "Falling back from WebSockets to HTTPS transport. " + refused}}}}
                .dump());
        for (;;) {
            say(Json{{"type", "error"},
                     {"message", "Reconnecting... waiting for network (Connection failed: error sending request)"}}
                    .dump());
            ::sleep(8);
        }
    }
    if (mode == "ignoreTerm") ::signal(SIGTERM, SIG_IGN);
    if (mode == "hang" || mode == "ignoreTerm") {
        say(R"({"type":"thread.started"})");
        waitForever();
    }
    say(R"({"type":"thread.started","thread_id":"t"})");
    if (mode == "flood") {
        const std::string filler(1023, 'x');
        for (int line = 0; line < 1024; ++line) say(filler);
    }
    for (const Json& usage : call.value("usage", Json::array())) {
        say(Json{{"type", "turn.completed"}, {"usage", usage}}.dump());
    }
    if (call.contains("stderr")) std::cerr << call["stderr"].get<std::string>();
    if (mode == "fail") return call.value("exitCode", 1);
    const std::string responsePath = argumentAfter(arguments, "--output-last-message");
    if (mode == "emptyAnswer") std::ofstream{responsePath};
    if (mode == "notJson") std::ofstream(responsePath) << "this is not JSON";
    if (mode == "answer" || mode == "flood") std::ofstream(responsePath) << call.value("answer", Json::object()).dump();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const Json behaviour = readJsonFile(self + ".json");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? "" : arguments[0];
    {
        // Every start, one line of its arguments, for tests that count them.
        std::ofstream calls(self + ".calls", std::ios::app);
        for (const std::string& argument : arguments) calls << argument << ' ';
        calls << '\n';
    }
    if (command == "--version") {
        if (behaviour.contains("versionExit")) return behaviour["versionExit"].get<int>();
        say(behaviour.value("version", "codex-cli 0.157.0"));
        return 0;
    }
    if (command == "login" && arguments.size() > 1 && arguments[1] == "status") return login(behaviour);
    if (command == "app-server") return appServer(behaviour);
    if (command == "exec") return exec(behaviour, arguments, self);
    std::cerr << "fake codex: unknown command\n";
    return 2;
}
