// The whole product the way a new person meets it, on a private desktop with a loopback model
// service: setup, the task window, the chat, screen reading adding a row, the settings, an
// agent's change undone, and a relaunch that keeps it all. Driven only through what a person has:
// the windows read and pressed through the accessibility bus, the keyboard and pointer, the tray
// menu. Each step leaves a picture of the screen in the test's output folder and the first step
// that does not hold fails the test, named.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "agent_protocol/agent_socket.hpp"
#include "foundation/child_process.hpp"
#include "foundation/json.hpp"
#include "foundation/uuid.hpp"
#include "model/local_state_store.hpp"
#include "support/accessible_person.hpp"
#include "support/application_quit.hpp"
#include "support/http_stand_in.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::AccessiblePerson;
using testing::eventually;
using testing::HttpStandIn;
using testing::quitSeconds;
using testing::TempDataFolder;
using testing::TestDesktop;

constexpr const char* openRouterKey = "sk-or-v1-product-walk-5f3a9c";
constexpr const char* gtkWindowTitle = "Orion launch checklist";
constexpr const char* firstResultTitle = "Finish the Orion launch checklist";
constexpr const char* typedTask = "Call the printer about the posters";
constexpr const char* renamedTask = "Call the printer about the banners";
constexpr const char* secondTask = "Order name badges";
constexpr const char* chatMessage = "Please put the checklist for Dana on my To-do list. I prefer morning meetings.";
constexpr const char* chatMemory = "Prefers morning meetings";
constexpr const char* agentTask = "Send the Orion budget";
constexpr const char* passRowTitle = "Send Dana the Orion launch checklist";
// What every account of the person's work says was left open, word for word.
constexpr const char* openAtEnd = "Send Dana the finished Orion launch checklist.";
// How the model service tells the account writing and the task pass apart: their prompts' first
// words, and how the task pass names an account it is shown.
constexpr const char* accountOpening = "You are writing Tarvik's account of one";
constexpr const char* taskPassOpening = "You are Tarvik's task pass.";
constexpr const char* accountMark = "--- account id=";

// Claude Code's command line as far as connecting goes: "mcp add" writes the server into its
// configuration in the home folder, "mcp get" prints it.
constexpr const char* claudeCommandLine = R"(#!/bin/sh
if [ "$1 $2" = "mcp add" ]; then
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do shift; done
  printf '{"mcpServers":{"tarvik":{"type":"stdio","command":"%s","args":[]}}}\n' "$2" > "$HOME/.claude.json"
  echo "Added stdio MCP server tarvik to user config"
elif [ "$1 $2" = "mcp get" ]; then
  cat "$HOME/.claude.json"
fi
)";

// The least answer a JSON schema accepts: nulls where allowed, empty lists, the first of an
// enumeration, the smallest number; objects with every required property.
Json least(const Json& schema, const Json& root) {
    if (schema.contains("$ref")) {
        const std::string name = schema["$ref"].get<std::string>().substr(std::string("#/definitions/").size());
        return least(root["definitions"][name], root);
    }
    if (schema.contains("anyOf")) {
        for (const Json& option : schema["anyOf"]) {
            if (option.value("type", Json()) == "null") return nullptr;
        }
        return least(schema["anyOf"][0], root);
    }
    Json type = schema.value("type", Json("object"));
    if (type.is_array()) {
        for (const Json& each : type) {
            if (each == "null") return nullptr;
        }
        type = type[0];
    }
    if (schema.contains("enum")) return schema["enum"][0];
    if (type == "string") return std::string(schema.value("minLength", 0), 'x');
    if (type == "integer") return schema.value("minimum", 0);
    if (type == "number") return schema.value("minimum", 0.0);
    if (type == "boolean") return false;
    if (type == "array") return Json::array();
    Json object = Json::object();
    for (const Json& name : schema.value("required", Json::array())) {
        object[name.get<std::string>()] = least(schema["properties"][name.get<std::string>()], root);
    }
    return object;
}

