#include "platform/linux/linux_platform_probes.hpp"

#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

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

std::shared_ptr<AtspiTreeClient> freshClient() {
    auto client = std::make_shared<AtspiTreeClient>();
    client->setSystemWideMessagingTimeout(probeTimeoutSeconds);
    return client;
}

std::shared_ptr<AtspiTreeClient> probeClient(const std::shared_ptr<LinuxProbeClients>& shared) {
    return shared ? shared->client() : freshClient();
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
// accessibility bus with an active window (with that window). None while a part of the desktop
// (a panel, the desktop background) is the active window: no application's work is in front.
struct FrontProcess {
    int32_t processIdentifier = 0;
    std::optional<AccessibilityElement> activeWindow;
};

std::optional<FrontProcess> frontProcess(AtspiTreeClient& client) {
    if (const std::optional<X11Windows::ActiveWindow> active = X11Windows::activeWindow()) {
        if (active->isDesktopPart) return std::nullopt;
        if (active->processIdentifier) return FrontProcess{*active->processIdentifier, std::nullopt};
    }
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

std::shared_ptr<AtspiTreeClient> LinuxProbeClients::client() {
    const auto now = std::chrono::steady_clock::now();
    const uint64_t reads = AtspiTreeClient::readsStarted();
    const std::thread::id thread = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        const auto found = byThread_.find(thread);
        if (found != byThread_.end() && found->second.client && found->second.readsStarted == reads &&
            now - found->second.madeAt < sharingLimit)
            return found->second.client;
    }
    // Made outside the lock: a first client connects to the bus. The one it replaces goes after the
    // lock is let go.
    std::shared_ptr<AtspiTreeClient> made = freshClient();
    std::shared_ptr<AtspiTreeClient> replaced;
    std::lock_guard lock(mutex_);
    Shared& shared = byThread_[thread];
    replaced = std::exchange(shared.client, made);
    shared.madeAt = now;
    shared.readsStarted = reads;
    return made;
}

void LinuxProbeClients::startAfresh() {
    std::shared_ptr<AtspiTreeClient> dropped;
    std::lock_guard lock(mutex_);
    if (const auto found = byThread_.find(std::this_thread::get_id()); found != byThread_.end())
        dropped = std::exchange(found->second.client, nullptr);
}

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
        const std::shared_ptr<AtspiTreeClient> client = probeClient(shared_);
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
    if (shared_) shared_->startAfresh();
    if (const std::optional<bool> unavailable = PlatformProbes::captureIsUnavailable(loginSession())) return unavailable;
    return screenSaverActive();
}

std::optional<std::string> loginSessionPath(GDBusConnection* system) {
    // The session this process runs in stays its session while it runs, so each logind is asked
    // for it once; the session logind picks otherwise may change.
    static atspi::BusNameCache<std::string> ownSessions;
    constexpr const char* logind = "org.freedesktop.login1";
    if (std::optional<std::string> known = ownSessions.find(system, logind)) return known;
    const auto pathOf = [](GVariant* reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string result = path;
        g_variant_unref(reply);
        return result;
    };
    if (GVariant* reply = callSync(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "GetSessionByPID",
                                   g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"))) {
        std::string path = pathOf(reply);
        ownSessions.remember(system, logind, path);
        return path;
    }
    GVariant* reply = callSync(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "GetSession", g_variant_new("(s)", "auto"), G_VARIANT_TYPE("(o)"));
    if (!reply) return std::nullopt;
    return pathOf(reply);
}

bool isOwnProcess(int32_t processIdentifier) { return processIdentifier == static_cast<int32_t>(::getpid()); }

namespace {

// A process's desktop entry or window class, found once per process: the probes name the front
// application at every poll, and the window class costs a look through every window on the X
// server. Known by process and start, so a reused process number is looked up again; the
// executable's name is not kept, as a window that maps later may still name the application.
class KnownIdentities {
public:
    static constexpr size_t limit = 256;

    std::optional<std::string> find(int32_t processIdentifier, const std::optional<Date>& startedAt) {
        std::lock_guard lock(mutex_);
        const auto found = known_.find(processIdentifier);
        if (found == known_.end() || found->second.first != startedAt) return std::nullopt;
        return found->second.second;
    }
    void remember(int32_t processIdentifier, const std::optional<Date>& startedAt, const std::string& identifier) {
        std::lock_guard lock(mutex_);
        // Processes that ended are never asked for again; past the limit all are forgotten.
        if (known_.size() >= limit) known_.clear();
        known_[processIdentifier] = {startedAt, identifier};
    }

private:
    std::mutex mutex_;
    std::map<int32_t, std::pair<std::optional<Date>, std::string>> known_;
};

KnownIdentities& knownIdentities() {
    static KnownIdentities known;
    return known;
}

}  // namespace

FrontmostApplicationContext linuxApplicationContext(int32_t processIdentifier, const std::string& accessibleName) {
    const std::optional<Date> startedAt = ProcessIdentity::startTime(processIdentifier);
    std::optional<std::string> identifier = startedAt ? knownIdentities().find(processIdentifier, startedAt) : std::nullopt;
    if (!identifier) {
        identifier = ProcessIdentity::desktopEntry(processIdentifier);
        if (!identifier) {
            if (const std::optional<X11Windows::WindowClass> hint = X11Windows::windowClass(processIdentifier))
                identifier = ProcessIdentity::desktopEntryFromWindowClass(hint->instance, hint->windowClass);
        }
        if (identifier && startedAt) knownIdentities().remember(processIdentifier, startedAt, *identifier);
    }
    if (!identifier) identifier = ProcessIdentity::executableName(processIdentifier);
    return PlatformProbes::applicationContext(PlatformProbes::RunningApplicationRecord{
        .processIdentifier = processIdentifier,
        .launchDate = startedAt,
        .localizedName = accessibleName.empty() ? std::nullopt : std::optional(accessibleName),
        .bundleIdentifier = identifier,
        .isTerminated = false,
    });
}

FrontmostApplicationContext LinuxFrontmostApplicationProvider::frontmostApplication() {
    std::shared_ptr<AtspiTreeClient> client;
    try {
        client = probeClient(shared_);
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
        const std::shared_ptr<AtspiTreeClient> client = probeClient(shared_);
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
