#pragma once

// A private desktop for one test: an X server (Xvfb) on a free display, a D-Bus session bus of
// its own ("bus" in its runtime folder, as in a systemd user session), the accessibility bus, and
// optionally a keyring on that session bus. While it lives,
// this process's DISPLAY, DBUS_SESSION_BUS_ADDRESS and AT_SPI_BUS_ADDRESS point at it, so code
// under test finds it the way it finds the person's desktop. Everything it started, programs
// launched into it included, is stopped when it goes, also when the test fails; a test that
// crashes takes them down with it (each child dies with its parent).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/bus_service.hpp"

namespace tarvik::testing {

class TestDesktop {
public:
    struct Options {
        // Starts the accessibility bus and switches accessibility on (org.a11y.Status), so every
        // toolkit builds its tree.
        bool accessibility = true;
        // With the accessibility bus: false leaves accessibility switched off, as on a desktop
        // where no assistive feature was ever turned on.
        bool accessibilitySwitchedOn = true;
        // Starts gnome-keyring-daemon's Secret Service on the session bus, unlocked.
        bool keyring = false;
        // The X server's one screen, width x height in pixels.
        std::string screen = "1280x1024";
    };

    class OutputDrain;

    // A program started in the desktop.
    struct Program {
        pid_t processIdentifier = 0;
        std::string name;
        // The read end of the program's standard output.
        int output = -1;
        // For a program started with its errors: reads the pipe as it fills, so a program that
        // writes much (a sanitizer's report) never blocks on it, and copies it to the test's log.
        std::shared_ptr<OutputDrain> drain;
    };

    // Starts the desktop. Answers null, with the reason in `whyNot`, only when a peer cannot start
    // at all (no Xvfb, no dbus-daemon, no at-spi-bus-launcher, or the X server fails).
    static std::unique_ptr<TestDesktop> start(Options options, std::string& whyNot);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const std::string& display() const { return display_; }
    const std::string& sessionBusAddress() const { return sessionBusAddress_; }
    const std::string& accessibilityBusAddress() const { return accessibilityBusAddress_; }
    // A private folder holding the runtime folder and the home of programs started here.
    const std::filesystem::path& folder() const { return folder_; }

