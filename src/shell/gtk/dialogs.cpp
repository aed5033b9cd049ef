// The native facilities the pages ask for (file choosers, opening addresses, moving the
// splash, the clipboard) and the shell's own questions: the close question and the box
// that says the pages could not be recovered.

#include <cstring>

#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell_core/close_question.hpp"
#include "shell_core/texts.hpp"
#include "util/events.hpp"

namespace vidlark::shell::gtk {
namespace {

using shell_core::CloseAnswer;

// Answers the chosen path, or null when the user cancels. A file chooser starts on the
// file named before when it still exists, else in the folder named.
void show_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& start,
                  commands::Reply reply) {
  // The toolkit's own labels would follow the system's language, not the one chosen.
  const std::string accept = shell_core::texts::text("chooser.accept");
  const std::string cancel = shell_core::texts::text("chooser.cancel");
  const std::string title = shell_core::texts::text(action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                        ? "chooser.folderTitle"
                                                        : "chooser.fileTitle");
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, action, accept.c_str(), cancel.c_str());
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN &&
      g_file_test(start.c_str(), G_FILE_TEST_IS_REGULAR)) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start.c_str());
  } else if (!start.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  }
  auto* pending = new commands::Reply(std::move(reply));
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<commands::Reply> owned(static_cast<commands::Reply*>(data));
                     Json chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       const std::string path =
                           take_string(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                       if (!path.empty()) chosen = path;
                     }
                     (*owned)(chosen);
                     g_object_unref(dialog);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void start_window_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// The close question's answers as dialog responses; the cancel response is also what Esc
// and the question's own close give.
gint response_for(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::StopDownloads:
      return 1;
    case CloseAnswer::KeepDownloads:
      return 2;
    case CloseAnswer::MinimiseToTray:
      return 3;
    default:
      return GTK_RESPONSE_CANCEL;
  }
}

CloseAnswer answer_for(gint response) {
  if (response == response_for(CloseAnswer::StopDownloads)) return CloseAnswer::StopDownloads;
  if (response == response_for(CloseAnswer::KeepDownloads)) return CloseAnswer::KeepDownloads;
  if (response == response_for(CloseAnswer::MinimiseToTray)) return CloseAnswer::MinimiseToTray;
  return CloseAnswer::Cancel;
}

}  // namespace

void Shell::pick_folder(const std::string& window, const bridge::PickFolder& request,
                        commands::Reply reply) {
  AppWindow* source = find(window);
  show_chooser(source ? source->window : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
               request.default_path, std::move(reply));
}

void Shell::pick_file(const std::string& window, const bridge::PickFile& request,
                      commands::Reply reply) {
  AppWindow* source = find(window);
  show_chooser(source ? source->window : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
               request.default_path, std::move(reply));
}

commands::Answer Shell::open_url(const bridge::OpenUrl& request) {
  if (auto opened = platform::open_url(request.url); !opened)
    return commands::error_text(opened.error());
  return Json(nullptr);
}

// Moving the frameless splash by its page is allowed; the page marks itself as the handle
// and asks on a primary-button press.
commands::Answer Shell::start_drag(const std::string& window) {
  if (AppWindow* source = find(window)) start_window_drag(source->window);
  return Json(nullptr);
}

void Shell::read_clipboard(commands::Reply reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<commands::Reply> owned(static_cast<commands::Reply*>(data));
        const bool usable = text && std::strlen(text) <= bridge::kMaxClipboardBytes;
        (*owned)(usable ? Json(text) : Json(nullptr));
      },
      new commands::Reply(std::move(reply)));
}

void Shell::ask_close_question(AppWindow& main_window, const shell_core::CloseStep& step,
                               bool offer_tray) {
  if (const auto remembered =
          shell_core::remembered_close_answer(shell_core::stored_close_action(), offer_tray)) {
    answer_close_question(*remembered, /*remember=*/false);
    return;
  }
  const shell_core::CloseQuestion question = shell_core::close_question_for(step, offer_tray);
  close_question_ = gtk_message_dialog_new(
      main_window.window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(close_question_), "%s",
                                           question.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(close_question_), question.title.c_str());
  for (const auto& button : question.buttons)
    gtk_dialog_add_button(GTK_DIALOG(close_question_), button.text.c_str(),
                          response_for(button.answer));
  // The default loses nothing, so it is what Enter does, and the button says so by its look
  // and by holding the focus.
  const gint default_response = response_for(question.default_answer);
  gtk_dialog_set_default_response(GTK_DIALOG(close_question_), default_response);
  GtkWidget* preferred =
      gtk_dialog_get_widget_for_response(GTK_DIALOG(close_question_), default_response);
  gtk_style_context_add_class(gtk_widget_get_style_context(preferred),
                              GTK_STYLE_CLASS_SUGGESTED_ACTION);
  gtk_widget_grab_focus(preferred);
  GtkWidget* check_box = gtk_check_button_new_with_label(question.remember.c_str());
  gtk_box_pack_end(
      GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(close_question_))), check_box,
      FALSE, FALSE, 0);
  gtk_widget_show(check_box);
  g_object_set_data(G_OBJECT(close_question_), "remember", check_box);
  g_signal_connect(close_question_, "response",
                   G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     const bool remember = gtk_toggle_button_get_active(
                         GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(dialog), "remember")));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     shell->close_question_ = nullptr;
                     shell->answer_close_question(answer_for(response), remember);
                   }),
                   this);
  gtk_widget_show(close_question_);
}

void Shell::answer_close_question(CloseAnswer answer, bool remember) {
  if (remember && shell_core::close_action_for(answer)) {
    if (auto kept = shell_core::remember_close_answer(answer); !kept) {
      log_line(
          shell_core::texts::text("close.notRemembered", {{"reason", kept.error().message()}}));
    } else {
      // A page holding the settings must not save the old answer back.
      events_.emit(kSettingsChangedEvent, Json::object());
    }
  }
  if (shell_core::hides_to_tray(answer)) hide_to_tray();
  if (auto choice = shell_core::close_choice(answer)) close_after_downloads(*choice);
}

// The windows are hidden already; the application ends once the box is answered, keeping
// the downloads for the next start.
void Shell::say_given_up(shell_core::PageFailure failure) {
  const std::string text = shell_core::give_up_text(failure, kEngineName);
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), kProductName);
  gtk_window_set_application(GTK_WINDOW(box), application_);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer self) {
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     static_cast<Shell*>(self)->close_after_downloads(
                         commands::DownloadsOnExit::Keep, /*status=*/1);
                   }),
                   this);
  gtk_widget_show(box);
}

}  // namespace vidlark::shell::gtk
