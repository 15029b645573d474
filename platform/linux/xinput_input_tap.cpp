#include "platform/linux/xinput_input_tap.hpp"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// The keyboard extension's header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "foundation/clock.hpp"
#include "foundation/timer_service.hpp"
#include "platform/linux/accessibility_read_thread.hpp"
#include "platform/linux/atspi_input_attribution.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/input_key_naming.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/x11_windows.hpp"

namespace tarvik {

namespace {

constexpr uint32_t leftButton = 1;
constexpr uint32_t rightButton = 3;
// Enough for every top-level window of a desktop; a server claiming more is not believed.
constexpr int maximumTopLevels = 4096;

// The parts of the keyboard's state a key's meaning depends on: the modifiers and the layout group.
constexpr uint16_t keyboardStateParts =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK |
    XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// Where a held action is looked at again from: the timer service's thread, which hands it to the
// read thread while that thread is there. Shared with the timers, which may outlive the tap.
struct LookAgainGate {
    std::mutex mutex;
    // Null once the tap stops.
    AccessibilityReadThread* reads = nullptr;
    std::optional<TimerService::TimerID> timer;
    // Bumped by each look and each cancel: a timer of an earlier round hands nothing over.
    uint64_t round = 0;

    // With the mutex held.
    void cancel(TimerService& timers) {
        ++round;
        if (timer) timers.cancel(*timer);
        timer.reset();
    }
};
}  // namespace

struct XInputInputTap::Tap {
    Dependencies dependencies;
    Report report;
    InputActionQueue queue;
    SystemWallClock clock;

    xcb_connection_t* x = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    uint8_t inputOpcode = 0;
    uint8_t xkbEvent = 0;
    int32_t keyboard = -1;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    GSource* source = nullptr;
    // Written by the listener when an action waits in an empty queue; the read thread wakes on it.
    // A descriptor of its own, not a block handed to the read thread's loop: the listener then
    // never holds that loop's lock as the read thread wakes, which would put it back to sleep.
    int attributionDue = -1;
    GSource* attributionSource = nullptr;
    // Events read while an action was looked into, handled next in their order.
    std::deque<xcb_generic_event_t*> pending;
    // The desktop's own menus showing now (a panel's): keys go to them, not to the front
    // application. On the listener thread.
    std::set<xcb_window_t> desktopMenus;
    // Input that may move the focus before any application tells it (see AtspiInputAttribution).
    std::atomic<uint64_t> focusMoves{0};
    // Made, used and dropped on the read thread, with the action that waits there for the focus
    // to settle (see AtspiInputAttribution) and whether a look at it again is due.
    std::optional<AtspiInputAttribution> attribution;
    std::optional<RawInputAction> held;
    bool lookAgainDue = false;
    std::shared_ptr<LookAgainGate> lookAgain = std::make_shared<LookAgainGate>();

    // Declared last so they go first: their blocks refer to the fields above.
    std::unique_ptr<AccessibilityReadThread> reads;
    std::unique_ptr<AccessibilityReadThread> listener;

    ~Tap() {
        if (attributionDue >= 0) ::close(attributionDue);
        for (xcb_generic_event_t* event : pending) std::free(event);
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        if (x) xcb_disconnect(x);
    }

