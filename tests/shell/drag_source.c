/* Drags one address from a window of its own onto a point of the screen, as a user dragging a
 * link from another program would; the pointer is moved by XTest, so the drop travels the
 * display's own drag-and-drop protocol:
 *   drag-source ADDRESS X Y
 * Exits 0 once the drop was taken, 1 when the target refused it or took too long. */
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

static const char* address;
static int target_x, target_y;
static int from_x, from_y;
static int step;
static int status = 1;
static GtkWidget* source;

enum { kSteps = 40, kHoverSteps = 40 };

static Display* x_display(void) {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

static void move_to(int x, int y) {
  XTestFakeMotionEvent(x_display(), -1, x, y, CurrentTime);
  XFlush(x_display());
}

/* Towards the target in small steps, then small moves over it while the target answers
 * whether it takes the drop (its page decides, in another process), then the release. */
static gboolean travel(gpointer data) {
  (void)data;
  ++step;
  if (step <= kSteps) {
    move_to(from_x + (target_x - from_x) * step / kSteps,
            from_y + (target_y - from_y) * step / kSteps);
    return G_SOURCE_CONTINUE;
  }
  if (step <= kSteps + kHoverSteps) {
    move_to(target_x + (step % 2), target_y);
    return G_SOURCE_CONTINUE;
  }
  XTestFakeButtonEvent(x_display(), 1, False, CurrentTime);
  XFlush(x_display());
  return G_SOURCE_REMOVE;
}

static gboolean pressed(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  (void)data;
  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  gtk_target_list_add_uri_targets(targets, 1);
  gtk_target_list_add_text_targets(targets, 2);
  gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, 1, (GdkEvent*)event,
                                  (int)event->x, (int)event->y);
  gtk_target_list_unref(targets);
  g_timeout_add(25, travel, NULL);
  return TRUE;
}

static void give(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection,
                 guint info, guint time, gpointer data) {
  (void)widget, (void)context, (void)time, (void)data;
  if (info == 1) {
    gchar* uris[] = {(gchar*)address, NULL};
    gtk_selection_data_set_uris(selection, uris);
  } else {
    gtk_selection_data_set_text(selection, address, -1);
  }
}

static gboolean failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result,
                       gpointer data) {
  (void)widget, (void)context, (void)data;
  g_printerr("drag-source: the drop failed (GtkDragResult %d)\n", (int)result);
  return FALSE;
}

static void ended(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget, (void)data;
  status = gdk_drag_drop_succeeded(context) ? 0 : 1;
  gtk_main_quit();
}

/* Presses on the middle of the source once it is on the screen. */
static gboolean start(gpointer data) {
  (void)data;
  GdkWindow* window = gtk_widget_get_window(source);
  gdk_window_get_origin(window, &from_x, &from_y);
  from_x += gtk_widget_get_allocated_width(source) / 2;
  from_y += gtk_widget_get_allocated_height(source) / 2;
  move_to(from_x, from_y);
  XTestFakeButtonEvent(x_display(), 1, True, CurrentTime);
  XFlush(x_display());
  return G_SOURCE_REMOVE;
}

static gboolean give_up(gpointer data) {
  (void)data;
  g_printerr("drag-source: no end of the drag within 30 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gtk_init(&argc, &argv);
  address = argv[1];
  target_x = atoi(argv[2]);
  target_y = atoi(argv[3]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), source);
  gtk_widget_add_events(source, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(source, "button-press-event", G_CALLBACK(pressed), NULL);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(give), NULL);
  g_signal_connect(source, "drag-failed", G_CALLBACK(failed), NULL);
  g_signal_connect(source, "drag-end", G_CALLBACK(ended), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(500, start, NULL);
  g_timeout_add_seconds(30, give_up, NULL);
  gtk_main();
  return status;
}
