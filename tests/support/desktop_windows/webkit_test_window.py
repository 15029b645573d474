#!/usr/bin/python3
# A WebKitGTK window for the desktop tests: a web view whose page (shown by WebKit's separate web
# process) holds a known heading and paragraph, a status line, a text area to type into and a
# password field holding a known value. Prints "ready" once the page has loaded and the window is
# shown, then runs until it is killed. Each SIGUSR1 has the page's script change the status line
# to "Status: changed N", N counting the signals; each SIGUSR2 has it move the focus into the password
# field, as a sign-in page's script does. With --long-form the page is a form near the top
# of 2,500 paragraphs (5,000 elements), its text area holding the focus. With --fields the page is
# a form of several fields at the top of those paragraphs (a search field, a name field, a text
# area, a password field and an editable block) and one more field at their foot, the search field
# holding the focus; Tab goes from each field to the next.
#
# With --paragraphs N the page holds N more paragraphs after the text area, a long page such as
# mail readers and help viewers keep open all day.
#
# Usage: webkit_test_window.py [--title TEXT] [--paragraphs N] [--long-form | --fields]

import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

PAGE = """<!DOCTYPE html>
<html><head><title>Tarvik WebKit page</title></head>
<body>
<h1>Quarterly planning notes</h1>
<p>The second paragraph names the Orion milestone.</p>
<p id="status">Status: all systems normal</p>
<textarea id="notes" aria-label="Notes" rows="4" cols="40"></textarea>
<p><input id="secret" type="password" aria-label="Password" value="hunter2-webkit-secret"></p>
%s
</body></html>
"""

# The text area sits in a form, below the paragraphs' level of the page's tree.
LONG_FORM_PAGE = """<!DOCTYPE html>
<html><head><title>Tarvik WebKit form</title></head>
<body>
<h1>Nebula intake form</h1>
<form aria-label="Nebula intake"><fieldset><legend>Nebula intake</legend>
<label for="notes">Nebula notes</label>
<textarea id="notes" rows="4" cols="40"></textarea>
</fieldset></form>
%s
</body></html>
""" % "\n".join(
    '<p>Paragraph %d of the large page tells a short story <a href="/item/%d">item %d</a> and ends here.</p>'
    % (index, index, index)
    for index in range(2500)
)

LARGE_PARAGRAPHS = "\n".join(
    '<p>Paragraph %d of the large page tells a short story <a href="/item/%d">item %d</a> and ends here.</p>'
    % (index, index, index)
    for index in range(2500)
)

FIELDS_PAGE = """<!DOCTYPE html>
<html><head><title>Tarvik WebKit fields</title></head>
<body>
<h1>Nebula intake form</h1>
<form aria-label="Nebula intake"><fieldset><legend>Nebula intake</legend>
<label for="search">Search</label> <input id="search" type="search" tabindex="1">
<label for="name">Name</label> <input id="name" type="text" tabindex="2">
<label for="notes">Nebula notes</label> <textarea id="notes" rows="4" cols="40" tabindex="3"></textarea>
<label for="secret">Password</label> <input id="secret" type="password" tabindex="4">
<div id="story" contenteditable="true" aria-label="Story" tabindex="5"></div>
</fieldset></form>
%s
<form aria-label="Closing"><label for="closing">Closing words</label> <input id="closing" type="text" tabindex="6"></form>
</body></html>
""" % LARGE_PARAGRAPHS


def paragraphs(count):
    return "\n".join("<p>Paragraph %d of the long notes, kept as written.</p>" % number for number in range(1, count + 1))


def main():
    title = "Tarvik WebKit test window"
    count = 0
    arguments = sys.argv[1:]
    for index, argument in enumerate(arguments[:-1]):
        if argument == "--title":
            title = arguments[index + 1]
        elif argument == "--paragraphs":
            count = int(arguments[index + 1])

    window = Gtk.Window(title=title)
    window.set_default_size(800, 600)
    view = WebKit2.WebView()
    window.add(view)
    window.connect("destroy", Gtk.main_quit)

    shown = {"loaded": False, "mapped": False, "announced": False}

    def announce():
        if shown["loaded"] and shown["mapped"] and not shown["announced"]:
            shown["announced"] = True
            # Leaves the text area with the keyboard focus, as a person who clicked into it would.
            view.grab_focus()
            first = "search" if "--fields" in arguments else "notes"
            view.evaluate_javascript("document.getElementById('%s').focus();" % first, -1, None, None, None, None, None)
            print("ready", flush=True)

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            shown["loaded"] = True
            announce()

    def on_map(*_):
        shown["mapped"] = True
        announce()

    changes = {"count": 0}

    def change_status():
        changes["count"] += 1
        script = "document.getElementById('status').textContent = 'Status: changed %d';" % changes["count"]
        view.evaluate_javascript(script, -1, None, None, None, None, None)
        return GLib.SOURCE_CONTINUE

    def focus_password():
        view.evaluate_javascript("document.getElementById('secret').focus();", -1, None, None, None, None, None)
        return GLib.SOURCE_CONTINUE

    view.connect("load-changed", on_load)
    window.connect("map-event", on_map)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, change_status)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, focus_password)
    if "--fields" in arguments:
        page = FIELDS_PAGE
    elif "--long-form" in arguments:
        page = LONG_FORM_PAGE
    else:
        page = PAGE % paragraphs(count)
    view.load_html(page,
                   "https://example.com/webkit-notes")
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