// The loopback model service: OpenRouter's key and model answers, and a scripted answer for each
// kind of request the application makes, told apart by the schema it asks for.
class ModelService {
public:
    ModelService() {
        http.respond("GET", "/api/v1/key", [](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{.status = 200, .body = R"({"data":{"limit":null,"usage":1.5}})"};
        });
        http.respond("GET", "/api/v1/models", [](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{.status = 200, .body = R"({"data":[]})"};
        });
        http.respond("POST", "/api/v1/chat/completions", [this](const HttpStandIn::Request& request) {
            return answer(request);
        });
    }

    std::string origin() const { return http.origin(); }
    // Every Authorization header seen carried the key.
    bool keysSeenAreOnly(const std::string& key) {
        const std::lock_guard lock(mutex_);
        return !authorizations_.empty() &&
               std::all_of(authorizations_.begin(), authorizations_.end(),
                           [&](const std::string& value) { return value == "Bearer " + key; });
    }
    // The next chat message gets this answer.
    void scriptChat(std::function<Json(Json least, const Json& schema, const std::string& prompt)> make) {
        const std::lock_guard lock(mutex_);
        chat_ = std::move(make);
    }
    // The next task pass shown an account answers this.
    void scriptTaskPass(std::function<Json(Json least, const Json& schema, const std::string& prompt)> make) {
        const std::lock_guard lock(mutex_);
        taskPass_ = std::move(make);
    }
    std::vector<std::string> kindsSeen() {
        const std::lock_guard lock(mutex_);
        return kinds_;
    }

    HttpStandIn http;

private:
    HttpStandIn::Answer answer(const HttpStandIn::Request& request) {
        const Json body = parseJson(request.body);
        const Json& schema = body["response_format"]["json_schema"]["schema"];
        std::string prompt;
        for (const Json& message : body["messages"]) {
            if (message.contains("content") && message["content"].is_string()) prompt += message["content"].get<std::string>() + "\n";
        }
        Json document = least(schema, schema);
        const Json properties = schema.value("properties", Json::object());
        const std::lock_guard lock(mutex_);
        if (const auto header = request.headers.find("authorization"); header != request.headers.end()) {
            authorizations_.push_back(header->second);
        }
        if (properties.contains("windowIndex")) {
            kinds_.push_back("firstResult");
            document = {{"windowIndex", firstResultWindow(prompt)}, {"title", firstResultTitle}};
        } else if (properties.contains("reply") && properties.contains("todoChanges") && chat_) {
            kinds_.push_back("chat");
            document = chat_(document, schema, prompt);
            chat_ = nullptr;
        } else if (prompt.rfind(accountOpening, 0) == 0) {
            // An account of one window of work, written from its first capture.
            kinds_.push_back("account");
            document["account"] = {{"title", "Orion launch checklist"},
                                   {"whatHappened", "The person worked through the Orion launch checklist."},
                                   {"exactThings", "- Orion launch checklist \u2014 the list being worked on"},
                                   {"openAtEnd", openAtEnd},
                                   {"sourceKeys", Json::array({1})}};
        } else if (prompt.rfind(taskPassOpening, 0) == 0 && taskPass_ && prompt.find(accountMark) != std::string::npos) {
            kinds_.push_back("taskPass");
            document = taskPass_(document, schema, prompt);
            taskPass_ = nullptr;
        } else {
            kinds_.push_back("other");
            if (document.contains("reply")) document["reply"] = "Noted.";
        }
        const Json envelope = {{"id", "gen-1"},
                               {"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", document.dump()}}},
                                                          {"finish_reason", "stop"}}})},
                               {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"cost", 0.0001}}}};
        return HttpStandIn::Answer{.status = 200, .body = envelope.dump()};
    }

    // The number the prompt gives the GTK window in its list of open windows, else 1.
    static int firstResultWindow(const std::string& prompt) {
        const std::regex numbered(std::string(R"((\d+)\D{0,40})") + gtkWindowTitle);
        std::smatch match;
        if (std::regex_search(prompt, match, numbered)) return std::stoi(match[1]);
        return 1;
    }

    std::mutex mutex_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> kinds_;
    std::function<Json(Json, const Json&, const std::string&)> chat_;
    std::function<Json(Json, const Json&, const std::string&)> taskPass_;
};

