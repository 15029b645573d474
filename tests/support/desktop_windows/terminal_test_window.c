// A terminal window (VTE, as GNOME Terminal and many others draw theirs) for the desktop tests:
// runs /bin/sh, whose echo of what is typed is the terminal's text. Prints "ready" once the window
// is shown and the shell runs, then runs until it is killed.
//
// Usage: tarvik_terminal_test_window [--title TEXT]

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <vte/vte.h>

static gboolean mapped = FALSE;
static gboolean spawned = FALSE;

static void announce_when_both(void) {
    if (!mapped || !spawned) return;
    printf("ready\n");
    fflush(stdout);
}

static void on_spawned(VteTerminal* terminal, GPid pid, GError* error, gpointer data) {
    (void)terminal;
    (void)data;
    if (error || pid <= 0) {
        fprintf(stderr, "the shell did not start: %s\n", error ? error->message : "no process");
        gtk_main_quit();
        return;
    }
    spawned = TRUE;
    announce_when_both();
}

static void on_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)event;
    (void)data;
    mapped = TRUE;
    announce_when_both();
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* title = "Tarvik terminal test window";
    for (int index = 1; index + 1 < argc; ++index) {
        if (strcmp(argv[index], "--title") == 0) title = argv[++index];
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* terminal = vte_terminal_new();
    gtk_container_add(GTK_CONTAINER(window), terminal);
    char* shell[] = {"/bin/sh", NULL};
    char* environment[] = {"PS1=$ ", "TERM=xterm-256color", NULL};
    vte_terminal_spawn_async(VTE_TERMINAL(terminal), VTE_PTY_DEFAULT, NULL, shell, environment, G_SPAWN_DEFAULT, NULL,
                             NULL, NULL, -1, NULL, on_spawned, NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(terminal);
    gtk_main();
    return 0;
}
