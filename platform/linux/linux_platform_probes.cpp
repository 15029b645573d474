#include "platform/linux/linux_platform_probes.hpp"

#include <unistd.h>

#include "capture/accessibility_error.hpp"
#include "capture/platform_probes.hpp"
#include "capture/screen_observer_error.hpp"
#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "platform/linux/atspi_vocabulary.hpp"
#include "platform/linux/process_identity.hpp"
#include "platform/linux/x11_windows.hpp"

namespace tarvik {

namespace {

// A probe that waits longer than this for another application gives up.
constexpr float probeTimeoutSeconds = 1.0F;
constexpr int probeTimeoutMilliseconds = 1000;

GVariant* callSync(GDBusConnection* connection, const char* name, const char* path, const char* interface,
                   const char* method, GVariant* parameters, const GVariantType* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, name, path, interface, method, parameters, replyType,
                                                  G_DBUS_CALL_FLAGS_NONE, probeTimeoutMilliseconds, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

std::optional<bool> accessibilityEnabled() {
    const std::shared_ptr<GDBusConnection> session = atspi::sessionBus();
    if (!session) return std::nullopt;
    GVariant* reply = callSync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) result = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

bool switchAccessibilityOn() {
    const std::shared_ptr<GDBusConnection> session = atspi::sessionBus();
    if (!session) return false;
    GVariant* reply = callSync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                               g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

std::shared_ptr<AtspiTreeClient> probeClient() {
    auto client = std::make_shared<AtspiTreeClient>();
    client->setSystemWideMessagingTimeout(probeTimeoutSeconds);
    return client;
}

std::optional<PlatformProbes::SessionProperties> loginSession() {
    const std::shared_ptr<GDBusConnection> system = atspi::systemBus();
    if (!system) return std::nullopt;
    const std::optional<std::string> path = loginSessionPath(system.get());
    if (!path) return std::nullopt;
    GVariant* reply = callSync(system.get(), "org.freedesktop.login1", path->c_str(), "org.freedesktop.DBus.Properties",
                               "GetAll", g_variant_new("(s)", "org.freedesktop.login1.Session"), G_VARIANT_TYPE("(a{sv})"));
    if (!reply) return std::nullopt;
    PlatformProbes::SessionProperties properties;
    GVariant* dictionary = g_variant_get_child_value(reply, 0);
    for (const char* key : {"LockedHint", "Active"}) {
        GVariant* value = g_variant_lookup_value(dictionary, key, nullptr);
        if (!value) continue;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) properties[key] = g_variant_get_boolean(value) != FALSE;
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) properties[key] = std::string(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
    }
    g_variant_unref(dictionary);
    g_variant_unref(reply);
    return properties;
}

std::optional<bool> screenSaverActive() {
    const std::shared_ptr<GDBusConnection> session = atspi::sessionBus();
    if (!session) return std::nullopt;
    GVariant* reply = callSync(session.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "GetActive", nullptr, G_VARIANT_TYPE("(b)"));
    if (!reply) return std::nullopt;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    return active != FALSE;
}

// The front process, as the window manager names it, else the first application on the
// accessibility bus with an active window (with that window).
struct FrontProcess {
    int32_t processIdentifier = 0;
    std::optional<AccessibilityElement> activeWindow;
};

std::optional<FrontProcess> frontProcess(AtspiTreeClient& client) {
    if (const std::optional<int32_t> process = X11Windows::activeWindowProcess()) return FrontProcess{*process, std::nullopt};
    for (const auto& [process, busName] : client.applications()) {
        if (isOwnProcess(process)) continue;
        try {
            if (std::optional<AccessibilityElement> window = client.activeWindow(busName, process))
                return FrontProcess{process, std::move(window)};
        } catch (const AccessibilityError& error) {
            if (error.is(AccessibilityErrorCode::apiDisabled)) throw;
        }
    }
    return std::nullopt;
}

}  // namespace

bool LinuxAccessibilityPermission::hasAccessibilityAccess() {
    try {
        atspi::accessibilityBus();
    } catch (const AccessibilityError&) {
        return false;
    }
    return accessibilityEnabled().value_or(false);
}

bool LinuxAccessibilityPermission::requestAccessibilityAccess() {
    return PlatformProbes::requestAccessibilityAccess([this](bool prompt) {
        if (prompt) switchAccessibilityOn();
        return hasAccessibilityAccess();
    });
}

bool LinuxSecureInputDetector::isSecureInputActive() {
    try {
        // Only the front window matters here, not the application's name and identity.
        const std::shared_ptr<AtspiTreeClient> client = probeClient();
        const std::optional<FrontProcess> front = frontProcess(*client);
        if (!front || isOwnProcess(front->processIdentifier)) return false;
        const std::optional<AccessibilityElement> window =
            front->activeWindow ? front->activeWindow : client->focusedWindow(front->processIdentifier);
        if (!window) return false;
        const std::optional<AccessibilityElement> focused = client->focusedElement(*window);
        if (!focused) return false;
        return client->role(*focused) == static_cast<uint32_t>(atspi::Role::passwordText);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<bool> LinuxScreenLockState::currentLockState() {
    if (const std::optional<bool> unavailable = PlatformProbes::captureIsUnavailable(loginSession())) return unavailable;
    return screenSaverActive();
}

std::optional<std::string> loginSessionPath(GDBusConnection* system) {
    GVariant* reply = callSync(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "GetSessionByPID",
                               g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"));
    if (!reply) {
        reply = callSync(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "GetSession", g_variant_new("(s)", "auto"), G_VARIANT_TYPE("(o)"));
    }
    if (!reply) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
}

bool isOwnProcess(int32_t processIdentifier) { return processIdentifier == static_cast<int32_t>(::getpid()); }

FrontmostApplicationContext linuxApplicationContext(int32_t processIdentifier, const std::string& accessibleName) {
    std::optional<std::string> identifier = ProcessIdentity::desktopEntry(processIdentifier);
    if (!identifier) {
        if (const std::optional<X11Windows::WindowClass> hint = X11Windows::windowClass(processIdentifier))
            identifier = ProcessIdentity::desktopEntryFromWindowClass(hint->instance, hint->windowClass);
    }
    if (!identifier) identifier = ProcessIdentity::executableName(processIdentifier);
    return PlatformProbes::applicationContext(PlatformProbes::RunningApplicationRecord{
        .processIdentifier = processIdentifier,
        .launchDate = ProcessIdentity::startTime(processIdentifier),
        .localizedName = accessibleName.empty() ? std::nullopt : std::optional(accessibleName),
        .bundleIdentifier = identifier,
        .isTerminated = false,
    });
}

FrontmostApplicationContext LinuxFrontmostApplicationProvider::frontmostApplication() {
    std::shared_ptr<AtspiTreeClient> client;
    try {
        client = probeClient();
        if (const std::optional<FrontProcess> front = frontProcess(*client)) {
            // Known by its desktop entry; its accessible name is not needed to leave it unread.
            if (isOwnProcess(front->processIdentifier)) return linuxApplicationContext(front->processIdentifier, "");
            return linuxApplicationContext(front->processIdentifier, client->applicationName(front->processIdentifier));
        }
    } catch (const AccessibilityError&) {
    }
    throw ScreenObserverError::frontmostApplicationUnavailable();
}

std::vector<FrontmostApplicationContext> LinuxRunningApplicationsProvider::runningApplications() {
    std::vector<PlatformProbes::RunningApplicationRecord> records;
    try {
        const std::shared_ptr<AtspiTreeClient> client = probeClient();
        for (const auto& [process, busName] : client->applications()) {
            const FrontmostApplicationContext context =
                linuxApplicationContext(process, isOwnProcess(process) ? "" : client->applicationName(process));
            records.push_back(PlatformProbes::RunningApplicationRecord{
                .processIdentifier = process,
                .launchDate = context.processStartedAt,
                .localizedName = context.appName,
                .bundleIdentifier = context.bundleIdentifier,
                .isTerminated = access(("/proc/" + std::to_string(process)).c_str(), F_OK) != 0,
            });
        }
    } catch (const AccessibilityError&) {
    }
    return PlatformProbes::runningApplications(records);
}

}  // namespace tarvik
