#include "support/accessible_person.hpp"

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_vocabulary.hpp"

namespace tarvik::testing {

namespace {

constexpr int deepest = 60;
constexpr int childrenLimit = 500;

// The kind of a control a person presses, by its role (buttons, check boxes, menu items,
// switches); null for anything else.
const char* pressableKind(std::optional<uint32_t> role) {
    using atspi::Role;
    if (!role) return nullptr;
    switch (static_cast<Role>(*role)) {
        case Role::pushButton: return "button";
        case Role::checkBox: return "check box";
        case Role::toggleButton: return "toggle button";
        case Role::radioButton: return "radio button";
        case Role::menuItem: return "menu item";
        case Role::pageTab: return "tab";
        case Role::link: return "link";
        case Role::comboBox: return "combo box";
        default: return nullptr;
    }
}

// Runs a command of fixed words on the test desktop (its DISPLAY is this process's).
bool runWords(std::vector<std::string> words) {
    std::vector<gchar*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                  nullptr, &status, &error);
    g_clear_error(&error);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

std::vector<std::string> AccessiblePerson::names() {
    elements_.clear();
    unnamed_.clear();
    // A new client each time: one keeps what it read, and the windows change under it.
    client_.emplace();
    if (!bus_) bus_ = connect();
    try {
        for (const AccessibilityElement& window : client_->windows(application_)) visit(window, 0, "");
    } catch (const std::exception&) {
        // The tree is still being built; the caller asks again.
        elements_.clear();
        unnamed_.clear();
    }
    std::vector<std::string> found;
    for (const auto& entry : elements_) found.push_back(entry.first);
    return found;
}

bool AccessiblePerson::showing(const AccessibilityElement& element) {
    const std::optional<atspi::ObjectReference> object = atspi::ObjectReference::fromText(element.reference);
    if (!object || !bus_) return true;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), object->busName.c_str(), object->path.c_str(),
                                                  "org.a11y.atspi.Accessible", "GetState", nullptr, G_VARIANT_TYPE("(au)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return true;
    GVariantIter* words = nullptr;
    g_variant_get(reply, "(au)", &words);
    guint32 first = 0;
    const bool read = g_variant_iter_next(words, "u", &first);
    g_variant_iter_free(words);
    g_variant_unref(reply);
    // Bit 30 is "visible": toolkits list hidden controls too.
    constexpr guint32 visible = 1u << 30;
    return !read || (first & visible) != 0;
}

void AccessiblePerson::visit(const AccessibilityElement& element, int depth, const std::string& above) {
    if (depth > deepest || (!hiddenToo_ && !showing(element))) return;
    const AccessibilityElementText text = client_->text(element);
    const std::optional<uint32_t> role = client_->role(element);
    const char* kind = pressableKind(role);
    const std::string mark = kind ? "[b]" : "";
    for (const auto& value : {text.title, text.value}) {
        if (value && !value->empty()) elements_.emplace_back(mark + *value, element);
    }
    const bool named = text.title && !text.title->empty();
    if (!mark.empty() && !named) {
        std::string where;
        if (const std::optional<std::array<int, 4>> box = boxOf(element)) {
            where = " at " + std::to_string((*box)[0]) + "," + std::to_string((*box)[1]);
        }
        unnamed_.push_back(std::string("a ") + kind + " under \"" + above + "\"" + where);
    }
    const std::string next = named ? *text.title : above;
    for (const AccessibilityElement& child : client_->children(element, childrenLimit)) visit(child, depth + 1, next);
}

bool AccessiblePerson::shows(const std::string& prefix) {
    for (const std::string& name : names()) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool AccessiblePerson::mentions(const std::string& text) {
    for (const std::string& name : names()) {
        if (name.find(text) != std::string::npos) return true;
    }
    return false;
}

std::string AccessiblePerson::describe() {
    std::string text;
    for (const std::string& name : names()) text += "\n  " + name;
    return text;
}

std::shared_ptr<GDBusConnection> AccessiblePerson::connect() {
    const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
    if (!address) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return bus ? std::shared_ptr<GDBusConnection>(bus, g_object_unref) : nullptr;
}

bool AccessiblePerson::call(const AccessibilityElement& element, const char* interface, const char* method) {
    const std::optional<atspi::ObjectReference> object = atspi::ObjectReference::fromText(element.reference);
    if (!object || !bus_) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), object->busName.c_str(), object->path.c_str(), interface,
                                                  method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    bool done = reply != nullptr;
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
        gboolean taken = FALSE;
        g_variant_get(reply, "(b)", &taken);
        done = taken;
    }
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    return done;
}

bool AccessiblePerson::press(const std::string& prefix, bool last) {
    // With the pointer, as a person does: Qt Quick's buttons take no press through the bus.
    return click("[b]" + prefix, 1, last);
}

bool AccessiblePerson::focus(const std::string& prefix) {
    names();
    for (const auto& [name, element] : elements_) {
        const std::string bare = name.rfind("[b]", 0) == 0 ? name.substr(3) : name;
        if (bare.rfind(prefix, 0) == 0) return call(element, "org.a11y.atspi.Component", "GrabFocus");
    }
    return false;
}

const AccessibilityElement* AccessiblePerson::find(const std::string& prefix) {
    names();
    const bool marked = prefix.rfind("[b]", 0) == 0;
    for (const auto& [name, element] : elements_) {
        const std::string bare = !marked && name.rfind("[b]", 0) == 0 ? name.substr(3) : name;
        if (bare.rfind(prefix, 0) == 0) return &element;
    }
    return nullptr;
}

std::vector<std::string> AccessiblePerson::actions(const std::string& prefix) {
    std::vector<std::string> found;
    const AccessibilityElement* element = find(prefix);
    const std::optional<atspi::ObjectReference> object =
        element ? atspi::ObjectReference::fromText(element->reference) : std::nullopt;
    if (!object || !bus_) return found;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), object->busName.c_str(), object->path.c_str(),
                                                  "org.a11y.atspi.Action", "GetActions", nullptr,
                                                  G_VARIANT_TYPE("(a(sss))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return found;
    GVariantIter* entries = nullptr;
    g_variant_get(reply, "(a(sss))", &entries);
    const gchar* name = nullptr;
    const gchar* description = nullptr;
    const gchar* keys = nullptr;
    while (g_variant_iter_next(entries, "(&s&s&s)", &name, &description, &keys)) found.emplace_back(name);
    g_variant_iter_free(entries);
    g_variant_unref(reply);
    return found;
}

bool AccessiblePerson::pressByAction(const std::string& prefix) {
    const std::vector<std::string> offered = actions(prefix);
    const AccessibilityElement* element = find(prefix);
    const std::optional<atspi::ObjectReference> object =
        element ? atspi::ObjectReference::fromText(element->reference) : std::nullopt;
    if (!object || !bus_) return false;
    for (size_t index = 0; index < offered.size(); ++index) {
        std::string lower = offered[index];
        for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
        if (lower != "press" && lower != "toggle" && lower != "click") continue;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_.get(), object->busName.c_str(), object->path.c_str(),
                                                      "org.a11y.atspi.Action", "DoAction",
                                                      g_variant_new("(i)", static_cast<gint>(index)), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        if (!reply) return false;
        gboolean done = FALSE;
        g_variant_get(reply, "(b)", &done);
        g_variant_unref(reply);
        return done;
    }
    return false;
}

bool typeText(const std::string& text) { return runWords({"xdotool", "type", "--delay", "20", "--", text}); }

bool pressKeys(const std::string& keys) { return runWords({"xdotool", "key", "--clearmodifiers", keys}); }

}  // namespace tarvik::testing