    bool connect() {
        if (dependencies.display.empty()) return false;
        x = xcb_connect(dependencies.display.c_str(), nullptr);
        if (xcb_connection_has_error(x)) return false;
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(x, &xcb_input_id);
        if (!input || !input->present) return false;
        inputOpcode = input->major_opcode;
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(x, xcb_input_xi_query_version(x, 2, 2), nullptr);
        const bool hasRawEvents = version && version->major_version >= 2;
        std::free(version);
        if (!hasRawEvents) return false;
        uint8_t xkbBase = 0;
        if (!xkb_x11_setup_xkb_extension(x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbBase, nullptr)) {
            return false;
        }
        xkbEvent = xkbBase;
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        keyboard = xkb_x11_get_core_keyboard_device_id(x);
        if (!context || keyboard < 0) return false;
        // A new keymap (another layout, or a program remapping keys) is read again.
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        xcb_xkb_select_events(x, static_cast<xcb_xkb_device_spec_t>(keyboard), events, 0, events, 0xFFFF, 0xFFFF, nullptr);
        // The server tells the modifiers and the group as they change, in order with the keys: a
        // key's release is not listened to, which spares a wake-up per key typed. Asked before the
        // state is read, so no change falls between the two.
        xcb_xkb_select_events_details_t stateChanges{};
        stateChanges.affectState = keyboardStateParts;
        stateChanges.stateDetails = keyboardStateParts;
        xcb_xkb_select_events_aux(x, static_cast<xcb_xkb_device_spec_t>(keyboard), XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0,
                                  0, 0, &stateChanges);
        if (!loadKeymap()) return false;

        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        if (!screen) return false;
        root = screen->root;
        // The top-level windows shown and hidden, in order with the input: a menu that closes
        // as its button comes up was still under the press, and keys go to a menu while it shows.
        // The root's focus changes tell a key another program grabbed (see takenByGrab).
        const uint32_t structure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &structure);
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_generic_error_t* error =
            xcb_request_check(x, xcb_input_xi_select_events_checked(x, screen->root, 1, &selection.head));
        if (error) {
            std::free(error);
            return false;
        }
        return true;
    }

