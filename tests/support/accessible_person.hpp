#pragma once

// What a person at the test desktop has, for a walk through many windows: every name a control
// shows with the pressable ones marked, pressing and dragging with the pointer, moving the
// keyboard focus, typing and key combinations through xdotool. (AccessibleReader is the plainer
// reader the single-window tests use; `eventually` comes with it.)

#include <sys/types.h>

#include <gio/gio.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/accessibility_tree_accessing.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "support/accessible_reader.hpp"

namespace tarvik::testing {

class AccessiblePerson {
public:
    // With `hiddenToo`, elements the toolkit keeps in its tree while hidden are read as well: a
    // check that something is gone then finds it gone from the tree, not only from the screen.
    explicit AccessiblePerson(pid_t application, bool hiddenToo = false) : application_(application), hiddenToo_(hiddenToo) {}

    // Every name under the application's shown windows in tree order, a pressable control's name
    // marked with a leading "[b]" (buttons, check boxes, menu items, switches). Empty while the
    // tree is still being built.
    std::vector<std::string> names();
    // The pressable controls of the last read that have no name: a screen reader announces them
    // only by their kind. Each described by its kind, the nearest named element above it, and
    // where it is on the screen.
    const std::vector<std::string>& unnamedControls() const { return unnamed_; }
    // Whether a name starting with `prefix` shows (markers count as part of the name).
    bool shows(const std::string& prefix);
    // Whether some name holds `text` anywhere.
    bool mentions(const std::string& text);
    // Presses the first pressable control whose name starts with `prefix` (the last in tree
    // order with `last`) with the pointer; false when none shows.
    bool press(const std::string& prefix, bool last = false);
    // The names of the actions the first element whose name starts with `prefix` offers through
    // the bus, in its order; empty when none shows.
    std::vector<std::string> actions(const std::string& prefix);
    // Runs the first such element's press action (its "Press", "Toggle" or "Click" action) through
    // the bus, as a screen reader presses a control; false when it offers none or refused.
    bool pressByAction(const std::string& prefix);
    // Moves the keyboard focus to the first element whose name starts with `prefix` (a text
    // field's placeholder or label counts); false when none shows or it did not take the focus.
    bool focus(const std::string& prefix);
    // Clicks the middle of the first element whose name starts with `prefix` (a leading "[b]"
    // asks for a pressable one) with the pointer; false when none shows or it has no place on
    // the screen. Button 3 opens a context menu. With `last`, the last so named in tree order.
    bool click(const std::string& prefix, int button = 1, bool last = false);
    // The middle of that element on the screen.
    std::optional<std::pair<int, int>> centre(const std::string& prefix, bool last = false);
    // Where that element is on the screen: x, y, width, height.
    std::optional<std::array<int, 4>> extents(const std::string& prefix, bool last = false);
    // Turns the mouse wheel down `steps` times over the first element whose name starts with
    // `prefix`, as a person scrolls the pane it is in; false when none shows.
    bool scrollDown(const std::string& prefix, int steps);
    // Drags the first element named `from` with the pointer onto the one named `onto`: its top
    // edge for a negative `edge`, its bottom edge for a positive one, its middle for 0.
    bool drag(const std::string& from, const std::string& onto, int edge);
    // The names joined for a failure message.
    std::string describe();

private:
    void visit(const AccessibilityElement& element, int depth, const std::string& above);
    bool call(const AccessibilityElement& element, const char* interface, const char* method);
    bool showing(const AccessibilityElement& element);
    const AccessibilityElement* find(const std::string& prefix);
    std::optional<std::array<int, 4>> boxOf(const AccessibilityElement& element);
    static std::shared_ptr<GDBusConnection> connect();

    pid_t application_;
    bool hiddenToo_ = false;
    std::optional<AtspiTreeClient> client_;
    // The accessibility bus, for what the client does not ask (states, places, focus).
    std::shared_ptr<GDBusConnection> bus_;
    std::vector<std::pair<std::string, AccessibilityElement>> elements_;
    std::vector<std::string> unnamed_;
};

// Types text into whatever has the keyboard focus on the test desktop, as keystrokes.
bool typeText(const std::string& text);
// Presses a key combination on the test desktop ("ctrl+n", "Return").
bool pressKeys(const std::string& keys);

}  // namespace tarvik::testing
