// Installed applications from desktop entries in temporary XDG folders, and the running ones on
// a private desktop.

#include "platform/linux/installed_applications.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/files.hpp"
#include "support/log_lines.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using InstalledApplications::Entry;

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, text);
}

std::string entryText(const std::string& keys) { return "[Desktop Entry]\nType=Application\nExec=true\n" + keys; }

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& entry : entries) out.push_back(entry.application.displayName);
    return out;
}

TEST(InstalledApplications, FoldersFollowTheXdgVariables) {
    using Env = InstalledApplications::Environment;
    struct Case {
        Env environment;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases = {
        {{.home = "/home/ada"},
         {"/home/ada/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications",
          "/home/ada/.local/share/flatpak/exports/share/applications", "/var/lib/flatpak/exports/share/applications"}},
        // Flatpak's folders already in the list are not repeated; relative entries are ignored.
        {{.home = "/home/ada", .dataHome = "/data", .dataDirs = "/var/lib/flatpak/exports/share:relative:/opt/share/"},
         {"/data/applications", "/var/lib/flatpak/exports/share/applications", "/opt/share/applications",
          "/data/flatpak/exports/share/applications"}},
        {{.home = "/home/ada", .dataHome = "relative"},
         {"/home/ada/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications",
          "/home/ada/.local/share/flatpak/exports/share/applications", "/var/lib/flatpak/exports/share/applications"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> folders;
        for (const auto& folder : InstalledApplications::standardDirectories(c.environment)) folders.push_back(folder);
        EXPECT_EQ(folders, c.folders);
    }
}

TEST(InstalledApplications, NonemptyTrimsSpaceAndControlCharacters) {
    EXPECT_EQ(InstalledApplications::nonempty(std::nullopt), std::nullopt);
    EXPECT_EQ(InstalledApplications::nonempty(" \t\n\x01\x7f "), std::nullopt);
    EXPECT_EQ(InstalledApplications::nonempty("\u00a0 Signal \x02"), "Signal");
    EXPECT_EQ(InstalledApplications::nonempty("Two  words"), "Two  words");
}

TEST(InstalledApplications, NamesComeFromTheEntryElseTheFileName) {
    testing::TempDataFolder folder;
    struct Case {
        std::string file;
        std::string text;
        std::optional<std::string> identifier;
        std::string name;
        std::string icon;
    };
    const std::vector<Case> cases = {
        {"org.signal.Signal.desktop", entryText("Name=Signal\nIcon=signal-desktop\n"), "org.signal.Signal", "Signal",
         "signal-desktop"},
        {"blank-name.desktop", entryText("Name= \t\nIcon=\n"), "blank-name", "blank-name", ""},
        {"no-name.desktop", entryText(""), "no-name", "no-name", ""},
        // A file that is not a key file is still listed, by its file name and without an id.
        {"broken.desktop", "this is not a desktop entry", std::nullopt, "broken", ""},
    };
    for (const Case& c : cases) {
        write(folder / c.file, c.text);
        const Entry entry = InstalledApplications::application(folder / c.file);
        EXPECT_EQ(entry.application.bundleIdentifier, c.identifier) << c.file;
        EXPECT_EQ(entry.application.displayName, c.name) << c.file;
        EXPECT_EQ(entry.iconName, c.icon) << c.file;
    }
}

TEST(InstalledApplications, ScanListsShownApplicationsFolderByFolder) {
    testing::TempDataFolder folder;
    const auto user = folder / "user";
    const auto system = folder / "system";
    write(user / "keepassxc.desktop", entryText("Name=KeePassXC\n"));
    write(user / "hidden.desktop", entryText("Name=Hidden one\nHidden=true\n"));
    write(user / "helper.desktop", entryText("Name=Helper\nNoDisplay=true\n"));
    write(user / "link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
    write(user / "upper.DESKTOP", entryText("Name=Upper\n"));
    write(user / "notes.txt", "not an entry");
    write(user / "nested/inner.desktop", entryText("Name=Inner\n"));
    write(user / "folder.desktop/inner.desktop", entryText("Name=Inner\n"));
    write(system / "keepassxc.desktop", entryText("Name=KeePassXC\n"));
    // A file where a folder is expected cannot be listed: it is logged and skipped.
    write(folder / "not-a-folder", "x");

    testing::CategoryLogLines logs("InstalledApplications");
    const auto entries =
        InstalledApplications::scan({folder / "missing", user, folder / "not-a-folder", system});
    EXPECT_EQ(names(entries), (std::vector<std::string>{"KeePassXC", "KeePassXC"}));
    EXPECT_EQ(entries[0].file, user / "keepassxc.desktop");
    EXPECT_EQ(entries[1].file, system / "keepassxc.desktop");
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message.rfind("Could not read " + (folder / "not-a-folder").string() + ": ", 0), 0u);
}

TEST(InstalledApplications, RunningApplicationsAreTheRegularOnesNamedByTheirEntries) {
    const std::vector<Entry> installed = {
        {.application = {"org.mozilla.firefox", "Firefox Web Browser"}},
        {.application = {"org.gnome.gedit", "Text Editor"}, .executable = "gedit"},
        {.application = {"code-oss", "Code - OSS"}, .windowClass = "Code - OSS"},
        // A tool of the panel, not the panel.
        {.application = {"panel-preferences", "Panel"}},
    };
    const auto context = [](std::string name, std::optional<std::string> identifier) {
        FrontmostApplicationContext context;
        context.appName = std::move(name);
        context.bundleIdentifier = std::move(identifier);
        return context;
    };
    const std::vector<FrontmostApplicationContext> running = {
        context("Firefox", "org.Mozilla.Firefox"),
        // Known by the program its entry starts, and by its window class.
        context("gedit", "gedit"),
        context("Code - OSS", "code"),
        // Desktop components and helpers without an entry of their own.
        context("wrapper-2.0", "wrapper-2.0"),
        context("xdg-desktop-portal-gtk", "xdg-desktop-portal-gtk"),
        context("xfce4-panel", "xfce4-panel"),
        context("xfwm4", "xfwm4"),
        context("xterm", std::nullopt),
        // A second process of a listed application.
        context("Firefox", "org.mozilla.firefox"),
    };
    EXPECT_EQ(InstalledApplications::namedRunningApplications(running, installed),
              (std::vector<BlockedApplication>{{"org.mozilla.firefox", "Firefox Web Browser"},
                                               {"org.gnome.gedit", "Text Editor"},
                                               {"code-oss", "Code - OSS"}}));
}

// The program an entry starts is its Exec's when that is the whole command, field codes aside.
TEST(InstalledApplications, EntriesKnowTheirWindowClassAndProgram) {
    const testing::TempDataFolder folder;
    const std::filesystem::path applications = folder.path() / "applications";
    struct Case {
        std::string keys;
        std::string windowClass;
        std::string executable;
    };
    const std::vector<Case> cases = {
        {"Exec=gedit %U\n", "", "gedit"},
        {"Exec=/usr/bin/code-oss --unity-launch %F\nStartupWMClass=Code - OSS\n", "Code - OSS", ""},
        {"Exec=xfce4-panel --preferences\n", "", ""},
        {"Exec=\"/opt/My App/app\" %u\n", "", "app"},
        {"Exec=env GDK_BACKEND=x11 app\n", "", ""},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        const std::filesystem::path file = applications / ("app" + std::to_string(index) + ".desktop");
        write(file, "[Desktop Entry]\nType=Application\nName=App\n" + cases[index].keys);
        const Entry entry = InstalledApplications::application(file);
        EXPECT_EQ(entry.windowClass, cases[index].windowClass) << cases[index].keys;
        EXPECT_EQ(entry.executable, cases[index].executable) << cases[index].keys;
    }
}

#ifdef TARVIK_GTK_TEST_WINDOW
TEST(InstalledApplications, RunningApplicationsIncludeWindowsTheAccessibilityBusDoesNotList) {
    // The window's toolkit is kept off the accessibility bus: it is known from the X server alone.
    TARVIK_START_TEST_DESKTOP(desktop, testing::TestDesktop::Options{});
    const testing::TestDesktop::Program program = desktop->launch({TARVIK_GTK_TEST_WINDOW}, {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(testing::TestDesktop::waitForLine(program, "ready"));
    const std::string identifier = std::filesystem::path(TARVIK_GTK_TEST_WINDOW).filename().string();
    const auto matching = [&](const std::vector<BlockedApplication>& running) {
        std::vector<BlockedApplication> found;
        std::copy_if(running.begin(), running.end(), std::back_inserter(found),
                     [&](const BlockedApplication& application) { return application.bundleIdentifier == identifier; });
        return found;
    };
    // Without an installed entry it is no regular application; with one, it is named by the
    // entry, once.
    EXPECT_TRUE(matching(InstalledApplications::runningApplications({})).empty());
    const std::vector<BlockedApplication> found =
        matching(InstalledApplications::runningApplications({{.application = {identifier, "Test Window"}}}));
    EXPECT_EQ(found, (std::vector<BlockedApplication>{{identifier, "Test Window"}}));

    // Gone with its window.
    desktop->kill(program);
    EXPECT_TRUE(matching(InstalledApplications::runningApplications({{.application = {identifier, "Test Window"}}})).empty());
}
#endif

}  // namespace
}  // namespace tarvik
