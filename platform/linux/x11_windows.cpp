#include "platform/linux/x11_windows.hpp"

#include <xcb/xcb.h>

#include "platform/linux/process_identity.hpp"
#include "platform/linux/x11_atom.hpp"
#include "platform/linux/x11_property_values.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvik::X11Windows {

namespace {

// Enough for every top-level window of a desktop; a server claiming more is not believed.
constexpr uint32_t maximumWindows = 4096;

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    explicit Display(const char* name) {
        if (!name || !*name) return;
        int screenNumber = 0;
        connection = xcb_connect(name, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
        if (screens.rem) root = screens.data->root;
    }
    ~Display() {
        if (connection) xcb_disconnect(connection);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    mutable std::map<std::string, xcb_atom_t> atoms_;
    // Whether a process runs a desktop program's plugin, by process and its start: asked once.
    mutable std::map<int32_t, std::pair<std::optional<Date>, bool>> pluginHosts_;

    // Asked of the server once per name: an atom stays as long as the server runs.
    xcb_atom_t atom(const char* name) const {
        if (const auto known = atoms_.find(name); known != atoms_.end()) return known->second;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (!reply) return XCB_ATOM_NONE;
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        // A name the server does not know yet may be made later.
        if (result != XCB_ATOM_NONE) atoms_[name] = result;
        return result;
    }

    // The property's 32-bit values, at most `limit`.
    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t limit) const {
        std::vector<uint32_t> result;
        if (property == XCB_ATOM_NONE) return result;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, limit), nullptr);
        if (!reply) return result;
        result = X11PropertyValues::cardinals(reply->format, x11PropertyValue(reply), limit);
        std::free(reply);
        return result;
    }

    std::optional<int32_t> processOf(xcb_window_t window) const {
        return X11PropertyValues::processIdentifier(cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1));
    }

    // The window manager's client list, else every child of the root; with `shownOnly` the
    // root's children that are not mapped (toolkits keep hidden helper windows there) are left out.
    std::vector<xcb_window_t> topLevels(bool shownOnly = false) const {
        std::vector<uint32_t> listed = cardinals(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, maximumWindows);
        if (!listed.empty()) return listed;
        std::vector<xcb_window_t> result;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree) return result;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = std::min<int>(xcb_query_tree_children_length(tree), static_cast<int>(maximumWindows));
        result.assign(children, children + count);
        std::free(tree);
        if (!shownOnly) return result;
        // Asked for all at once, then answered in order: one round trip for the lot.
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(result.size());
        for (const xcb_window_t window : result) cookies.push_back(xcb_get_window_attributes(connection, window));
        std::vector<xcb_window_t> shown;
        for (size_t index = 0; index < result.size(); ++index) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, cookies[index], nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) shown.push_back(result[index]);
            std::free(attributes);
        }
        return shown;
    }
};

// The window types that make a window the desktop's own.
constexpr const char* desktopPartTypes[] = {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
                                            "_NET_WM_WINDOW_TYPE_NOTIFICATION"};

bool isDesktopPart(const Display& display, xcb_window_t window) {
    // A window may name several types, the one it prefers first; any of these makes it the desktop's.
    const std::vector<uint32_t> types = display.cardinals(window, display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 8);
    std::vector<uint32_t> parts;
    for (const char* name : desktopPartTypes) parts.push_back(display.atom(name));
    return X11PropertyValues::namesAnyType(types, parts);
}

// Enough for a submenu of a submenu of a panel's menu; a longer chain of openers is not followed.
constexpr int maximumOpeners = 8;
// A panel holds its plugins' windows a level or two below its own.
constexpr int maximumPlugDepth = 3;
constexpr size_t maximumPlugWindows = 256;

std::vector<xcb_window_t> windowsOfProcess(const Display& display, int32_t processIdentifier);

// Whether `process` owns one of the windows below `parts`, looked for `depth` levels deep; each
// level's windows are asked at once.
bool holdsWindowOf(const Display& display, std::vector<xcb_window_t> parts, int32_t process) {
    const xcb_atom_t processAtom = display.atom("_NET_WM_PID");
    std::vector<xcb_window_t> level = std::move(parts);
    size_t seen = 0;
    for (int depth = 0; depth < maximumPlugDepth && !level.empty() && seen < maximumPlugWindows; ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(display.connection, window));
        std::vector<xcb_window_t> next;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(display.connection, cookie, nullptr);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            const size_t count = std::min<size_t>(static_cast<size_t>(xcb_query_tree_children_length(tree)),
                                                  maximumPlugWindows - std::min(maximumPlugWindows, seen + next.size()));
            next.insert(next.end(), children, children + count);
            std::free(tree);
        }
        seen += next.size();
        std::vector<xcb_get_property_cookie_t> owners;
        for (const xcb_window_t window : next)
            owners.push_back(xcb_get_property(display.connection, 0, window, processAtom, XCB_ATOM_CARDINAL, 0, 1));
        bool found = false;
        for (const xcb_get_property_cookie_t cookie : owners) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(display.connection, cookie, nullptr);
            if (!reply) continue;
            const std::vector<uint32_t> owner = X11PropertyValues::cardinals(reply->format, x11PropertyValue(reply), 1);
            found = found || (!owner.empty() && owner.front() == static_cast<uint32_t>(process));
            std::free(reply);
        }
        if (found) return true;
        level = std::move(next);
    }
    return false;
}