    // Starts a program in the desktop, with the desktop's environment plus `environment`; it is
    // stopped when the desktop goes. Throws std::runtime_error when it cannot start.
    Program launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});
    // Stops a launched program now (SIGKILL) and reaps it.
    void kill(const Program& program);
    // Waits until the program writes `line` on a line of its own to its standard output; false
    // when it ends first or does not within a generous start limit.
    static bool waitForLine(const Program& program, const std::string& line);
    // Waits until the process is listed by the accessibility registry (toolkits register a little
    // after their windows show; a browser on a loaded machine half a minute after it starts);
    // false when it is not within 100 s or the process ends first.
    bool waitForAccessibleApplication(pid_t processIdentifier) const;
    // Runs a program in the desktop to its end and answers its exit status (-1 when it could not
    // run).
    int run(const std::vector<std::string>& arguments);
    // Waits until a shown window's title matches `namePattern` (xdotool's pattern); false when
    // the search keeps failing. xdotool ends with an X error when a window goes while it walks
    // the window tree, so a failed search is tried again.
    bool waitForWindow(const std::string& namePattern);
    // Starts a program like launch, with its standard error going to the same pipe as its output,
    // which is read from then on and copied to this process's standard error.
    Program launchWithErrors(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment = {});
    // Waits up to `seconds` for a launched program to end and reaps it: its exit status, or -1
    // when a signal ended it; none when it still runs.
    std::optional<int> waitForExit(const Program& program, double seconds);
    // Whatever the program has written since the last call, without waiting.
    static std::string readAvailable(const Program& program);
    // Everything a program started with its errors has written since it started, read or not.
    static std::string writtenSoFar(const Program& program);

    // A stand-in for the desktop panel's tray host: it owns org.kde.StatusNotifierWatcher on the
    // desktop's session bus, records the items that register with it, and reads and clicks their
    // menus over com.canonical.dbusmenu, as a panel does. It answers on a thread of its own.
    class TrayHost {
    public:
        struct MenuEntry {
            int32_t id = 0;
            std::string label;
            bool enabled = true;
            bool visible = true;
            // "separator", or empty for an ordinary entry.
            std::string type;
            std::vector<MenuEntry> children;
        };

        ~TrayHost();
        TrayHost(const TrayHost&) = delete;
        TrayHost& operator=(const TrayHost&) = delete;

        // The bus name of the first item that registered, waiting for one within the start limit.
        std::optional<std::string> waitForItem();
        // The item's menu as a panel shows it on opening: AboutToShow, then the whole layout.
        std::vector<MenuEntry> menu(const std::string& item) const;
        // The first entry with that label, at any depth of the menu (a copy: menus are read
        // afresh each time); none when there is none.
        static std::optional<MenuEntry> find(const std::vector<MenuEntry>& entries, const std::string& label);
        // The first entry of the item's menu so labelled, the menu read again while it does not
        // hold it, as a panel reads it again when opened again: an application just started on a
        // loaded machine may answer late or still be building its menu. None after `seconds`.
        std::optional<MenuEntry> waitForEntry(const std::string& item, const std::string& label, double seconds = 30) const;
        // Clicks an entry of the item's menu; false when the item did not take the click.
        bool click(const std::string& item, int32_t id) const;
        // Clicks the item itself with the primary button at (x, y) on the screen, as a panel does
        // (Activate); false when the item did not take the click.
        bool activate(const std::string& item, int32_t x, int32_t y) const;
        // The item's tooltip title.
        std::optional<std::string> tooltip(const std::string& item) const;
        // The item's icon as it sends it: each size, pixels as ARGB in network byte order.
        struct Pixmap {
            int32_t width = 0;
            int32_t height = 0;
            std::vector<uint8_t> argb;
            bool operator==(const Pixmap&) const = default;
        };
        std::vector<Pixmap> iconPixmaps(const std::string& item) const;

    private:
        friend class TestDesktop;
        TrayHost() = default;
        std::optional<std::string> menuPath(const std::string& item) const;

        std::string busAddress_;
        std::mutex mutex_;
        std::condition_variable registered_;
        std::vector<std::string> items_;
        // Last: it goes first, before what its answers touch.
        std::unique_ptr<BusService> service_;
    };
    // Throws std::runtime_error when the bus refuses the watcher's name.
    std::unique_ptr<TrayHost> startTrayHost();

    // Unless a test starts one, no window manager runs here; these do its part for a test, on the
    // root window.
    // The shown top-level window of a process (by _NET_WM_PID); absent when it has none.
    std::optional<uint32_t> topLevelWindow(pid_t processIdentifier) const;
    // Every shown top-level window of a process, or only those naming the window type `type`
    // ("_NET_WM_WINDOW_TYPE_POPUP_MENU") among theirs.
    std::vector<uint32_t> shownWindows(pid_t processIdentifier, const std::string& type = {}) const;
    // Clicks the primary button at (x, y) until the process shows a pop-up menu, as a person clicks
    // again when a panel still filling with its plugins took no notice of the first click: the
    // menu's window, or none when no menu showed after several clicks.
    std::optional<uint32_t> clickUntilMenuShows(pid_t processIdentifier, int x, int y);
    // Brings the process's window to the front: names it in _NET_ACTIVE_WINDOW, raises it and gives
    // it the keyboard focus. False when the process shows no window.
    bool activate(pid_t processIdentifier) const;
    // Sets _NET_CURRENT_DESKTOP, as a window manager does when the person changes workspace.
    void setCurrentDesktop(uint32_t desktop) const;
    // The whole screen as it shows.
    struct Image {
        int width = 0;
        int height = 0;
        // Three bytes a pixel, red first, row after row from the top.
        std::vector<uint8_t> rgb;
        const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
    };
    // The screen's pixels; none (with the reason in `whyNot`) when the screen cannot be read.
    std::optional<Image> grab(std::string& whyNot) const;
    // Writes the whole screen as a PNG file; false (with the reason in `whyNot`) when the screen
    // cannot be read or the file not written.
    bool screenshot(const std::filesystem::path& file, std::string& whyNot) const;
    // Starts a window manager (xfwm4, with its frames and focus, without its compositor) for the
    // rest of the desktop's life, as on a person's desktop; false when it did not take the screen.
    bool startWindowManager();
    // Xfce as a person has it: the settings daemon (which grabs the desktop's keyboard shortcuts:
    // Alt+F1 opens the Applications menu), the window manager, a panel along the top with an
    // Applications menu button and a Whisker menu button at its left end, and the desktop
    // background with its menu (xfdesktop), for the rest of the desktop's life. None, with the
    // reason in `whyNot`, when a part is not installed or did not start.
    struct Xfce {
        Program panel;
        Program background;
        // Where the panel's two menu buttons are on the screen, by their middle.
        std::pair<int, int> applicationsButton;
        std::pair<int, int> whiskerButton;
        // The process the panel runs the Whisker menu plugin in.
        pid_t whiskerProcess = 0;
    };
    std::optional<Xfce> startXfce(std::string& whyNot);
    // Asks a window to close as a window manager does when the person clicks its close button:
    // WM_PROTOCOLS with WM_DELETE_WINDOW.
    void closeWindow(uint32_t window) const;

    // A panel's menu of the test's own making: an override-redirect pop-up menu, transient for a
    // dock that never shows, on a connection of its own that it lives as long as.
    class DesktopMenu {
    public:
        ~DesktopMenu();
        DesktopMenu(const DesktopMenu&) = delete;
        DesktopMenu& operator=(const DesktopMenu&) = delete;
        // Shows or hides it, once the server has done so.
        void show(bool shown);
        // Presses mouse `button` where the pointer is and shows or hides the menu while holding
        // the server, then lets the button go: the server has done both before any other client
        // can ask what is under the pointer, as when a menu closes on a click.
        void pressWhileShowing(uint8_t button, bool shown);

    private:
        friend class TestDesktop;
        DesktopMenu() = default;
        struct Connection;
        std::unique_ptr<Connection> x_;
        uint32_t menu_ = 0;
    };
    // The menu, hidden, over the screen from (x, y), `width` by `height` pixels.
    std::unique_ptr<DesktopMenu> makeDesktopMenu(int16_t x, int16_t y, uint16_t width, uint16_t height) const;

