#pragma once

// Reads a running application's windows through the accessibility bus as a screen reader does,
// and presses their elements by name with their own action, as a person's assistive tool would.
// For application tests on a TestDesktop (its bus address is in the environment). Header only:
// the programs that use it link the platform library that speaks the bus.

#include <gio/gio.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/atspi_bus.hpp"
#include "platform/linux/atspi_tree_client.hpp"

namespace tarvik::testing {

// Asks until `condition` holds, a quarter second apart; false when `seconds` ran out first.
inline bool eventually(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return true;
}

class AccessibleReader {
public:
    // With `shownOnly`, elements not showing (another tab's, a hidden entry's, kept in the tree
    // by the toolkit) are passed over with all they hold, as a person does not meet them.
    explicit AccessibleReader(pid_t application, bool shownOnly = false)
        : application_(application), shownOnly_(shownOnly) {}

    // Every name and value under the application's windows, in tree order.
    std::vector<std::string> names() {
        std::vector<std::string> found;
        elements_.clear();
        // A client keeps the answers of its one read; each look is a new read.
        AtspiTreeClient client;
        try {
            for (const AccessibilityElement& window : client.windows(application_)) visit(client, window, found, 0);
        } catch (const std::exception&) {
            // The tree is being rebuilt; the caller asks again.
        }
        return found;
    }
    // Whether some name starts with `prefix`.
    bool shows(const std::string& prefix) {
        const std::vector<std::string> all = names();
        return std::any_of(all.begin(), all.end(), [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
    }
    // Runs the first action of the first element whose name starts with `prefix` (is `prefix`
    // when `whole`); false when there is none or it refused.
    bool press(const std::string& prefix, bool whole = false) {
        GVariant* reply = call(prefix, whole, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }
    // Clicks the middle of that element (the `nth` so named, from 0) with the pointer, as a
    // person does (xdotool, on the desktop of DISPLAY); false when it is not there or has no
    // place on the screen.
    bool click(const std::string& prefix, bool whole = false, size_t nth = 0) {
        return pointAt(prefix, whole, nth, "click 1");
    }
    // Turns the mouse wheel down `steps` times over that element, as a person scrolls a pane.
    bool scrollDown(const std::string& prefix, int steps, bool whole = false) {
        return pointAt(prefix, whole, 0, "click --repeat " + std::to_string(steps) + " --delay 50 5");
    }
    // The left edge of that element on the screen, for an order a person reads; absent when it
    // is not there.
    std::optional<int32_t> left(const std::string& prefix, bool whole = false) {
        GVariant* reply = call(prefix, whole, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0));
        if (!reply) return std::nullopt;
        int32_t x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
        g_variant_unref(reply);
        return x;
    }
    // Presses as soon as the element shows, within `seconds`.
    bool pressWhenShown(const std::string& prefix, double seconds, bool whole = false) {
        return eventually([&] { return press(prefix, whole); }, seconds);
    }
    // Clicks as soon as the element shows, within `seconds`.
    bool clickWhenShown(const std::string& prefix, double seconds, bool whole = false) {
        return eventually([&] { return click(prefix, whole); }, seconds);
    }

private:
    // Moves the pointer to the middle of the element, then runs the xdotool command `then`.
    bool pointAt(const std::string& prefix, bool whole, size_t nth, const std::string& then) {
        // Screen coordinates.
        GVariant* reply = call(prefix, whole, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0), nth);
        if (!reply) return false;
        int32_t x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
        g_variant_unref(reply);
        if (width <= 0 || height <= 0) return false;
        const std::string command = "xdotool mousemove --sync " + std::to_string(x + width / 2) + " " +
                                    std::to_string(y + height / 2) + " " + then;
        return std::system(command.c_str()) == 0;
    }

    // Calls a method of the `nth` element named so; its reply (to unref), or null.
    GVariant* call(const std::string& prefix, bool whole, const char* interface, const char* method, GVariant* arguments,
                   size_t nth = 0) {
        names();
        std::optional<AccessibilityElement> found;
        size_t seen = 0;
        for (const auto& [name, element] : elements_) {
            if (!(whole ? name == prefix : name.rfind(prefix, 0) == 0) || seen++ != nth) continue;
            found = element;
            break;
        }
        const std::optional<atspi::ObjectReference> object =
            found ? atspi::ObjectReference::fromText(found->reference) : std::nullopt;
        if (!object) {
            g_variant_unref(g_variant_ref_sink(arguments));
            return nullptr;
        }
        GDBusConnection* bus = connect();
        if (!bus) {
            g_variant_unref(g_variant_ref_sink(arguments));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, object->busName.c_str(), object->path.c_str(), interface, method,
                                                      arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(bus);
        return reply;
    }

    static GDBusConnection* connect() {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            g_getenv("AT_SPI_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        return bus;
    }

    // Whether the element is in the bus's "showing" state: shown, and so is all it is inside.
    static bool isShowing(const AccessibilityElement& element) {
        const std::optional<atspi::ObjectReference> object = atspi::ObjectReference::fromText(element.reference);
        GDBusConnection* bus = object ? connect() : nullptr;
        if (!bus) return false;
        GVariant* reply = g_dbus_connection_call_sync(bus, object->busName.c_str(), object->path.c_str(),
                                                      "org.a11y.atspi.Accessible", "GetState", nullptr,
                                                      G_VARIANT_TYPE("(au)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        g_object_unref(bus);
        if (!reply) return false;
        GVariantIter* words = nullptr;
        g_variant_get(reply, "(au)", &words);
        uint32_t first = 0;
        g_variant_iter_next(words, "u", &first);
        g_variant_iter_free(words);
        g_variant_unref(reply);
        constexpr uint32_t showing = 1u << 25;
        return (first & showing) != 0;
    }

    void visit(AtspiTreeClient& client, const AccessibilityElement& element, std::vector<std::string>& found, int depth) {
        if (depth > 40) return;
        if (shownOnly_ && !isShowing(element)) return;
        const AccessibilityElementText text = client.text(element);
        for (const auto& value : {text.title, text.value}) {
            if (value && !value->empty()) {
                found.push_back(*value);
                elements_.emplace_back(*value, element);
            }
        }
        for (const AccessibilityElement& child : client.children(element, 400)) visit(client, child, found, depth + 1);
    }

    pid_t application_;
    bool shownOnly_ = false;
    std::vector<std::pair<std::string, AccessibilityElement>> elements_;
};

}  // namespace tarvik::testing
