// Open at login as an autostart entry in a temporary configuration home.

#include "platform/linux/xdg_autostart_login_item.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/files.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

struct AutostartFolder {
    testing::TempDataFolder folder;
    std::filesystem::path config = folder.path() / "config";
    std::filesystem::path system = folder.path() / "xdg";
    std::filesystem::path program = folder.path() / "opt dir" / "tar$vik 100%";

    XdgAutostartLoginItem item() const {
        return XdgAutostartLoginItem({.program = program, .configHome = config, .configDirs = {{system}}});
    }
    std::filesystem::path entry() const { return config / "autostart" / "com.vostrand.tarvik.desktop"; }
};

// The Exec line as a desktop environment reads it back, split into arguments.
std::vector<std::string> execArguments(const std::filesystem::path& entry) {
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    std::string line = exec ? exec : "";
    g_free(exec);
    // Field codes: "%%" is a literal "%".
    for (size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) line.erase(at, 1);
    gchar** argv = nullptr;
    gint argc = 0;
    EXPECT_TRUE(g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr));
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    return arguments;
}

TEST(XdgAutostartLoginItemTest, TurningOnWritesTheEntryAndOffRemovesIt) {
    AutostartFolder f;
    XdgAutostartLoginItem item = f.item();
    EXPECT_EQ(item.status(), LoginItemStatus::disabled);
    // Another application's entry beside ours is never touched.
    std::filesystem::create_directories(f.config / "autostart");
    const std::filesystem::path other = f.config / "autostart" / "org.example.other.desktop";
    writePrivateFile(other, "[Desktop Entry]\nType=Application\nExec=other\n");
    const auto before = fileIdentity(other);

    item.setEnabled(true);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(execArguments(f.entry()), (std::vector<std::string>{f.program.string(), "--autostart"}));
    // The process the entry starts knows it was started at login; one started by hand does not.
    EXPECT_TRUE(item.startedAtLogin(execArguments(f.entry())));
    EXPECT_FALSE(item.startedAtLogin({f.program.string()}));
    EXPECT_FALSE(item.startedAtLogin({"--autostart"}));
    item.setEnabled(true);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    item.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(f.entry()));
    EXPECT_EQ(item.status(), LoginItemStatus::disabled);
    item.setEnabled(false);
    EXPECT_EQ(fileIdentity(other), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.config / "autostart"), {}), 1);
}

TEST(XdgAutostartLoginItemTest, TheSystemsEntryAppliesUntilThePersonsOwnOverridesIt) {
    AutostartFolder f;
    std::filesystem::create_directories(f.system / "autostart");
    writePrivateFile(f.system / "autostart" / "com.vostrand.tarvik.desktop",
                     "[Desktop Entry]\nType=Application\nExec=tarvik --autostart\n");
    XdgAutostartLoginItem item = f.item();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.setEnabled(false);
    EXPECT_EQ(item.status(), LoginItemStatus::disabled);
    EXPECT_TRUE(std::filesystem::exists(f.system / "autostart" / "com.vostrand.tarvik.desktop"));
    item.setEnabled(true);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // An entry the person switched off by hand counts as off.
    writePrivateFile(f.entry(), "[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(item.status(), LoginItemStatus::disabled);
}

TEST(XdgAutostartLoginItemTest, ALinkInPlaceOfTheEntryIsReplacedNotFollowed) {
    AutostartFolder f;
    std::filesystem::create_directories(f.config / "autostart");
    const std::filesystem::path target = f.folder.path() / "someone-elses.desktop";
    writePrivateFile(target, "[Desktop Entry]\nType=Application\nExec=else\n");
    std::filesystem::create_symlink(target, f.entry());
    f.item().setEnabled(true);
    EXPECT_FALSE(std::filesystem::is_symlink(f.entry()));
    EXPECT_EQ(readFile(target), "[Desktop Entry]\nType=Application\nExec=else\n");
}

TEST(XdgAutostartLoginItemTest, WhatCannotBeReadOrStartedIsReported) {
    AutostartFolder f;
    std::filesystem::create_directories(f.entry());  // a folder where the entry belongs
    EXPECT_EQ(f.item().status(), LoginItemStatus::unavailable);
    XdgAutostartLoginItem noProgram({.configHome = f.config, .configDirs = {{}}});
    EXPECT_EQ(noProgram.status(), LoginItemStatus::notFound);
    EXPECT_THROW(noProgram.setEnabled(true), FileError);
}

}  // namespace
}  // namespace tarvik
