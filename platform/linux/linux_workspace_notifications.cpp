#include "platform/linux/linux_workspace_notifications.hpp"

#include <glib-unix.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "platform/linux/accessibility_read_thread.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/linux_platform_probes.hpp"
#include "platform/linux/x11_atom.hpp"
#include "platform/linux/x11_property_values.hpp"
#include "platform/linux/x11_windows.hpp"

namespace tarvik {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr float applicationNameTimeoutSeconds = 1.0F;

std::optional<uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    if (!reply) return std::nullopt;
    const std::vector<uint32_t> values = X11PropertyValues::cardinals(reply->format, x11PropertyValue(reply), 1);
    std::free(reply);
    if (values.empty()) return std::nullopt;
    return values.front();
}

FrontmostApplicationContext applicationOf(int32_t processIdentifier) {
    std::string name;
    if (isOwnProcess(processIdentifier)) return linuxApplicationContext(processIdentifier, name);
    try {
        AtspiTreeClient client;
        client.setSystemWideMessagingTimeout(applicationNameTimeoutSeconds);
        name = client.applicationName(processIdentifier);
    } catch (const std::exception&) {
        // Named by its desktop entry or executable alone.
    }
    return linuxApplicationContext(processIdentifier, name);
}

}  // namespace

struct LinuxWorkspaceNotifications::Listener {
    Peers peers;
    WorkspaceObservers observers;
    std::mutex mutex;
    std::optional<FrontmostApplicationContext> frontmost;

    // Touched only on the thread.
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t currentDesktopAtom = XCB_ATOM_NONE;
    std::optional<uint8_t> screenChangeEvent;
    GSource* xSource = nullptr;
    std::optional<int32_t> activeProcess;
    std::optional<uint32_t> currentDesktop;

    // Declared last so it goes first: its blocks refer to the fields above.
    std::unique_ptr<AccessibilityReadThread> thread;

    void notify(WorkspaceNotification notification, const std::optional<FrontmostApplicationContext>& application = {}) {
        observers.notify(notification, application);
    }

    void subscribe(GDBusConnection* connection, const char* sender, const char* interface, const char* member,
                   const char* path, const char* firstArgument, GDBusSignalCallback callback) {
        subscriptions.emplace_back(connection, g_dbus_connection_signal_subscribe(connection, sender, interface, member, path,
                                                                                  firstArgument, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                                  callback, this, nullptr));
    }

