/* Owns the clipboard of the test's display with one text until a program has read it:
 *   set-clipboard TEXT READY
 * READY is created once the clipboard holds TEXT. */
#include <gtk/gtk.h>

static char* text;

static gboolean quit(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void give(GtkClipboard* clipboard, GtkSelectionData* selection, guint info, gpointer data) {
  (void)clipboard, (void)info, (void)data;
  gtk_selection_data_set_text(selection, text, -1);
  g_timeout_add(200, quit, NULL);
}

static void lost(GtkClipboard* clipboard, gpointer data) {
  (void)clipboard, (void)data;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gtk_init(&argc, &argv);
  text = argv[1];
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets,
                                   (guint)count, give, lost, NULL))
    return 1;
  g_file_set_contents(argv[2], "", 0, NULL);
  g_timeout_add_seconds(60, quit, NULL);
  gtk_main();
  return 0;
}
