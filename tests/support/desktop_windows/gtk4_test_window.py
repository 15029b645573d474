#!/usr/bin/python3
# A GTK 4 window for the desktop tests, laid out as GTK 4 applications are: a header with a menu
# button that shows only an icon, and a stack of pages of which one shows. The page that shows
# holds a known heading and text; the window also holds what a person does not see: the stack's
# other pages (a start page shown at first and left before "ready", and an error page never shown),
# an unrevealed bar telling of a restored document, and a closed popover menu whose items are
# "Andromeda" and "Cassiopeia". The content page also holds a password field holding a known value.
# Prints "ready" once the window is shown with its content page, its text view holding the focus,
# then runs until it is killed. Each SIGUSR1 opens the popover menu, or closes it when it is open;
# each SIGUSR2 moves the focus into the password field.
#
# GTK 4 calls every one of its elements showing and visible, and names an element that has no label
# by its class ("GtkMenuButton", "GtkScrollbar").
#
# Usage: gtk4_test_window.py [--title TEXT]

import signal
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402


def label(text, heading=False):
    widget = Gtk.Label(label=text, xalign=0)
    if heading:
        widget.add_css_class("title-1")
    return widget


def page(*texts):
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    for text in texts:
        box.append(label(text))
    return box


def main():
    title = "Tarvik GTK 4 test window"
    arguments = sys.argv[1:]
    for index, argument in enumerate(arguments[:-1]):
        if argument == "--title":
            title = arguments[index + 1]

    application = Gtk.Application(application_id=None, flags=Gio.ApplicationFlags.NON_UNIQUE)

    def activate(_application):
        window = Gtk.ApplicationWindow(application=application, title=title)
        window.set_default_size(800, 600)

        menu = Gio.Menu()
        menu.append("Andromeda", "app.andromeda")
        menu.append("Cassiopeia", "app.cassiopeia")
        menu_button = Gtk.MenuButton(icon_name="open-menu-symbolic", menu_model=menu)
        header = Gtk.HeaderBar()
        header.pack_end(menu_button)
        window.set_titlebar(header)

        restored = Gtk.Revealer(reveal_child=False)
        restored.set_child(page("Document Restored", "Unsaved document has been restored."))

        content = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        content.append(label("Quarterly planning notes", heading=True))
        content.append(label("The second line names the Carina milestone"))
        content.append(label("Status: all systems normal"))
        secret = Gtk.PasswordEntry()
        secret.set_text("hunter2-gtk4-secret")
        content.append(secret)
        scrolled = Gtk.ScrolledWindow(vexpand=True)
        notes = Gtk.TextView(buffer=Gtk.TextBuffer(text="Notes kept in the text view"))
        scrolled.set_child(notes)
        content.append(scrolled)

        stack = Gtk.Stack()
        stack.add_named(page("Start or Open a Document", "Press Ctrl+O to browse for a document"), "start")
        stack.add_named(content, "content")
        stack.add_named(page("Could Not Open File", "You do not have permission to open the file."), "error")

        outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        outer.append(restored)
        outer.append(stack)
        window.set_child(outer)

        def show_content():
            # The start page showed first, as an editor's does before a document opens.
            stack.set_visible_child_name("content")
            notes.grab_focus()
            GLib.timeout_add(300, announce)
            return GLib.SOURCE_REMOVE

        def announce():
            print("ready", flush=True)
            return GLib.SOURCE_REMOVE

        def toggle_menu():
            if menu_button.get_popover().get_visible():
                menu_button.popdown()
            else:
                menu_button.popup()
            return GLib.SOURCE_CONTINUE

        def focus_password():
            secret.grab_focus()
            return GLib.SOURCE_CONTINUE

        window.connect("map", lambda *_: GLib.timeout_add(300, show_content))
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, toggle_menu)
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, focus_password)
        window.present()

    application.connect("activate", activate)
    application.run([])


if __name__ == "__main__":
    main()
