// The Connections tab's controller over a real view model: connecting a command application
// with a stand-in program on a temporary search path, which writes the agent's configuration as
// the real program does, then reading the set-up back; rights, undo and problems.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

#include <cstdlib>
#include <fstream>

#include "connections_settings_controller.hpp"
#include "settings_window_model.hpp"
#include "support/gui_application.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

void writeProgram(const fs::path& path, const std::string& script) {
    std::ofstream(path) << script;
    fs::permissions(path, fs::perms::owner_all);
}

// Writes the user's configuration as the real program does: "mcp add … -- <helper>" puts a
// stdio server named tarvik into ~/.claude.json.
const char* standInClaude = R"(#!/bin/sh
if [ "$1 $2" = "mcp add" ]; then
  for helper in "$@"; do :; done
  printf '{"mcpServers":{"tarvik":{"type":"stdio","command":"%s","args":[],"env":{}}}}' "$helper" > "$HOME/.claude.json"
  echo "Added stdio MCP server tarvik with command: $helper to user config"
elif [ "$1 $2" = "mcp get" ]; then
  echo "tarvik:"
  echo "  Status: connected"
fi
)";

struct ConnectionsRig : testing::ViewModelRig {
    ConnectionsRig() {
        testing::guiApplication();
        fs::create_directories(home);
        fs::create_directories(bin);
        fs::create_directories(helperFolder);
        writeProgram(helper, "#!/bin/sh\n");
        ::setenv("HOME", home.c_str(), 1);
    }
    // `adjust` changes the desktop before the controller is made.
    ConnectionsSettingsController& make(const std::function<void(ConnectionsSettingsController::Desktop&)>& adjust = {}) {
        AppViewModel& made = ViewModelRig::make();
        shared = std::shared_ptr<AppViewModel>(&made, [](AppViewModel*) {});
        ConnectionsSettingsController::Desktop desktop{.helperPath = helper,
                                                       .home = home,
                                                       .searchPath = {bin},
                                                       .applicationFolders = {folder.path() / "applications"},
                                                       .openURL = [this](const std::string& url) {
                                                           opened.push_back(url);
                                                           return openSucceeds;
                                                       },
                                                       .timeZone = "UTC",
                                                       .now = [] { return Date{1'797'257'100}; }};
        if (adjust) adjust(desktop);
        controller = std::make_unique<ConnectionsSettingsController>(shared, std::move(desktop));
        return *controller;
    }
    // Runs the Qt events until `done` holds.
    bool until(const std::function<bool()>& done) {
        for (int round = 0; round < 500 && !done(); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            executor.drain();
            QThread::msleep(20);
        }
        return done();
    }
    fs::path home = folder.path() / "home";
    fs::path bin = folder.path() / "bin";
    fs::path helperFolder = folder.path() / "Tarvik Apps";
    fs::path helper = helperFolder / "tarvik-mcp";
    std::shared_ptr<AppViewModel> shared;
    std::unique_ptr<ConnectionsSettingsController> controller;
    std::vector<std::string> opened;
    bool openSucceeds = true;
};

QVariantMap setupOf(const ConnectionsSettingsController& controller) {
    return controller.chosen().value("setup").toMap();
}

TEST(ConnectionsSettingsControllerTest, ACommandApplicationConnectsByRunningItsCommandWithoutAShell) {
    ConnectionsRig rig;
    writeProgram(rig.bin / "claude", standInClaude);
    ConnectionsSettingsController& controller = rig.make();
    EXPECT_TRUE(controller.canConnect());
    EXPECT_TRUE(controller.connections().isEmpty());

    controller.openSheet("app", "claude-code");
    const QVariantMap sheet = controller.sheetModel();
    EXPECT_TRUE(sheet.value("canRun").toBool());
    EXPECT_EQ(sheet.value("command").toString().toStdString(),
              "claude mcp add --scope user tarvik -- '" + rig.helper.string() + "'; claude mcp get tarvik");

    controller.runCommand("claude-code", false);
    ASSERT_TRUE(rig.until([&] { return !controller.running(); }));
    EXPECT_TRUE(controller.runOutput().contains("Added stdio MCP server tarvik with command: " +
                                                QString::fromStdString(rig.helper.string())))
        << controller.runOutput().toStdString();

    controller.connectEntry("claude-code", true, false);
    const std::optional<std::vector<AgentConnection>>& connections = rig.shared->state().preferences.agentConnections;
    ASSERT_TRUE(connections && connections->size() == 1u);
    EXPECT_EQ(connections->front().catalogID, "claude-code");
    EXPECT_TRUE(connections->front().canChangeTasks);
    EXPECT_FALSE(connections->front().canReadWorkLog);
    EXPECT_EQ(rig.saved().preferences.agentConnections, connections);
    EXPECT_EQ(controller.sheet(), "");
    // The configuration the stand-in wrote names this helper.
    ASSERT_TRUE(rig.until([&] { return setupOf(controller).value("mark") == "ok"; })) << setupOf(controller).value("text").toString().toStdString();
    EXPECT_EQ(setupOf(controller).value("text"), "Added to Claude Code");
    EXPECT_EQ(controller.chosen().value("headline").toMap().value("text"), "Set up");
}

TEST(ConnectionsSettingsControllerTest, AProgramMissingFromTheSearchPathIsNotOfferedToRun) {
    ConnectionsRig rig;
    ConnectionsSettingsController& controller = rig.make();
    controller.openSheet("app", "gemini-cli");
    EXPECT_FALSE(controller.sheetModel().value("canRun").toBool());
    EXPECT_TRUE(controller.sheetModel().value("command").toString().startsWith("gemini mcp add"));
    EXPECT_EQ(ConnectionsSettingsController::findProgram("claude; rm -rf ~", {rig.bin}), std::nullopt);
    EXPECT_EQ(ConnectionsSettingsController::findProgram("../bin/claude", {rig.bin}), std::nullopt);
}

// PATH as a desktop launcher gives it, for one test.
class LauncherPath {
public:
    explicit LauncherPath(const fs::path& only) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", only.c_str(), 1);
    }
    ~LauncherPath() { ::setenv("PATH", saved_.c_str(), 1); }
    LauncherPath(const LauncherPath&) = delete;
    LauncherPath& operator=(const LauncherPath&) = delete;

private:
    std::string saved_;
};

TEST(ConnectionsSettingsControllerTest, TheCodexToolWhereItsInstallCommandPutsItIsOfferedToRunOffThePath) {
    ConnectionsRig rig;
    // Where "npm install -g --prefix ~/.local" puts the tool, and a PATH without that folder.
    const fs::path local = rig.home / ".local" / "bin";
    fs::create_directories(local);
    writeProgram(local / "codex", "#!/bin/sh\necho \"codex $*\"\n");
    const LauncherPath path(rig.folder.path() / "empty");
    ConnectionsSettingsController& controller = rig.make([](ConnectionsSettingsController::Desktop& desktop) {
        const ConnectionsSettingsController::Desktop system = SettingsDesktop::system().connections;
        desktop.searchPath = system.searchPath;
        desktop.readSearchPath = system.readSearchPath;
    });

    controller.openSheet("app", "codex");
    EXPECT_EQ(controller.sheetModel().value("command").toString().toStdString(),
              "codex mcp add tarvik -- '" + rig.helper.string() + "'");
    ASSERT_TRUE(rig.until([&] { return controller.sheetModel().value("canRun").toBool(); }))
        << "the open sheet offers Run once the places are read";
    controller.runCommand("codex", false);
    ASSERT_TRUE(rig.until([&] { return !controller.running(); }));
    EXPECT_EQ(controller.runOutput().toStdString(), "codex mcp add tarvik -- " + rig.helper.string());
}

TEST(ConnectionsSettingsControllerTest, AToolRunsWithItsOwnFolderOnThePathForWhatItStarts) {
    ConnectionsRig rig;
    // As nvm installs a Node tool: "#!/usr/bin/env node" finds the node beside it.
    writeProgram(rig.bin / "node-beside", "#!/bin/sh\necho \"node ran $*\"\n");
    writeProgram(rig.bin / "codex", "#!/bin/sh\nexec node-beside \"$@\"\n");
    const LauncherPath path(rig.folder.path() / "empty");
    ConnectionsSettingsController& controller = rig.make();
    controller.openSheet("app", "codex");
    ASSERT_TRUE(controller.sheetModel().value("canRun").toBool());
    controller.runCommand("codex", false);
    ASSERT_TRUE(rig.until([&] { return !controller.running(); }));
    EXPECT_EQ(controller.runOutput().toStdString(), "node ran mcp add tarvik -- " + rig.helper.string());
}

TEST(ConnectionsSettingsControllerTest, AnOldHelperPathNeedsRepairAndInstallLinkFailuresKeepTheConnection) {
    ConnectionsRig rig;
    std::ofstream(rig.home / ".claude.json") << R"({"mcpServers":{"tarvik":{"command":"/opt/old/tarvik-mcp"}}})";
    ConnectionsSettingsController& controller = rig.make();
    controller.connectEntry("claude-code", false, false);
    ASSERT_TRUE(rig.until([&] { return setupOf(controller).value("isRepair").toBool(); }));
    EXPECT_EQ(setupOf(controller).value("detail"), "/opt/old/tarvik-mcp");
    EXPECT_EQ(controller.connections().front().toMap().value("line").toMap().value("text"), "Needs repair");
    controller.openSheet("repair", "claude-code");
    EXPECT_EQ(controller.sheetModel().value("title"), "Repair Claude Code");

    rig.openSucceeds = false;
    controller.connectEntry("cursor", false, true);
    EXPECT_EQ(controller.problem(), "Tarvik could not open Cursor's install link.");
    EXPECT_EQ(rig.shared->state().preferences.agentConnections->size(), 2u);
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_TRUE(rig.opened.front().starts_with("cursor://anysphere.cursor-deeplink/mcp/install?name=tarvik&config="));

    controller.connectEntry("claude", false, false);
    EXPECT_EQ(controller.problem(), "Claude starts Tarvik from /Applications/Tarvik.app. Move this copy there, named "
                                    "Tarvik, to connect Claude.");
    EXPECT_EQ(rig.shared->state().preferences.agentConnections->size(), 2u);
}

TEST(ConnectionsSettingsControllerTest, WithoutTheHelperBesideTheApplicationNothingConnects) {
    ConnectionsRig rig;
    fs::remove(rig.helper);
    EXPECT_FALSE(rig.make().canConnect());
}

}  // namespace
}  // namespace tarvik