    void setUp() {
        if (peers.systemBus) setUpLogind(peers.systemBus.get());
        if (peers.accessibilityBus) {
            subscribe(peers.accessibilityBus.get(), "org.a11y.atspi.Registry", "org.a11y.atspi.Event.Object", "ChildrenChanged",
                      "/org/a11y/atspi/accessible/root", "remove",
                      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                          static_cast<Listener*>(self)->notify(WorkspaceNotification::applicationTerminated);
                      });
        }
        if (!peers.display.empty()) setUpX();
    }

    void setUpLogind(GDBusConnection* system) {
        subscribe(system, logind, "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1", nullptr,
                  [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer self) {
                      gboolean sleeping = TRUE;
                      if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &sleeping);
                      if (!sleeping) static_cast<Listener*>(self)->notify(WorkspaceNotification::didWake);
                  });
        const std::optional<std::string> session = loginSessionPath(system);
        if (!session) return;
        subscribe(system, logind, "org.freedesktop.login1.Session", "Lock", session->c_str(), nullptr,
                  [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                      static_cast<Listener*>(self)->notify(WorkspaceNotification::screenLocked);
                  });
        subscribe(system, logind, "org.freedesktop.login1.Session", "Unlock", session->c_str(), nullptr,
                  [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                      static_cast<Listener*>(self)->notify(WorkspaceNotification::screenUnlocked);
                  });
        subscribe(system, logind, "org.freedesktop.DBus.Properties", "PropertiesChanged", session->c_str(),
                  "org.freedesktop.login1.Session",
                  [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer self) { static_cast<Listener*>(self)->sessionPropertiesChanged(parameters); });
    }

    void sessionPropertiesChanged(GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gboolean value = FALSE;
        if (g_variant_lookup(changed, "LockedHint", "b", &value))
            notify(value ? WorkspaceNotification::screenLocked : WorkspaceNotification::screenUnlocked);
        if (g_variant_lookup(changed, "Active", "b", &value))
            notify(value ? WorkspaceNotification::sessionBecameActive : WorkspaceNotification::sessionResignedActive);
        g_variant_unref(changed);
    }

    void setUpX() {
        int screenNumber = 0;
        x = xcb_connect(peers.display.c_str(), &screenNumber);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            x = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
        for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
        if (!screens.rem) return;
        root = screens.data->root;
        activeWindowAtom = internX11Atom(x, "_NET_ACTIVE_WINDOW");
        currentDesktopAtom = internX11Atom(x, "_NET_CURRENT_DESKTOP");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
        if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x, &xcb_randr_id); randr && randr->present) {
            screenChangeEvent = static_cast<uint8_t>(randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY);
            xcb_randr_select_input(x, root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
        }
        xcb_flush(x);
        // What is true now is no change.
        currentDesktop = cardinal(x, root, currentDesktopAtom, XCB_ATOM_CARDINAL);
        activeProcess = activeWindowProcess();
        if (activeProcess) {
            const FrontmostApplicationContext application = applicationOf(*activeProcess);
            std::lock_guard lock(mutex);
            frontmost = application;
        }
        xSource = g_unix_fd_source_new(xcb_get_file_descriptor(x), G_IO_IN);
        // A descriptor source calls back with the descriptor and the condition first.
        const GUnixFDSourceFunc ready = [](gint, GIOCondition, gpointer self) -> gboolean {
            return static_cast<Listener*>(self)->readX();
        };
        g_source_set_callback(xSource, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(ready)), this, nullptr);
        g_source_attach(xSource, thread->context());
        readX();
    }

    // None while a part of the desktop (a panel, the desktop background) is the active window: it
    // is no application's work.
    std::optional<int32_t> activeWindowProcess() {
        const std::optional<X11Windows::ActiveWindow> active = X11Windows::activeWindow(peers.display);
        if (!active || active->isDesktopPart) return std::nullopt;
        return active->processIdentifier;
    }

    gboolean readX() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (property->window == root) rootPropertyChanged(property->atom);
            } else if (screenChangeEvent && type == *screenChangeEvent) {
                notify(WorkspaceNotification::screenParametersChanged);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(x)) {
            xSource = nullptr;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    void rootPropertyChanged(xcb_atom_t atom) {
        if (atom == currentDesktopAtom) {
            const std::optional<uint32_t> desktop = cardinal(x, root, currentDesktopAtom, XCB_ATOM_CARDINAL);
            if (desktop && desktop != currentDesktop) {
                currentDesktop = desktop;
                notify(WorkspaceNotification::activeSpaceChanged);
            }
        } else if (atom == activeWindowAtom) {
            // Another window of the same application is no activation.
            const std::optional<int32_t> process = activeWindowProcess();
            if (process == activeProcess) return;
            activeProcess = process;
            if (!process) {
                std::lock_guard lock(mutex);
                frontmost.reset();
                return;
            }
            const FrontmostApplicationContext application = applicationOf(*process);
            {
                std::lock_guard lock(mutex);
                frontmost = application;
            }
            notify(WorkspaceNotification::applicationActivated, application);
        }
    }

    void tearDown() {
        for (const auto& [connection, id] : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
        subscriptions.clear();
        if (xSource) {
            g_source_destroy(xSource);
            g_source_unref(xSource);
            xSource = nullptr;
        }
        if (x) xcb_disconnect(x);
        x = nullptr;
    }
};

LinuxWorkspaceNotifications::Peers LinuxWorkspaceNotifications::desktopPeers() {
    Peers peers;
    peers.systemBus = atspi::privateBus(G_BUS_TYPE_SYSTEM);
    try {
        peers.accessibilityBus = atspi::accessibilityBus();
    } catch (const std::exception&) {
        // No accessibility bus: no application ends.
    }
    if (const char* display = std::getenv("DISPLAY")) peers.display = display;
    return peers;
}

LinuxWorkspaceNotifications::LinuxWorkspaceNotifications(Peers peers) : listener_(std::make_shared<Listener>()) {
    listener_->peers = std::move(peers);
    listener_->thread = std::make_unique<AccessibilityReadThread>("Tarvik workspace");
    std::promise<void> ready;
    listener_->thread->perform([listener = listener_.get(), &ready] {
        listener->setUp();
        ready.set_value();
    });
    ready.get_future().wait();
}

LinuxWorkspaceNotifications::~LinuxWorkspaceNotifications() {
    std::promise<void> done;
    listener_->thread->perform([listener = listener_.get(), &done] {
        listener->tearDown();
        done.set_value();
    });
    done.get_future().wait();
    listener_->thread.reset();
}

WorkspaceObservation LinuxWorkspaceNotifications::observe(Observer observer) {
    return listener_->observers.add(std::move(observer));
}

std::optional<FrontmostApplicationContext> LinuxWorkspaceNotifications::frontmostApplication() {
    {
        std::lock_guard lock(listener_->mutex);
        if (listener_->frontmost) return listener_->frontmost;
    }
    try {
        return LinuxFrontmostApplicationProvider().frontmostApplication();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tarvik