// The id of the open row with that title, or "".
std::string titled(const TarvikState& state, const std::string& title) {
    for (const auto& row : state.pendingThreads) {
        if (row.title == title) return row.id.text();
    }
    return "";
}

class ProductTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default data folder, which an agent's tarvik-mcp, started with only a home and a
        // search path, finds too.
        dataFolder = temp / "home" / ".local" / "share" / "Tarvik";
        pictures = fs::path(TARVIK_PRODUCT_PICTURES);
        fs::remove_all(pictures);
        fs::create_directories(pictures);
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
                {"TARVIK_QA_OPENROUTER_ORIGIN", model.origin()},
                {"TARVIK_QA_ANTHROPIC_ORIGIN", model.origin()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {"QT_ACCESSIBILITY", "1"},
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"TARVIK_POLL_INTERVAL_SECONDS", "15"},
                // Work-log windows of 20 seconds, so an account and a task pass follow a few polls.
                {"TARVIK_QA_ACCOUNT_WINDOW_SECONDS", "20"},
                {"HOME", (temp / "home").string()},
                {"XDG_CONFIG_HOME", (temp / "config").string()},
                {"XDG_DATA_HOME", (temp / "home" / ".local" / "share").string()},
                // Where the stand-in of Claude Code's command line is found.
                {"PATH", (temp / "bin").string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}};
    }

    TarvikState saved() const { return LocalStateStore(dataFolder / "state.json").load(); }

    // Claude Code as far as its MCP client goes: the official client's script run by Node from a
    // package of Claude Code's name (that is how Tarvik knows it), starting `server` with the
    // client's default environment and making `calls`. What the client printed, as JSON.
    Json claudeCode(const std::string& server, const Json& calls) {
        const fs::path package = temp / "claude-code";
        fs::create_directories(package);
        std::ofstream(package / "package.json") << R"({"name":"@anthropic-ai/claude-code","version":"1.0.0"})";
        fs::copy_file(fs::path(TARVIK_SOURCE_DIR) / "tests" / "support" / "mcp_sdk_client.cjs", package / "cli.js",
                      fs::copy_options::overwrite_existing);
        const ChildRunResult modules = runChildProcess(
            {.executable = "/usr/bin/npm", .arguments = {"root", "-g"}, .output = ChildStream::pipe()}, "", 60, 5);
        const std::string nodePath = modules.output.substr(0, modules.output.find('\n'));
        const ChildRunResult run = runChildProcess(
            {.executable = "/usr/bin/node",
             .arguments = {(package / "cli.js").string(), server, calls.dump()},
             .environment = Environment{{"HOME", (temp / "home").string()},
                                        {"PATH", "/usr/bin:/bin"},
                                        {"NODE_PATH", nodePath}},
             .output = ChildStream::pipe(),
             .errorOutput = ChildStream::pipe()},
            "", 60, 5);
        if (run.end != ChildRunResult::End::exited || !run.exit.succeeded()) return Json{{"failed", run.errorOutput}};
        return parseJson(run.output);
    }

    // Runs one step; on its end, a picture of the screen named after it, the application's
    // output so far and the pressable controls without a name in its windows. Answers whether
    // the step held.
    bool step(const std::string& name, const std::function<void()>& body) {
        SCOPED_TRACE("step: " + name);
        body();
        std::string whyNot;
        if (desktop && !desktop->screenshot(pictures / (std::to_string(++stepNumber) + "-" + name + ".png"), whyNot)) {
            ADD_FAILURE() << "no picture of step " << name << ": " << whyNot;
        }
        if (running) collect(*running);
        // A crash shows as nothing more than a window that stops answering; say so plainly.
        if (running && desktop) {
            if (const std::optional<int> ended = desktop->waitForExit(*running, 0)) {
                ADD_FAILURE() << "the application ended during step " << name
                              << (*ended < 0 ? " by a signal" : " with status " + std::to_string(*ended)) << "\n"
                              << TestDesktop::readAvailable(*running);
                running = nullptr;
                reader = nullptr;
            }
        }
        if (reader) {
            reader->names();
            for (const std::string& control : reader->unnamedControls()) unnamed.insert(name + ": " + control);
        }
        return !::testing::Test::HasFailure();
    }

    // Keeps what a program of the application wrote.
    void collect(const TestDesktop::Program& program) { log += TestDesktop::readAvailable(program); }

    std::vector<std::string> qmlWarnings() const { return testing::qmlWarnings(log); }

    TempDataFolder temp;
    fs::path dataFolder;
    fs::path pictures;
    fs::path backups = temp / "home" / "Backups";
    ModelService model;
    std::unique_ptr<TestDesktop> desktop;
    int stepNumber = 0;
    // The application running, and the person reading its windows.
    const TestDesktop::Program* running = nullptr;
    AccessiblePerson* reader = nullptr;
    std::string log;
    std::set<std::string> unnamed;
};