// Whether the process runs a plugin of one of the desktop's programs: it was started by a program
// showing a part of the desktop and its window is plugged into that part (Xfce's panel runs its
// plugins so, each in a "wrapper-2.0" of its own, whose menus and dialogs are the panel's). An
// application the panel started is not plugged into it.
bool isPluginHost(const Display& display, int32_t process) {
    const std::optional<Date> started = ProcessIdentity::startTime(process);
    if (const auto known = display.pluginHosts_.find(process);
        known != display.pluginHosts_.end() && known->second.first == started)
        return known->second.second;
    bool host = false;
    if (const std::optional<int32_t> parent = ProcessIdentity::parentProcess(process); parent && *parent > 1) {
        std::vector<xcb_window_t> parts;
        for (const xcb_window_t window : windowsOfProcess(display, *parent))
            if (isDesktopPart(display, window)) parts.push_back(window);
        host = !parts.empty() && holdsWindowOf(display, std::move(parts), process);
    }
    // Processes that ended are never asked for again; past the limit all are forgotten.
    if (display.pluginHosts_.size() >= maximumPlugWindows) display.pluginHosts_.clear();
    display.pluginHosts_[process] = {started, host};
    return host;
}

// Whether the window is the desktop's own: a part of the desktop, a window of a process running
// one of the desktop's plugins, or a menu or pop-up opened from one, which is transient for the
// window it opened from (a panel's menu for the panel, a submenu for its menu).
bool isDesktopsOwn(const Display& display, xcb_window_t window) {
    for (int opened = 0; opened <= maximumOpeners && window != XCB_WINDOW_NONE; ++opened) {
        if (isDesktopPart(display, window)) return true;
        if (const std::optional<int32_t> process = display.processOf(window); process && isPluginHost(display, *process))
            return true;
        const std::vector<uint32_t> opener = display.cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        if (opener.empty() || opener.front() == window) return false;
        window = opener.front();
    }
    return false;
}

// Whether the window is an application's own rather than a window manager's frame around one:
// the window manager marks the windows it manages (WM_STATE), and a toolkit names the type of
// the pop-ups it shows unmanaged.
bool isClientWindow(const Display& display, xcb_window_t window) {
    return !display.cardinals(window, display.atom("WM_STATE"), XCB_ATOM_ANY, 1).empty() ||
           !display.cardinals(window, display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 1).empty();
}