private:
    struct Child {
        pid_t processIdentifier;
        std::string name;
        int output;
        std::shared_ptr<OutputDrain> drain;
    };
    // Stops the drain reading a pipe, if any, then closes the pipe.
    static void closeOutput(int output, const std::shared_ptr<OutputDrain>& drain);
    // Descriptors a child gets: standard input, standard output, and descriptor 3 (-1: none).
    struct Descriptors {
        int input = -1;
        int output = -1;
        int third = -1;
        int error = -1;
    };

    TestDesktop() = default;
    Program launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                   bool withErrors);
    std::map<std::string, std::string> environment() const;
    pid_t spawn(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                Descriptors descriptors, int output = -1);
    void stop(pid_t processIdentifier, int signal);
    void setProcessEnvironment();

    std::filesystem::path folder_;
    std::string display_;
    std::string sessionBusAddress_;
    std::string accessibilityBusAddress_;
    std::vector<Child> children_;
    // Output pipes of programs that ended, closed with the desktop.
    std::vector<std::pair<int, std::shared_ptr<OutputDrain>>> finishedOutputs_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

// The lines of a program's output that are QML warnings: a file and line of a QML document, or
// the QML console.
std::vector<std::string> qmlWarnings(const std::string& log);

}  // namespace tarvik::testing

// Starts a desktop into `variable`, or skips the test with the reason when none can start.
#define TARVIK_START_TEST_DESKTOP(variable, options)                                        \
    std::string variable##WhyNot;                                                           \
    auto variable = ::tarvik::testing::TestDesktop::start((options), variable##WhyNot);    \
    if (!variable) GTEST_SKIP() << "no desktop for this test: " << variable##WhyNot
