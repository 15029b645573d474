#include "appearance.hpp"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

#include <gio/gio.h>

namespace tarvik {
namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";
constexpr auto appearanceGroup = "org.freedesktop.appearance";
constexpr auto colorSchemeKey = "color-scheme";

// Older portals answer Read with the value wrapped in one more variant.
std::optional<uint32_t> schemeFrom(GVariant* value) {
    while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        const auto scheme = schemeFrom(inner);
        g_variant_unref(inner);
        return scheme;
    }
    if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value);
}

// GNOME's switch; a desktop without the schema animates.
bool desktopAnimationsEnabled() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return true;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return true;
    bool enabled = true;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        enabled = g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return enabled;
}

}  // namespace

Appearance::Appearance(QObject* parent) : QObject(parent) {
    reducedMotion_ = !desktopAnimationsEnabled();
    dark_ = darkFor(std::nullopt, paletteIsDark());
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
    askPortal();
}

Appearance::~Appearance() {
    if (pending_ != nullptr) {
        g_cancellable_cancel(pending_);
        g_object_unref(pending_);
    }
    if (bus_ != nullptr) {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

Appearance* Appearance::instance() {
    static Appearance* shared = new Appearance(QCoreApplication::instance());
    return shared;
}

Appearance* Appearance::create(QQmlEngine*, QJSEngine*) {
    Appearance* shared = instance();
    // The engine must not take the process's instance for its own.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    // Without a portal answer the palette decides, so a new palette may change it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) takeScheme(portalScheme_);
    return QObject::eventFilter(watched, event);
}

bool Appearance::dark() const { return fixedDark_.value_or(dark_); }

void Appearance::setDark(bool dark) {
    const bool before = this->dark();
    fixedDark_ = dark;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (dark && !ownPalette_) {
            ownPalette_ = QGuiApplication::palette();
            QGuiApplication::setPalette(darkPalette());
        } else if (!dark && ownPalette_) {
            QGuiApplication::setPalette(*ownPalette_);
            ownPalette_.reset();
        }
    }
    if (before != dark) Q_EMIT darkChanged();
}

QPalette Appearance::darkPalette() {
    // The shared style's dark surfaces and labels, so a control drawn by the toolkit (a menu, a
    // scroll bar, a dialog's buttons) sits on the windows as their own controls do.
    const QColor label = QColor::fromRgbF(1, 1, 1, 0.85);
    const QColor dimmed = QColor::fromRgbF(1, 1, 1, 0.35);
    QPalette palette(QColor(0x3a, 0x3a, 0x3c), QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::WindowText, label);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Text, label);
    palette.setColor(QPalette::ButtonText, label);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.25));
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(0.47, 0.36, 0.85));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor::fromRgbF(0.68, 0.60, 0.98));
    palette.setColor(QPalette::LinkVisited, QColor::fromRgbF(0.68, 0.60, 0.98));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2d));
    palette.setColor(QPalette::ToolTipText, label);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x4a, 0x4c));
    return palette;
}

void Appearance::setReducedMotion(bool reduced) {
    if (reducedMotion_ == reduced) return;
    reducedMotion_ = reduced;
    Q_EMIT reducedMotionChanged();
}

bool Appearance::darkFor(std::optional<uint32_t> scheme, bool paletteIsDark) {
    if (scheme == static_cast<uint32_t>(Scheme::dark)) return true;
    if (scheme == static_cast<uint32_t>(Scheme::light)) return false;
    return paletteIsDark;
}

bool Appearance::paletteIsDark() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void Appearance::askPortal() {
    // GDBus rather than QtDBus: its callbacks run on the GLib main context Qt's event loop
    // drives, and its bus is the one the platform layers already use.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    // GDBus ends the process with SIGTERM when its shared session connection closes; a session
    // bus that goes away should only stop the following, not end the application.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    bus_ = bus;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus, portalService, settingsInterface, "SettingChanged", portalPath, appearanceGroup, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self) {
            const gchar* group = nullptr;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
            if (g_strcmp0(key, colorSchemeKey) == 0) static_cast<Appearance*>(self)->takeScheme(schemeFrom(value));
            g_variant_unref(value);
        },
        this, nullptr);
    // Asked without waiting: a missing or slow portal leaves the palette's answer in place.
    pending_ = g_cancellable_new();
    g_dbus_connection_call(
        bus, portalService, portalPath, settingsInterface, "Read", g_variant_new("(ss)", appearanceGroup, colorSchemeKey),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, pending_,
        [](GObject* source, GAsyncResult* result, gpointer self) {
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply == nullptr) return;  // also when the appearance went first and cancelled
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (const auto scheme = schemeFrom(value)) static_cast<Appearance*>(self)->takeScheme(scheme);
            g_variant_unref(value);
            g_variant_unref(reply);
        },
        this);
}

void Appearance::takeScheme(std::optional<uint32_t> scheme) {
    portalScheme_ = scheme;
    const bool before = dark();
    dark_ = darkFor(scheme, paletteIsDark());
    if (dark() != before) Q_EMIT darkChanged();
}

}  // namespace tarvik