    bool loadKeymap() {
        xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, x, keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!fresh) return false;
        xkb_state* freshState = xkb_x11_state_new_from_device(fresh, x, keyboard);
        if (!freshState) {
            xkb_keymap_unref(fresh);
            return false;
        }
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        keymap = fresh;
        state = freshState;
        return true;
    }

    // On the listener thread.
    gboolean readEvents() {
        while (xcb_generic_event_t* event = nextEvent()) {
            handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(x)) {
            source = nullptr;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    xcb_generic_event_t* nextEvent() {
        if (pending.empty()) return xcb_poll_for_event(x);
        xcb_generic_event_t* event = pending.front();
        pending.pop_front();
        return event;
    }

    // Moves the events already read behind a reply to `pending`.
    void keepQueuedEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x)) pending.push_back(event);
    }

    struct PointerAtPress {
        // The root's child under the pointer; none over the bare root.
        xcb_window_t topLevel = XCB_WINDOW_NONE;
        int32_t x = 0;
        int32_t y = 0;
    };
    // Where the pointer was when the button just read went down, and the root's child under it.
    // The server answers after the fact: a window shown or hidden since (a menu closing as the
    // button comes up) is told by the events that came after the press, in order. None when the
    // server did not answer.
    std::optional<PointerAtPress> pointerAtPress() {
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(x, xcb_query_pointer(x, root), nullptr);
        if (!pointer) return std::nullopt;
        PointerAtPress press{pointer->child, pointer->root_x, pointer->root_y};
        std::free(pointer);
        press.topLevel = topLevelAtPress(press);
        return press;
    }

    xcb_window_t topLevelAtPress(const PointerAtPress& press) {
        const xcb_window_t now = press.topLevel;
        const int32_t pointerX = press.x;
        const int32_t pointerY = press.y;
        keepQueuedEvents();
        if (shownSincePress().empty()) return now;
        // Each window's place and whether it shows, asked at once: one round trip.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
        if (!tree) return now;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> windows(
            children, children + std::min(xcb_query_tree_children_length(tree), maximumTopLevels));
        std::free(tree);
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> places;
        for (const xcb_window_t window : windows) {
            attributes.push_back(xcb_get_window_attributes(x, window));
            places.push_back(xcb_get_geometry(x, window));
        }
        std::vector<bool> shown(windows.size(), false);
        std::vector<bool> underPointer(windows.size(), false);
        for (size_t index = 0; index < windows.size(); ++index) {
            if (xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(x, attributes[index], nullptr)) {
                shown[index] = reply->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(reply);
            }
            if (xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(x, places[index], nullptr)) {
                const int32_t across = reply->width + 2 * reply->border_width;
                const int32_t down = reply->height + 2 * reply->border_width;
                underPointer[index] = pointerX >= reply->x && pointerX < reply->x + across && pointerY >= reply->y &&
                                      pointerY < reply->y + down;
                std::free(reply);
            }
        }
        keepQueuedEvents();
        const std::map<xcb_window_t, bool> changed = shownSincePress();
        // The topmost window under the pointer that showed at the press: the first event since
        // tells how a window was then, else it is as it is now.
        for (size_t index = windows.size(); index-- > 0;) {
            const auto change = changed.find(windows[index]);
            const bool shownAtPress = change != changed.end() ? !change->second : shown[index];
            if (shownAtPress && underPointer[index]) return windows[index];
        }
        return XCB_WINDOW_NONE;
    }

    // The root's children shown (true) or hidden (false) by the events waiting in `pending`, each by
    // its first such event.
    std::map<xcb_window_t, bool> shownSincePress() const {
        std::map<xcb_window_t, bool> changed;
        for (const xcb_generic_event_t* event : pending) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (mapped->event == root) changed.emplace(mapped->window, true);
            } else if (type == XCB_UNMAP_NOTIFY) {
                const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
                if (unmapped->event == root) changed.emplace(unmapped->window, false);
            }
        }
        return changed;
    }

    void handle(xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY) {
            // A menu is override-redirect: it is mapped by its program, without a window manager.
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (mapped->event == root && mapped->override_redirect &&
                X11Windows::isDesktopsOwnMenu(dependencies.display, mapped->window))
                desktopMenus.insert(mapped->window);
            return;
        }
        if (type == XCB_UNMAP_NOTIFY) {
            desktopMenus.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            return;
        }
        if (type == XCB_DESTROY_NOTIFY) {
            desktopMenus.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return;
        }
        if (type == xkbEvent) {
            // The second byte names the kind of keyboard event.
            const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
                loadKeymap();
            } else if (kind == XCB_XKB_STATE_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                if (change->deviceID == keyboard)
                    xkb_state_update_mask(state, change->baseMods, change->latchedMods, change->lockedMods,
                                          static_cast<xkb_layout_index_t>(change->baseGroup),
                                          static_cast<xkb_layout_index_t>(change->latchedGroup), change->lockedGroup);
            }
            return;
        }
        if (type != XCB_GE_GENERIC) return;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != inputOpcode) return;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS: {
                const auto keycode = static_cast<xkb_keycode_t>(raw->detail);
                // The modifiers held before this key, then the key itself.
                const InputKeyNaming::Modifiers modifiers{
                    .control = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0,
                    .alt = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0,
                    .shift = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0,
                    .super = xkb_state_mod_name_is_active(state, XKB_MOD_NAME_LOGO, XKB_STATE_MODS_EFFECTIVE) > 0};
                const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
                const std::optional<InputKeyNaming::KeyAction> action = InputKeyNaming::keyAction(keysym, modifiers);
                if (action) reportAction(action->kind, action->shortcutName);
                // A key that types nothing and is no modifier (Tab, an arrow, Escape) may move
                // the focus.
                else if (!InputKeyNaming::isModifierKey(keysym)) focusMoves.fetch_add(1);
                break;
            }
            case XCB_INPUT_RAW_BUTTON_PRESS:
                // Mouse buttons are not looked at for modifiers: a left press with Ctrl is a click.
                if (raw->detail == leftButton) reportClick(RawInputAction::Kind::click);
                else if (raw->detail == rightButton) reportClick(RawInputAction::Kind::contextMenuClick);
                break;
            default: break;
        }
    }

    // On the listener thread: the cheap checks, then the wait for attribution.
    void reportAction(RawInputAction::Kind kind, std::string shortcutName) {
        const Date now = clock.now();
        // Only a key that types text leaves the focus where it was.
        if (kind != RawInputAction::Kind::character) focusMoves.fetch_add(1);
        if (!dependencies.capturePolicy().isEnabled) return;
        // A panel's open menu holds the keyboard: keys typed there are not the front application's.
        if (!desktopMenus.empty()) return;
        // A shortcut another program grabbed (the desktop's own: Alt+F1 opening its menu) never
        // reached the front application.
        if (kind == RawInputAction::Kind::shortcut && takenByGrab()) return;
        const std::optional<FrontmostApplicationContext> frontmost = dependencies.workspace->frontmostApplication();
        if (!frontmost || isOwn(*frontmost)) return;
        RawInputAction action;
        action.kind = kind;
        action.shortcutName = std::move(shortcutName);
        action.application = applicationOf(*frontmost);
        action.occurredAt = now;
        action.lastOccurredAt = now;
        action.focusMoves = focusMoves.load();
        if (queue.push(std::move(action))) wakeAttribution();
    }

    // On the listener thread. A click belongs to the window under the pointer at the press, which
    // the window manager makes the active one only after it: the front application may still be
    // the one before.
    void reportClick(RawInputAction::Kind kind) {
        const Date now = clock.now();
        focusMoves.fetch_add(1);
        if (!dependencies.capturePolicy().isEnabled) return;
        // A desktop's menu showing at the press takes the click, wherever it lands: the menu
        // closes, and the window under the pointer never receives it.
        if (!desktopMenus.empty()) return;
        const std::optional<PointerAtPress> pointer = pointerAtPress();
        if (!pointer) return;
        // A panel, a dock or the desktop takes a click without becoming the active window: the
        // click is the desktop's, not the front application's.
        const std::optional<X11Windows::PointedWindow> pointed = X11Windows::pointedWindow(dependencies.display, pointer->topLevel);
        if (!pointed || pointed->isDesktopsOwn) return;
        const std::optional<FrontmostApplicationContext> frontmost = dependencies.workspace->frontmostApplication();
        RawInputAction action;
        if (pointed->processIdentifier && !(frontmost && frontmost->processIdentifier == *pointed->processIdentifier)) {
            // Another application's window: named on the read thread.
            if (*pointed->processIdentifier == dependencies.ownProcessIdentifier) return;
            action.application.processIdentifier = pointed->processIdentifier;
        } else {
            // A window that tells no process is taken as the front application's.
            if (!frontmost || isOwn(*frontmost)) return;
            action.application = applicationOf(*frontmost);
        }
        action.kind = kind;
        action.occurredAt = now;
        action.lastOccurredAt = now;
        RawInputAction::Press press{.x = pointer->x, .y = pointer->y};
        if (pointed->place) {
            press.windowX = pointed->place->x;
            press.windowY = pointed->place->y;
            press.windowWidth = static_cast<int32_t>(pointed->place->width);
            press.windowHeight = static_cast<int32_t>(pointed->place->height);
        }
        action.press = press;
        if (queue.push(std::move(action))) wakeAttribution();
    }

    bool isOwn(const FrontmostApplicationContext& application) const {
        return application.bundleIdentifier == dependencies.ownBundleIdentifier ||
               application.processIdentifier == dependencies.ownProcessIdentifier;
    }

    static ActivityEventApplication applicationOf(const FrontmostApplicationContext& frontmost) {
        ActivityEventApplication application;
        application.bundleIdentifier = frontmost.bundleIdentifier;
        if (!frontmost.appName.empty()) application.name = frontmost.appName;
        application.processIdentifier = frontmost.processIdentifier;
        application.processStartedAt = frontmost.processStartedAt;
        return application;
    }

    // Whether the key press just read was taken by another program's passive grab: the server then
    // moves the keyboard focus to the grabbing window for as long as the key is down, which the
    // root is told of (mode Grab) right after the press. Asked for shortcuts alone, one round
    // trip each: text keys are never grabbed by a desktop.
    bool takenByGrab() {
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
        std::free(focus);
        keepQueuedEvents();
        for (const xcb_generic_event_t* event : pending) {
            const uint8_t type = event->response_type & 0x7F;
            // What follows the next key press is that key's.
            if (type == XCB_GE_GENERIC && isKeyPress(event)) return false;
            if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) continue;
            const auto* change = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (change->event == root && change->mode == XCB_NOTIFY_MODE_GRAB) return true;
        }
        return false;
    }

    bool isKeyPress(const xcb_generic_event_t* event) const {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        return generic->extension == inputOpcode && generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
    }

    // On the read thread: the application of a process as the workspace names it.
    static FrontmostApplicationContext namedApplication(int32_t processIdentifier) {
        std::string name;
        try {
            AtspiTreeClient client;
            client.setSystemWideMessagingTimeout(ActivityAccessibility::messagingTimeout);
            name = client.applicationName(processIdentifier);
        } catch (const std::exception&) {
            // Named by its desktop entry or executable alone.
        }
        return linuxApplicationContext(processIdentifier, name);
    }

    // On the listener thread.
    void wakeAttribution() {
        const uint64_t one = 1;
        // A full counter already wakes the read thread.
        [[maybe_unused]] const ssize_t written = ::write(attributionDue, &one, sizeof one);
    }

    // On the read thread: where the listener's wake-up is heard.
    void listenForActions() {
        attributionSource = g_unix_fd_source_new(attributionDue, G_IO_IN);
        const GUnixFDSourceFunc due = [](gint descriptor, GIOCondition, gpointer self) -> gboolean {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(descriptor, &count, sizeof count);
            static_cast<Tap*>(self)->attributeWaiting();
            return G_SOURCE_CONTINUE;
        };
        g_source_set_callback(attributionSource, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(due)), this,
                              nullptr);
        g_source_attach(attributionSource, reads->context());
    }

    // On the read thread.
    void stopListeningForActions() {
        if (!attributionSource) return;
        g_source_destroy(attributionSource);
        g_source_unref(attributionSource);
        attributionSource = nullptr;
    }

    // On the read thread.
    void makeAttribution() {
        attribution.emplace(dependencies.capturePolicy, [this] { focusTold(); });
    }

    // On the read thread, in input order: one action at a time, so that what the applications
    // told meanwhile is heard before the next.
    void attributeWaiting() {
        if (attributeNext(true) && queue.size() > 0) reads->perform([this] { attributeWaiting(); });
    }

    // Whether an action was attributed. Where `mayWait`, one that must wait for the focus to
    // settle is held, and looked at again once an application tells the focus moved, or at the limit.
    bool attributeNext(bool mayWait) {
        std::optional<RawInputAction> action = held ? std::exchange(held, std::nullopt) : queue.take();
        if (!action) return false;
        // A click into another application than the front one comes without its names (the front
        // application's always has one).
        if (!action->application.name && action->application.processIdentifier) {
            const FrontmostApplicationContext named = namedApplication(*action->application.processIdentifier);
            if (isOwn(named)) return true;
            action->application = applicationOf(named);
        }
        if (!attribution) makeAttribution();
        // Read after the action: input since then only makes the attribution read again.
        const uint64_t moves = focusMoves.load();
        if (mayWait) {
            if (const std::optional<double> until = attribution->focusSettlesBy(*action)) {
                held = std::move(action);
                lookAgainBy(*until);
                return false;
            }
        }
        std::optional<RawInputAction> done = attribution->attributed(std::move(*action), moves);
        if (done) report(std::move(*done));
        return true;
    }

    // Looks at the held action again at `until`, on the read thread, through the timer service;
    // sooner where an application tells that an element gained the focus (see focusTold).
    void lookAgainBy(double until) {
        if (lookAgainDue) return;
        lookAgainDue = true;
        const double left = std::max(until - clock.now().secondsSince1970, 0.001);
        std::lock_guard lock(lookAgain->mutex);
        if (!lookAgain->reads) return;
        const uint64_t round = ++lookAgain->round;
        lookAgain->timer = dependencies.timers->schedule(left, [gate = lookAgain, tap = this, round] {
            std::lock_guard gateLock(gate->mutex);
            if (gate->round != round || !gate->reads) return;
            gate->timer.reset();
            // The read thread goes before the tap does: a block it runs finds the tap there.
            gate->reads->perform([tap] { tap->lookAgainNow(); });
        });
    }

    // On the read thread.
    void lookAgainNow() {
        if (!lookAgainDue) return;
        lookAgainDue = false;
        {
            std::lock_guard lock(lookAgain->mutex);
            lookAgain->cancel(*dependencies.timers);
        }
        attributeWaiting();
    }

    // On the read thread, from the attribution: an application told that an element gained the
    // focus, which a held action waits for. Looked at once the event has been heard out.
    void focusTold() {
        if (held) reads->perform([this] { lookAgainNow(); });
    }

    // Before the read thread goes: no timer hands it anything after this.
    void closeLookAgain() {
        std::lock_guard lock(lookAgain->mutex);
        lookAgain->cancel(*dependencies.timers);
        lookAgain->reads = nullptr;
    }
};