// The first of the window's children that is an application's window, looked for `depth` windows
// deep; none when it holds none.
xcb_window_t clientWithin(const Display& display, xcb_window_t window, int depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(display.connection, xcb_query_tree(display.connection, window), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // A frame holds a few windows: its decorations and the application's.
    const std::vector<xcb_window_t> listed(children, children + std::min(xcb_query_tree_children_length(tree), 16));
    std::free(tree);
    for (const xcb_window_t child : listed)
        if (isClientWindow(display, child)) return child;
    if (depth <= 1) return XCB_WINDOW_NONE;
    for (const xcb_window_t child : listed)
        if (const xcb_window_t found = clientWithin(display, child, depth - 1); found != XCB_WINDOW_NONE) return found;
    return XCB_WINDOW_NONE;
}

// The window types of menus, which hold the keyboard while they show.
constexpr const char* menuTypes[] = {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                     "_NET_WM_WINDOW_TYPE_MENU"};

// Where the window is, from the screen's top left corner; absent when it went.
std::optional<Rectangle> placeOf(const Display& display, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(display.connection, xcb_get_geometry(display.connection, window), nullptr);
    if (!geometry) return std::nullopt;
    Rectangle place{.x = 0, .y = 0, .width = geometry->width, .height = geometry->height};
    std::free(geometry);
    xcb_translate_coordinates_reply_t* translated = xcb_translate_coordinates_reply(
        display.connection, xcb_translate_coordinates(display.connection, window, display.root, 0, 0), nullptr);
    if (!translated) return std::nullopt;
    place.x = translated->dst_x;
    place.y = translated->dst_y;
    std::free(translated);
    return place;
}

std::optional<WindowClass> classOf(const Display& display, xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        display.connection, xcb_get_property(display.connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr);
    if (!reply) return std::nullopt;
    const std::span<const uint8_t> value = x11PropertyValue(reply);
    std::optional<WindowClass> result =
        X11PropertyValues::windowClass(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    std::free(reply);
    return result;
}

std::optional<WindowClass> windowClassOf(const Display& display, int32_t processIdentifier) {
    for (const xcb_window_t window : display.topLevels()) {
        if (display.processOf(window) != processIdentifier) continue;
        if (std::optional<WindowClass> found = classOf(display, window)) return found;
    }
    return std::nullopt;
}

// Connecting costs the X server a handshake and this process a new socket, several times a capture
// poll: one connection is kept per display, and made again once the server has closed it.
template <class Answer, class F>
std::optional<Answer> withDisplay(const std::string& name, F question) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Display>> displays;
    std::lock_guard lock(mutex);
    // A server that went away leaves its connection in error; it is dropped, whatever its name.
    std::erase_if(displays, [](const auto& entry) {
        return !entry.second->connection || xcb_connection_has_error(entry.second->connection);
    });
    // A server that went away is found out by the first question after it went; a server that
    // came up again under the same name is asked again on a new connection.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Display>& display = displays[name];
        if (!display) display = std::make_unique<Display>(name.c_str());
        if (!display->connection) return std::nullopt;
        std::optional<Answer> answer = question(*display);
        if (!xcb_connection_has_error(display->connection) || attempt > 0) return answer;
        displays.erase(name);
    }
}

}  // namespace

std::optional<ActiveWindow> activeWindow() {
    const char* display = std::getenv("DISPLAY");
    return activeWindow(display ? display : "");
}

std::optional<ActiveWindow> activeWindow(const std::string& displayName) {
    if (displayName.empty()) return std::nullopt;
    return withDisplay<ActiveWindow>(displayName, [](const Display& display) -> std::optional<ActiveWindow> {
        const std::vector<uint32_t> active =
            display.cardinals(display.root, display.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        if (active.empty() || active.front() == 0) return std::nullopt;
        return ActiveWindow{.processIdentifier = display.processOf(active.front()),
                            .isDesktopPart = isDesktopsOwn(display, active.front())};
    });
}

namespace {

// The process's top-level windows (_NET_WM_PID). A window manager may leave panels out of its
// client list, and frames the windows it lists: both places are looked at.
std::vector<xcb_window_t> windowsOfProcess(const Display& display, int32_t processIdentifier) {
    std::vector<xcb_window_t> windows = display.topLevels();
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(display.connection, xcb_query_tree(display.connection, display.root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = std::min<int>(xcb_query_tree_children_length(tree), static_cast<int>(maximumWindows));
        windows.insert(windows.end(), children, children + count);
        std::free(tree);
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    // Every window's process asked at once, then answered in order: one round trip.
    const xcb_atom_t processAtom = display.atom("_NET_WM_PID");
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows)
        cookies.push_back(xcb_get_property(display.connection, 0, window, processAtom, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<xcb_window_t> owned;
    for (size_t index = 0; index < windows.size(); ++index) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(display.connection, cookies[index], nullptr);
        const std::vector<uint32_t> process =
            reply ? X11PropertyValues::cardinals(reply->format, x11PropertyValue(reply), 1) : std::vector<uint32_t>{};
        if (!process.empty() && process.front() == static_cast<uint32_t>(processIdentifier))
            owned.push_back(windows[index]);
        std::free(reply);
    }
    return owned;
}

}  // namespace

std::vector<uint32_t> shownWindows(int32_t processIdentifier) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || processIdentifier < 1) return {};
    return withDisplay<std::vector<uint32_t>>(name, [processIdentifier](const Display& display) {
               const std::vector<xcb_window_t> owned = windowsOfProcess(display, processIdentifier);
               std::vector<xcb_get_window_attributes_cookie_t> cookies;
               cookies.reserve(owned.size());
               for (const xcb_window_t window : owned) cookies.push_back(xcb_get_window_attributes(display.connection, window));
               std::vector<uint32_t> shown;
               for (size_t index = 0; index < owned.size(); ++index) {
                   xcb_get_window_attributes_reply_t* reply =
                       xcb_get_window_attributes_reply(display.connection, cookies[index], nullptr);
                   if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE) shown.push_back(owned[index]);
                   std::free(reply);
               }
               return shown;
           })
        .value_or(std::vector<uint32_t>{});
}