TEST_F(ProductTest, ANewPersonSetsUpAndUsesEveryPartOfTarvik) {
    std::string whyNot;
    desktop = TestDesktop::start(TestDesktop::Options{.keyring = true}, whyNot);
    if (!desktop) GTEST_SKIP() << "no desktop for this test: " << whyNot;
    std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    TestDesktop::Program gtk = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", gtkWindowTitle});
    ASSERT_TRUE(TestDesktop::waitForLine(gtk, "ready"));
    // A second application, the one the person keeps private: the same window under another name.
    const fs::path privateProgram = temp / "bin" / "private-diary";
    fs::create_directories(privateProgram.parent_path());
    fs::create_symlink(TARVIK_GTK_TEST_WINDOW, privateProgram);
    // Installed as applications are, with a desktop entry: the add menu offers only those.
    const fs::path entries = temp / "home" / ".local" / "share" / "applications";
    fs::create_directories(entries);
    std::ofstream(entries / "private-diary.desktop") << "[Desktop Entry]\nType=Application\nName=private-diary\nExec=private-diary\n";
    {
        std::ofstream claude(temp / "bin" / "claude");
        claude << claudeCommandLine;
    }
    fs::permissions(temp / "bin" / "claude", fs::perms::owner_all);
    TestDesktop::Program diary = desktop->launch({privateProgram.string(), "--title", "Dear diary"});
    ASSERT_TRUE(TestDesktop::waitForLine(diary, "ready"));

    TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
    ASSERT_TRUE(desktop->waitForWindow("^Set up Tarvik$"))
        << TestDesktop::readAvailable(app);
    ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
    AccessiblePerson person(app.processIdentifier);
    running = &app;
    reader = &person;

    const bool setUp = step("setup", [&] {
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Get Started"); }, 30)) << person.describe();
        ASSERT_TRUE(person.press("Get Started"));
        ASSERT_TRUE(eventually([&] { return person.press("With an OpenRouter key"); }, 10)) << person.describe();
        // The field, named as its heading above it is.
        ASSERT_TRUE(eventually([&] { return person.click("Enter your key", 1, true); }, 10)) << person.describe();
        ASSERT_TRUE(testing::typeText(openRouterKey));
        ASSERT_TRUE(testing::pressKeys("Return"));
        // Checked against the service and kept, shown only by its end.
        ASSERT_TRUE(eventually([&] { return person.shows("Saved key ending in 3a9c"); }, 30)) << person.describe();
        EXPECT_FALSE(person.shows(openRouterKey));
        ASSERT_TRUE(person.press("Continue")) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("Add App"); }, 30)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("private-diary"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Remove private-diary from blocked apps"); }, 10))
            << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("Continue"); }, 10)) << person.describe();
        // The first result, proposed from the open window the person did not block.
        ASSERT_TRUE(eventually([&] { return person.shows(std::string(firstResultTitle) + ", "); }, 60)) << person.describe();
        ASSERT_TRUE(person.press("Continue")) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Open at login"); }, 20)) << person.describe();
        // Open at login is on for a first run; finishing keeps it.
        ASSERT_TRUE(person.press("Open Tarvik")) << person.describe();
        ASSERT_TRUE(eventually([&] { return fs::exists(temp / "config" / "autostart" / "com.vostrand.tarvik.desktop"); }, 10))
            << "open at login writes the autostart entry";
        ASSERT_TRUE(eventually([&] { return saved().preferences.onboardingCompletedVersion.has_value(); }, 20));
        const TarvikState state = saved();
        EXPECT_TRUE(state.preferences.screenAwarenessConsented);
        EXPECT_EQ(state.preferences.assistantSourceRawValue, "key");
        ASSERT_EQ(state.preferences.blockedApplications.size(), 1u);
    });
    ASSERT_TRUE(setUp) << "setup did not hold";

    const bool taskWindow = step("task-window", [&] {
        // The window opens on the first-run home page with the one-time contact sheet over it.
        // The first look only showed what a row would be: there is no row yet.
        ASSERT_TRUE(eventually([&] { return person.shows("Set up, Done"); }, 20)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("Not now"); }, 10)) << person.describe();
        EXPECT_FALSE(person.shows(std::string("[b]") + firstResultTitle));
        // A typed task.
        ASSERT_TRUE(testing::pressKeys("ctrl+n"));
        ASSERT_TRUE(testing::typeText(typedTask));
        ASSERT_TRUE(testing::pressKeys("Return"));
        ASSERT_TRUE(eventually([&] { return person.shows(std::string("[b]") + typedTask); }, 10)) << person.describe();
        // With a real row the ordinary home page comes back.
        EXPECT_TRUE(eventually([&] { return person.shows("To-do list \u00b7 1"); }, 10)) << person.describe();
        // Renamed from its menu.
        ASSERT_TRUE(person.click(std::string("[b]") + typedTask, 3));
        ASSERT_TRUE(eventually([&] { return person.press("Rename"); }, 10)) << person.describe();
        ASSERT_TRUE(testing::pressKeys("ctrl+a"));
        ASSERT_TRUE(testing::typeText(renamedTask));
        ASSERT_TRUE(testing::pressKeys("Return"));
        ASSERT_TRUE(eventually([&] { return person.shows(std::string("[b]") + renamedTask); }, 10)) << person.describe();
        ASSERT_TRUE(testing::pressKeys("Escape"));
        // A second task, then the first dragged above it.
        ASSERT_TRUE(testing::pressKeys("ctrl+n"));
        ASSERT_TRUE(testing::typeText(secondTask));
        ASSERT_TRUE(testing::pressKeys("Return"));
        ASSERT_TRUE(eventually([&] { return person.shows("To-do list \u00b7 2"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return saved().todoEntries.size() == 2; }, 10));
        const std::string renamedID = titled(saved(), renamedTask);
        ASSERT_FALSE(renamedID.empty());
        const bool renamedFirst = saved().todoEntries.front().threadID.text() == renamedID;
        const std::string moved = renamedFirst ? secondTask : renamedTask;
        const std::string movedID = titled(saved(), moved);
        ASSERT_TRUE(person.drag("[b]" + moved, std::string("[b]") + (renamedFirst ? renamedTask : secondTask), -1))
            << person.describe();
        EXPECT_TRUE(eventually([&] { return saved().todoEntries.front().threadID.text() == movedID; }, 10))            << moved << " is at the top of the To-do list";
    });
    ASSERT_TRUE(taskWindow) << "the task window did not hold";

    const bool screenReading = step("screen-reading", [&] {
        // The next task pass shown an account opens a row for what it says was left open.
        model.scriptTaskPass([](Json answer, const Json& schema, const std::string& prompt) {
            const std::regex account(std::string(accountMark) + "([^ ]+) ");
            std::smatch match;
            std::regex_search(prompt, match, account);
            Json row = least(schema["properties"]["detectedThreads"]["items"], schema);
            row["id"] = Uuid::random().text();
            row["kind"] = "follow-up";
            row["title"] = passRowTitle;
            row["presentation"]["summary"] = "The checklist is finished and waits to go to Dana.";
            row["expectedMinutes"] = 60;
            row["sourceObservationIDs"] = Json::array({match[1].str()});
            row["evidenceBasis"] = "work_observed";
            row["stillOwedBy"] = "me";
            row["openItem"] = openAtEnd;
            answer["reply"] = "";
            answer["detectedThreads"] = Json::array({row});
            return answer;
        });
        // The person works in the GTK window, typing a line now and then, for as many polls as
        // an account and a task pass take.
        ASSERT_TRUE(eventually([&] { return desktop->activate(gtk.processIdentifier); }, 10));
        ASSERT_EQ(desktop->run({"xdotool", "mousemove", "--sync", "200", "30", "click", "1"}), 0);
        bool added = false;
        for (int line = 0; line < 12 && !added; ++line) {
            ASSERT_TRUE(testing::pressKeys("ctrl+End"));
            ASSERT_TRUE(testing::typeText(" Checked item " + std::to_string(line + 1) + " of the Orion launch checklist."));
            added = eventually([&] { return !titled(saved(), passRowTitle).empty(); }, 15);
        }
        ASSERT_TRUE(added) << ::testing::PrintToString(model.kindsSeen());
        // It shows in the task window, still open, without a restart.
        ASSERT_TRUE(eventually([&] { return desktop->activate(app.processIdentifier); }, 10));
        ASSERT_TRUE(eventually([&] { return person.shows(std::string("[b]") + passRowTitle); }, 20)) << person.describe();
    });
    ASSERT_TRUE(screenReading) << "screen reading did not add a row";

    const bool chat = step("chat", [&] {
        // The answer puts the row screen reading opened on the To-do list and keeps a memory
        // taken from the person's own message, by the id the prompt gives it.
        const std::string rowID = titled(saved(), passRowTitle);
        ASSERT_FALSE(rowID.empty());
        model.scriptChat([rowID](Json answer, const Json& schema, const std::string& prompt) {
            answer["reply"] = "It is on your list, and I will keep mornings in mind.";
            answer["todoChanges"] = Json::array({Json{{"action", "add"}, {"id", rowID}}});
            Json memory = least(schema["definitions"]["memoryUpsert"], schema);
            memory["kind"] = "preference";
            memory["text"] = chatMemory;
            memory["confidence"] = 0.9;
            memory["importance"] = 0.6;
            memory["basis"] = "userStatement";
            const std::regex current("message id=([0-9A-Fa-f-]{36}): current USER MESSAGE");
            std::smatch match;
            if (std::regex_search(prompt, match, current)) memory["sourceMessageID"] = match[1].str();
            answer["memoryUpserts"] = Json::array({memory});
            return answer;
        });
        ASSERT_TRUE(eventually([&] { return person.click("Message"); }, 10)) << person.describe();
        ASSERT_TRUE(testing::typeText(chatMessage));
        ASSERT_TRUE(testing::pressKeys("Return"));
        ASSERT_TRUE(eventually([&] { return person.shows("It is on your list"); }, 60)) << person.describe();
        // Both changes are applied, each with its chip under the reply; the list's, the newest
        // that can be undone, has Undo.
        ASSERT_TRUE(eventually([&] {
            return person.shows("Added memory") && person.shows(std::string("Added to To-do: ") + passRowTitle) &&
                   person.shows("To-do list \u00b7 3");
        }, 10)) << person.describe();
        EXPECT_EQ(saved().todoEntries.size(), 3u);
        // Undone from its chip: the row is off the list again, as the person sees it; the memory
        // stays.
        ASSERT_TRUE(person.press("Undo", true)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("To-do list \u00b7 2") && person.shows("Restored To-do list"); }, 10))
            << person.describe();
        EXPECT_TRUE(eventually([&] { return saved().todoEntries.size() == 2; }, 10));
        EXPECT_TRUE(person.shows("Added memory"));
    });
    ASSERT_TRUE(chat) << "the chat did not hold";

    std::optional<std::string> item = tray->waitForItem();
    ASSERT_TRUE(item);
    const auto entry = [&](const std::string& label) -> std::optional<int32_t> {
        const std::optional<TestDesktop::TrayHost::MenuEntry> found = tray->waitForEntry(*item, label);
        return found ? std::optional(found->id) : std::nullopt;
    };
    const bool paused = step("pause", [&] {
        const std::optional<int32_t> forAnHour = entry("For 1 Hour");
        ASSERT_TRUE(forAnHour);
        ASSERT_TRUE(tray->click(*item, *forAnHour));
        ASSERT_TRUE(eventually([&] { return person.shows("Screen Reading paused until "); }, 20)) << person.describe();
        ASSERT_TRUE(saved().preferences.observationPausedUntil.has_value());
        const std::optional<int32_t> resume = entry("Resume Now");
        ASSERT_TRUE(resume);
        ASSERT_TRUE(tray->click(*item, *resume));
        ASSERT_TRUE(eventually([&] { return !saved().preferences.observationPausedUntil.has_value(); }, 20));
    });
    ASSERT_TRUE(paused) << "pausing screen reading did not hold";

    const bool settings = step("settings", [&] {
        const std::optional<int32_t> open = entry("Settings\u2026");
        ASSERT_TRUE(open);
        ASSERT_TRUE(tray->click(*item, *open));
        ASSERT_TRUE(desktop->waitForWindow("^Tarvik Settings$"));
        // The General tab, pressed as a screen reader presses it: by its own action on the bus.
        ASSERT_TRUE(eventually([&] { return person.shows("[b]General"); }, 20)) << person.describe();
        ASSERT_TRUE(person.pressByAction("[b]General")) << ::testing::PrintToString(person.actions("[b]General"));
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Keep detailed accounts for"); }, 10)) << person.describe();
        // History kept for 30 days rather than 90.
        ASSERT_TRUE(person.click("[b]Keep detailed accounts for"));
        ASSERT_TRUE(eventually([&] { return person.click("30 days"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return saved().preferences.historyRetentionDays == 30; }, 10)) << person.describe();
        // A backup now, into a folder the person chooses by typing its path.
        fs::create_directories(backups);
        ASSERT_TRUE(person.scrollDown("[b]Keep detailed accounts for", 10));
        ASSERT_TRUE(eventually([&] { return person.press("Save a backup to"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("Choose where Tarvik should save the backup file."); }, 10)) << person.describe();
        // The chooser opens where it opens: the home folder's path typed into its location field,
        // then the folder chosen in its list.
        ASSERT_TRUE(testing::pressKeys("ctrl+l"));
        ASSERT_TRUE(testing::pressKeys("ctrl+a"));
        ASSERT_TRUE(testing::typeText(backups.parent_path().string()));
        ASSERT_TRUE(testing::pressKeys("Return"));
        ASSERT_TRUE(eventually([&] { return person.click("Backups", 1, true); }, 10)) << person.describe();
        // The chooser's own button, below the window's "Save a backup to…".
        ASSERT_TRUE(eventually([&] {
            if (!person.shows("Choose where Tarvik")) return true;
            person.press("Save a backup", true);
            return false;
        }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("Saved a backup to " + backups.string()); }, 30)) << person.describe();
        std::vector<fs::path> written;
        for (const auto& file : fs::directory_iterator(backups)) written.push_back(file.path());
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written.front().extension(), ".tarvikbackup");
    });
    ASSERT_TRUE(settings) << "the settings did not hold";

    const bool connections = step("connections", [&] {
        // Claude Code connected from the Connections tab with the right to change tasks; the
        // sheet runs its command line, which puts tarvik-mcp into its configuration.
        ASSERT_TRUE(person.pressByAction("[b]Connections")) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("Connect an App"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.press("Claude Code"); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("What can Claude Code do with your tasks?"); }, 10))
            << person.describe();
        ASSERT_TRUE(person.press("Change tasks")) << person.describe();
        ASSERT_TRUE(person.press("Run")) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("Added stdio MCP server tarvik"); }, 30)) << person.describe();
        ASSERT_TRUE(person.press("Done")) << person.describe();
        ASSERT_TRUE(eventually([&] {
            const TarvikState state = saved();
            return state.preferences.agentConnections && state.preferences.agentConnections->size() == 1 &&
                   state.preferences.agentConnections->front().canChangeTasks;
        }, 10)) << person.describe();

        // Claude Code starts the server of its configuration as MCP clients do, with the official
        // client and its bare environment, and adds a task.
        std::ifstream configuration(temp / "home" / ".claude.json");
        const std::string configured((std::istreambuf_iterator<char>(configuration)), std::istreambuf_iterator<char>());
        const Json servers = parseJson(configured);
        const std::string helper = servers["mcpServers"]["tarvik"].value("command", "");
        ASSERT_TRUE(fs::exists(helper)) << configured;
        const Json result = claudeCode(helper, Json::array({{{"name", "add_task"}, {"arguments", {{"title", agentTask}}}}}));
        ASSERT_EQ(result["results"][0]["isError"], false) << result;
        const auto openAgentTasks = [&] {
            const TarvikState state = saved();
            return std::count_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                 [](const PendingThread& row) { return row.title == agentTask && row.isOpen(); });
        };
        ASSERT_TRUE(eventually([&] { return openAgentTasks() == 1; }, 20));
        ASSERT_TRUE(eventually([&] { return person.shows(std::string("[b]") + agentTask); }, 20)) << person.describe();

        // Undone from Claude Code's activity, below its switches.
        ASSERT_TRUE(eventually([&] { return person.click("Claude Code, "); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return person.shows("[b]Read work log"); }, 10)) << person.describe();
        ASSERT_TRUE(person.scrollDown("[b]Read work log", 10));
        ASSERT_TRUE(eventually([&] { return person.press("Undo: "); }, 10)) << person.describe();
        ASSERT_TRUE(eventually([&] { return openAgentTasks() == 0; }, 20)) << person.describe();
        EXPECT_TRUE(eventually([&] { return !person.shows(std::string("[b]") + agentTask); }, 10)) << person.describe();
    });
    ASSERT_TRUE(connections) << "the connections did not hold";

    // The person at the relaunched application.
    std::optional<AccessiblePerson> again;
    const bool relaunched = step("relaunch", [&] {
        // Quit from the tray with the task window open and in front.
        desktop->activate(app.processIdentifier);
        const std::optional<int32_t> quit = entry("Quit Tarvik");
        ASSERT_TRUE(quit);
        ASSERT_TRUE(tray->click(*item, *quit));
        ASSERT_EQ(desktop->waitForExit(app, quitSeconds), 0) << "the quit ends promptly\n" << TestDesktop::readAvailable(app);
        EXPECT_FALSE(fs::exists(AgentSocket::path(dataFolder))) << "the socket goes with the quit";
        // Everything is still there after a relaunch, which opens on the task window.
        collect(app);
        reader = nullptr;
        app = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        ASSERT_TRUE(eventually([&] { return fs::is_socket(AgentSocket::path(dataFolder)); }, 30)) << TestDesktop::readAvailable(app);
        const TarvikState state = saved();
        EXPECT_EQ(state.todoEntries.size(), 2u);
        EXPECT_FALSE(titled(state, renamedTask).empty());
        EXPECT_EQ(state.preferences.blockedApplications.size(), 1u);
        EXPECT_TRUE(state.preferences.onboardingCompletedVersion.has_value());
        // A second copy only brings the first one's window forward.
        TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment());
        EXPECT_EQ(desktop->waitForExit(second, 20), 0);
        collect(second);
        ASSERT_TRUE(desktop->waitForAccessibleApplication(app.processIdentifier));
        again.emplace(app.processIdentifier);
        reader = &*again;
        EXPECT_TRUE(eventually([&] { return again->shows(std::string("[b]") + renamedTask); }, 20)) << again->describe();
        EXPECT_TRUE(eventually([&] { return again->shows(chatMessage); }, 10)) << again->describe();
    });
    ASSERT_TRUE(relaunched) << "the relaunch did not hold";
    // The key lives in the keyring only.
    for (const auto& file : fs::recursive_directory_iterator(dataFolder)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(openRouterKey), std::string::npos) << file.path();
    }
    EXPECT_TRUE(model.keysSeenAreOnly(openRouterKey));

    ASSERT_EQ(::kill(app.processIdentifier, SIGTERM), 0);
    EXPECT_EQ(desktop->waitForExit(app, quitSeconds), 0);
    collect(app);

    // Every control the person could press in any window read on the way has a name.
    EXPECT_TRUE(unnamed.empty()) << "pressable controls without a name:\n" << ::testing::PrintToString(unnamed);
    // The application's output over the whole walk holds no QML warning, and never the key.
    EXPECT_EQ(qmlWarnings(), std::vector<std::string>{});
    EXPECT_EQ(log.find(openRouterKey), std::string::npos) << "the key shows in the application's output";
}

}  // namespace
}  // namespace tarvik