std::string XInputInputTap::inputDisplay() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::strcmp(session, "wayland") == 0) return "";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && !(session && std::strcmp(session, "x11") == 0)) return "";
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

XInputInputTap::XInputInputTap(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

XInputInputTap::~XInputInputTap() { stop(); }

bool XInputInputTap::start(Report report) {
    if (tap_) return true;
    auto tap = std::make_shared<Tap>();
    tap->dependencies = dependencies_;
    tap->report = std::move(report);
    if (!tap->dependencies.workspace || !tap->dependencies.capturePolicy || !tap->dependencies.timers || !tap->connect())
        return false;
    tap->reads = std::make_unique<AccessibilityReadThread>("Tarvik input activity reads");
    // It asks the registry for the applications' events at once, so that they come before the
    // first action does.
    tap->attributionDue = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (tap->attributionDue < 0) return false;
    tap->reads->perform([raw = tap.get()] {
        raw->makeAttribution();
        raw->listenForActions();
    });
    tap->lookAgain->reads = tap->reads.get();
    tap->listener = std::make_unique<AccessibilityReadThread>("Tarvik input tap");
    std::promise<void> listening;
    tap->listener->perform([raw = tap.get(), &listening] {
        raw->source = g_unix_fd_source_new(xcb_get_file_descriptor(raw->x), G_IO_IN);
        // Its callback never runs the loop again, so the loop need not take the descriptor out of
        // its poll around each call, which wakes the loop once more for every event read.
        g_source_set_can_recurse(raw->source, TRUE);
        // A descriptor source calls back with the descriptor and the condition first.
        const GUnixFDSourceFunc ready = [](gint, GIOCondition, gpointer self) -> gboolean {
            return static_cast<Tap*>(self)->readEvents();
        };
        g_source_set_callback(raw->source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(ready)), raw, nullptr);
        g_source_attach(raw->source, raw->listener->context());
        // Events that arrived while the tap was set up.
        raw->readEvents();
        listening.set_value();
    });
    listening.get_future().wait();
    tap_ = std::move(tap);
    return true;
}

void XInputInputTap::stop() {
    if (!tap_) return;
    std::promise<void> stopped;
    tap_->listener->perform([raw = tap_.get(), &stopped] {
        if (raw->source) {
            g_source_destroy(raw->source);
            g_source_unref(raw->source);
            raw->source = nullptr;
        }
        stopped.set_value();
    });
    stopped.get_future().wait();
    tap_->listener.reset();
    tap_->closeLookAgain();
    // Actions already waiting are still attributed and reported before the read thread ends.
    // Waited for: the read thread may still be in the start's block (asking the registry for
    // events takes a while), which reaches the thread through `reads`, and that pointer is empty
    // while the thread is taken down.
    std::promise<void> attributed;
    tap_->reads->perform([raw = tap_.get(), &attributed] {
        raw->stopListeningForActions();
        while (raw->attributeNext(false)) {
        }
        raw->attribution.reset();
        attributed.set_value();
    });
    attributed.get_future().wait();
    tap_->reads.reset();
    tap_.reset();
}

uint64_t XInputInputTap::droppedActionCount() const { return tap_ ? tap_->queue.droppedCount() : 0; }

}  // namespace tarvik