std::vector<Rectangle> desktopParts(int32_t processIdentifier) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || processIdentifier < 1) return {};
    return withDisplay<std::vector<Rectangle>>(name, [processIdentifier](const Display& display) {
               const std::vector<xcb_window_t> owned = windowsOfProcess(display, processIdentifier);
               std::vector<Rectangle> parts;
               for (const xcb_window_t window : owned) {
                   if (!isDesktopsOwn(display, window)) continue;
                   if (const std::optional<Rectangle> place = placeOf(display, window)) parts.push_back(*place);
               }
               return parts;
           })
        .value_or(std::vector<Rectangle>{});
}

std::optional<PointedWindow> pointedWindow(const std::string& displayName, uint32_t topLevel) {
    if (displayName.empty()) return std::nullopt;
    if (topLevel == XCB_WINDOW_NONE) return PointedWindow{.isDesktopsOwn = true, .processIdentifier = std::nullopt, .place = std::nullopt};
    // A frame, maybe a decoration inside it, then the application's window.
    constexpr int maximumDepth = 4;
    return withDisplay<PointedWindow>(displayName, [topLevel](const Display& display) -> std::optional<PointedWindow> {
        const auto pointed = [&display](xcb_window_t window) {
            return PointedWindow{.isDesktopsOwn = isDesktopsOwn(display, window),
                                 .processIdentifier = display.processOf(window),
                                 .place = placeOf(display, window)};
        };
        xcb_window_t window = topLevel;
        for (int depth = 0; depth < maximumDepth; ++depth) {
            if (isClientWindow(display, window)) return pointed(window);
            // Inside a frame, the application's window is looked for under the pointer.
            xcb_query_pointer_reply_t* pointer =
                xcb_query_pointer_reply(display.connection, xcb_query_pointer(display.connection, window), nullptr);
            if (!pointer) return PointedWindow{};
            xcb_window_t child = pointer->child;
            std::free(pointer);
            // A frame that closed since is not under the pointer any more, and the pointer may be on
            // a frame's title or border: the frame's children are looked at for the application's
            // window instead.
            if (child == XCB_WINDOW_NONE) child = clientWithin(display, topLevel, 2);
            if (child == XCB_WINDOW_NONE) return pointed(window);
            if (child == window) return pointed(window);
            window = child;
        }
        return PointedWindow{};
    });
}

bool topLevelIsDesktopsOwn(const std::string& displayName, uint32_t topLevel) {
    const std::optional<PointedWindow> pointed = pointedWindow(displayName, topLevel);
    return pointed && pointed->isDesktopsOwn;
}

bool isDesktopsOwnMenu(const std::string& displayName, uint32_t topLevel) {
    if (displayName.empty() || topLevel == XCB_WINDOW_NONE) return false;
    return withDisplay<bool>(displayName, [topLevel](const Display& display) {
               const std::vector<uint32_t> types =
                   display.cardinals(topLevel, display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 8);
               std::vector<uint32_t> menus;
               for (const char* name : menuTypes) menus.push_back(display.atom(name));
               return X11PropertyValues::namesAnyType(types, menus) && isDesktopsOwn(display, topLevel);
           })
        .value_or(false);
}

std::optional<WindowClass> windowClass(int32_t processIdentifier) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || processIdentifier < 1) return std::nullopt;
    return withDisplay<WindowClass>(name, [processIdentifier](const Display& display) {
        return windowClassOf(display, processIdentifier);
    });
}

std::vector<WindowProcess> windowProcesses() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return {};
    return withDisplay<std::vector<WindowProcess>>(name, [](const Display& display) {
               std::vector<WindowProcess> processes;
               // Where each process is in `processes`.
               std::map<int32_t, size_t> places;
               for (const xcb_window_t window : display.topLevels(true)) {
                   const std::optional<int32_t> process = display.processOf(window);
                   if (!process) continue;
                   const auto [place, isNew] = places.emplace(*process, processes.size());
                   if (isNew) processes.push_back({*process, {}});
                   WindowClass& known = processes[place->second].windowClass;
                   if (known.instance.empty() && known.windowClass.empty())
                       known = classOf(display, window).value_or(WindowClass{});
               }
               return processes;
           })
        .value_or(std::vector<WindowProcess>{});
}

std::vector<uint32_t> stackingOrder() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return {};
    return withDisplay<std::vector<uint32_t>>(name, [](const Display& display) {
               return display.cardinals(display.root, display.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                                        maximumWindows);
           })
        .value_or(std::vector<uint32_t>{});
}

}  // namespace tarvik::X11Windows
