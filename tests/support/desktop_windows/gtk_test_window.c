// A GTK 3 window for the desktop tests and benchmarks: a known multi-line text, a link, a password
// field holding a known value, inside nested panels; or, with --elements and --characters, a large
// window of labels. Prints "ready" once the window is shown, then runs until it is killed. Each
// SIGUSR1 changes the status line to "Status: changed N", N counting the signals. Each SIGUSR2
// opens a second window, "Second window", whose text names the Sirius milestone, or closes it when
// it is open. With --type the
// window tells the window manager it is a part of the desktop (a panel or dock, the desktop
// background, a notification bubble) rather than an application's window. With --menus the window
// has a menu bar, "File" and "Edit", whose closed menus hold items (and a submenu) a person does
// not see.
//
// Usage: tarvik_gtk_test_window [--title TEXT] [--elements N --characters N] [--type dock|desktop|notification]
//                               [--menus]

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GtkWidget* status_label = NULL;

static gboolean change_status(gpointer data) {
    (void)data;
    static int changes = 0;
    char text[64];
    snprintf(text, sizeof text, "Status: changed %d", ++changes);
    if (status_label) gtk_label_set_text(GTK_LABEL(status_label), text);
    return G_SOURCE_CONTINUE;
}

static GtkWidget* second_window = NULL;

static gboolean toggle_second_window(gpointer data) {
    (void)data;
    if (second_window) {
        gtk_widget_destroy(second_window);
        second_window = NULL;
        return G_SOURCE_CONTINUE;
    }
    second_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(second_window), "Second window");
    gtk_container_add(GTK_CONTAINER(second_window), gtk_label_new("The second window names the Sirius milestone"));
    gtk_widget_show_all(second_window);
    return G_SOURCE_CONTINUE;
}

static gboolean announce(gpointer data) {
    (void)data;
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void on_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    g_idle_add(announce, NULL);
}

static GtkWidget* nested_panels(GtkWidget* inner, int depth) {
    GtkWidget* current = inner;
    for (int level = 0; level < depth; ++level) {
        GtkWidget* frame = gtk_frame_new(NULL);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_container_add(GTK_CONTAINER(box), current);
        gtk_container_add(GTK_CONTAINER(frame), box);
        current = frame;
    }
    return current;
}

static void add_items(GtkWidget* menu, const char* const* labels) {
    for (const char* const* label = labels; *label; ++label) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(*label));
    }
}

static GtkWidget* menu_titled(GtkWidget* bar, const char* title) {
    GtkWidget* item = gtk_menu_item_new_with_label(title);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
}

static GtkWidget* menu_bar(void) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* file = menu_titled(bar, "File");
    static const char* const file_items[] = {"New Andromeda note", "Open Andromeda note", NULL};
    add_items(file, file_items);
    GtkWidget* recent = menu_titled(file, "Recent Andromeda notes");
    static const char* const recent_items[] = {"Andromeda survey notes", "Andromeda budget notes", NULL};
    add_items(recent, recent_items);
    GtkWidget* check = gtk_check_menu_item_new_with_label("Keep Andromeda backups");
    gtk_menu_shell_append(GTK_MENU_SHELL(file), check);
    GtkWidget* edit = menu_titled(bar, "Edit");
    static const char* const edit_items[] = {"Paste as Cassiopeia text", "Find Cassiopeia", NULL};
    add_items(edit, edit_items);
    return bar;
}

static void fill_known(GtkWidget* box) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)),
                             "Quarterly planning notes\nThe second line names the Orion milestone", -1);
    gtk_box_pack_start(GTK_BOX(box), nested_panels(view, 3), TRUE, TRUE, 0);

    GtkWidget* link = gtk_label_new(NULL);
    gtk_label_set_markup(GTK_LABEL(link), "See the <a href=\"https://example.com/gtk-runbook\">Team runbook</a>");
    gtk_box_pack_start(GTK_BOX(box), nested_panels(link, 2), FALSE, FALSE, 0);

    GtkWidget* password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_text(GTK_ENTRY(password), "hunter2-gtk-secret");
    gtk_box_pack_start(GTK_BOX(box), nested_panels(password, 1), FALSE, FALSE, 0);

    status_label = gtk_label_new("Status: all systems normal");
    gtk_box_pack_start(GTK_BOX(box), status_label, FALSE, FALSE, 0);
}

// Rows of four labels: every row is a panel, so the window holds about `elements` elements and
// `characters` characters of text.
static void fill_large(GtkWidget* box, int elements, int characters) {
    const int rows = elements / 5 > 0 ? elements / 5 : 1;
    const int perLabel = characters / (rows * 4) > 1 ? characters / (rows * 4) : 1;
    char* text = g_malloc((size_t)perLabel + 1);
    for (int row = 0; row < rows; ++row) {
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        for (int column = 0; column < 4; ++column) {
            int written = snprintf(text, (size_t)perLabel + 1, "r%dc%d ", row, column);
            for (int index = written; index < perLabel; ++index) text[index] = (char)('a' + (row + index) % 26);
            text[perLabel] = '\0';
            gtk_container_add(GTK_CONTAINER(line), gtk_label_new(text));
        }
        gtk_container_add(GTK_CONTAINER(box), line);
    }
    g_free(text);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* title = "Tarvik GTK test window";
    int elements = 0;
    int characters = 0;
    GdkWindowTypeHint type = GDK_WINDOW_TYPE_HINT_NORMAL;
    int menus = 0;
    for (int index = 1; index < argc; ++index) menus = menus || strcmp(argv[index], "--menus") == 0;
    for (int index = 1; index + 1 < argc; ++index) {
        if (strcmp(argv[index], "--title") == 0) title = argv[++index];
        else if (strcmp(argv[index], "--type") == 0) {
            const char* kind = argv[++index];
            type = strcmp(kind, "dock") == 0           ? GDK_WINDOW_TYPE_HINT_DOCK
                   : strcmp(kind, "desktop") == 0      ? GDK_WINDOW_TYPE_HINT_DESKTOP
                   : strcmp(kind, "notification") == 0 ? GDK_WINDOW_TYPE_HINT_NOTIFICATION
                                                       : GDK_WINDOW_TYPE_HINT_NORMAL;
        }
        else if (strcmp(argv[index], "--elements") == 0) elements = atoi(argv[++index]);
        else if (strcmp(argv[index], "--characters") == 0) characters = atoi(argv[++index]);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_type_hint(GTK_WINDOW(window), type);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    if (elements > 0) {
        GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
        gtk_container_add(GTK_CONTAINER(scrolled), box);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        fill_large(box, elements, characters);
    } else {
        gtk_container_add(GTK_CONTAINER(window), box);
        if (menus) gtk_box_pack_start(GTK_BOX(box), menu_bar(), FALSE, FALSE, 0);
        fill_known(box);
    }
    g_unix_signal_add(SIGUSR1, change_status, NULL);
    g_unix_signal_add(SIGUSR2, toggle_second_window, NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
