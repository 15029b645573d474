// Open at login as an autostart entry in a temporary configuration home.

#include "platform/linux/xdg_autostart_login_item.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "foundation/files.hpp"
#include "support/desktop_entry.hpp"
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

using testing::desktopEntryExec;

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
    EXPECT_EQ(desktopEntryExec(f.entry()), (std::vector<std::string>{f.program.string(), "--autostart"}));
    // The process the entry starts knows it was started at login; one started by hand does not.
    EXPECT_TRUE(item.startedAtLogin(desktopEntryExec(f.entry())));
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

// Whether a desktop that reads the entry (GLib's reader, with $PATH set to `path`) would start it.
bool desktopStarts(const std::filesystem::path& entry, const std::string& path) {
    const char* saved = std::getenv("PATH");
    const std::string before = saved ? saved : "";
    setenv("PATH", path.c_str(), 1);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    setenv("PATH", before.c_str(), 1);
    if (!info) return false;
    g_object_unref(info);
    return true;
}

void makeProgram(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    writePrivateFile(file, "#!/bin/sh\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

TEST(XdgAutostartLoginItemTest, TheEntryNamesTheInstalledCommandAndIsIgnoredOnceTheProgramIsGone) {
    AutostartFolder f;
    // As the package installs it: the program in its own folder, a link to it on the search path.
    const std::filesystem::path installed = f.folder.path() / "lib" / "tarvik" / "tarvik";
    const std::filesystem::path bin = f.folder.path() / "bin";
    const std::filesystem::path other = f.folder.path() / "other-bin";
    makeProgram(installed);
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(installed, bin / "tarvik");
    // A build run from its source tree.
    const std::filesystem::path built = f.folder.path() / "src" / "build" / "tarvik";
    makeProgram(built);
    // Another program of that name earlier on the path.
    makeProgram(other / "tarvik");
    const struct {
        const char* what;
        std::filesystem::path program;
        std::string searchPath;
        std::string command;
    } cases[] = {
        {"installed, on the path", installed, bin.string(), "tarvik"},
        {"run from its source tree", built, bin.string(), built.string()},
        {"another tarvik first on the path", installed, other.string() + ":" + bin.string(), installed.string()},
        {"no path", installed, "", installed.string()},
    };
    for (const auto& c : cases) {
        XdgAutostartLoginItem item({.program = c.program, .configHome = f.config, .configDirs = {{}}, .searchPath = c.searchPath});
        item.setEnabled(true);
        EXPECT_EQ(desktopEntryExec(f.entry()), (std::vector<std::string>{c.command, "--autostart"})) << c.what;
        EXPECT_EQ(testing::desktopEntryValue(f.entry(), "TryExec"), c.command) << c.what;
        EXPECT_TRUE(desktopStarts(f.entry(), c.searchPath)) << c.what;
    }

    // Once the package is removed, a desktop ignores the entry rather than failing at every login.
    XdgAutostartLoginItem({.program = installed, .configHome = f.config, .configDirs = {{}}, .searchPath = bin.string()})
        .setEnabled(true);
    std::filesystem::remove(installed);
    std::filesystem::remove(bin / "tarvik");
    EXPECT_FALSE(desktopStarts(f.entry(), bin.string()));
}

TEST(XdgAutostartLoginItemTest, AnEntryOfAnEarlierBuildIsWrittenAgainWithTryExec) {
    AutostartFolder f;
    makeProgram(f.program);
    XdgAutostartLoginItem item = f.item();
    const std::string earlier = "[Desktop Entry]\nType=Application\nName=Tarvik\nExec=\"/usr/lib/tarvik/tarvik\" --autostart\n";
    const std::string switchedOff = earlier + "X-GNOME-Autostart-enabled=false\n";
    const struct {
        const char* what;
        std::string entry;
        bool rewritten;
    } cases[] = {
        {"an earlier build's entry", earlier, true},
        {"switched off by the person", switchedOff, false},
        {"this build's", "", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(f.entry());
        if (c.entry.empty()) {
            item.setEnabled(true);
        } else {
            std::filesystem::create_directories(f.entry().parent_path());
            writePrivateFile(f.entry(), c.entry);
        }
        const std::string before = readFile(f.entry());
        item.refreshOutdatedEntry();
        if (c.rewritten) {
            EXPECT_EQ(testing::desktopEntryValue(f.entry(), "TryExec"), item.command()) << c.what;
            EXPECT_EQ(desktopEntryExec(f.entry()), (std::vector<std::string>{item.command(), "--autostart"})) << c.what;
            EXPECT_EQ(item.status(), LoginItemStatus::enabled) << c.what;
        } else {
            EXPECT_EQ(readFile(f.entry()), before) << c.what;
        }
    }
    // No entry: nothing is written.
    std::filesystem::remove(f.entry());
    item.refreshOutdatedEntry();
    EXPECT_FALSE(std::filesystem::exists(f.entry()));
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