namespace tarvik::testing {

std::optional<std::pair<int, int>> AccessiblePerson::centre(const std::string& prefix, bool last) {
    const std::optional<std::array<int, 4>> box = extents(prefix, last);
    if (!box) return std::nullopt;
    return std::pair((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
}

std::optional<std::array<int, 4>> AccessiblePerson::extents(const std::string& prefix, bool last) {
    names();
    const AccessibilityElement* found = nullptr;
    const bool marked = prefix.rfind("[b]", 0) == 0;
    for (const auto& [name, element] : elements_) {
        const std::string bare = !marked && name.rfind("[b]", 0) == 0 ? name.substr(3) : name;
        if (bare.rfind(prefix, 0) != 0) continue;
        found = &element;
        if (!last) break;
    }
    if (!found) return std::nullopt;
    return boxOf(*found);
}

std::optional<std::array<int, 4>> AccessiblePerson::boxOf(const AccessibilityElement& element) {
    const std::optional<atspi::ObjectReference> object = atspi::ObjectReference::fromText(element.reference);
    if (!object || !bus_) return std::nullopt;
    GError* error = nullptr;
    // Screen coordinates (0).
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), object->busName.c_str(), object->path.c_str(),
                                                  "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
                                                  G_VARIANT_TYPE("((iiii))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::optional<std::array<int, 4>> box;
    if (reply) {
        gint x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
        if (width > 0 && height > 0) box = std::array<int, 4>{x, y, width, height};
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    return box;
}

bool AccessiblePerson::click(const std::string& prefix, int button, bool last) {
    // Where it stays: a page that slides in moves its controls for a moment.
    std::optional<std::pair<int, int>> point = centre(prefix, last);
    for (int look = 0; point && look < 20; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::optional<std::pair<int, int>> again = centre(prefix, last);
        if (again == point) break;
        point = again;
    }
    return point && runWords({"xdotool", "mousemove", "--sync", std::to_string(point->first),
                              std::to_string(point->second), "click", std::to_string(button)});
}

}  // namespace tarvik::testing

namespace tarvik::testing {

bool AccessiblePerson::scrollDown(const std::string& prefix, int steps) {
    const std::optional<std::pair<int, int>> point = centre(prefix);
    return point && runWords({"xdotool", "mousemove", "--sync", std::to_string(point->first), std::to_string(point->second),
                              "click", "--repeat", std::to_string(steps), "--delay", "50", "5"});
}

bool AccessiblePerson::drag(const std::string& from, const std::string& onto, int edge) {
    const std::optional<std::pair<int, int>> start = centre(from);
    const std::optional<std::array<int, 4>> target = extents(onto);
    if (!start || !target) return false;
    const int x = (*target)[0] + (*target)[2] / 2;
    const int y = edge < 0 ? (*target)[1] + 3 : edge > 0 ? (*target)[1] + (*target)[3] - 3 : (*target)[1] + (*target)[3] / 2;
    if (!runWords({"xdotool", "mousemove", "--sync", std::to_string(start->first), std::to_string(start->second),
                   "mousedown", "1"})) {
        return false;
    }
    // In small steps, as a hand moves, so the drag starts and follows.
    const int steps = 12;
    for (int index = 1; index <= steps; ++index) {
        const int atX = start->first + (x - start->first) * index / steps;
        const int atY = start->second + (y - start->second) * index / steps;
        runWords({"xdotool", "mousemove", std::to_string(atX), std::to_string(atY)});
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return runWords({"xdotool", "mouseup", "1"});
}

}  // namespace tarvik::testing
