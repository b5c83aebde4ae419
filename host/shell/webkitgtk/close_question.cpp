/*
 * Runs a script in the page and a timer side by side, and turns whichever comes first into one
 * call of the caller's callback. Both share a heap-allocated Pending, which frees itself once
 * neither needs it. An answer holding a JSON object stops the timer and opens a dialog, whose
 * response then decides; other answers, script errors and the timeout all settle on closing.
 */
#include "close_question.h"

#include <string>

#include <nlohmann/json.hpp>

namespace safhar {
namespace {

constexpr guint kAnswerTimeoutMs = 1500;
// Wrapped so that a missing function or a falsy result gives an empty string, since on_answer
// reads only string values.
constexpr const char* kAskPage =
    "(typeof window.__safharCloseQuestion === 'function' ? String(window.__safharCloseQuestion() || '') : '')";

// Shared by the script's answer and the timeout; whichever comes first settles.
struct Pending {
  GtkWindow* parent;
  std::function<void(bool)> done;
  guint timeout = 0;
  bool settled = false;
  // One hold for the timer and one for the script. On a timeout the count goes from 2 to 1, and
  // the late answer takes it to 0, so on_answer never meets a freed object.
  int holders = 2;

  void settle(bool close) {
    if (settled) return;
    // Set before the callback runs, so a nested call cannot report twice.
    settled = true;
    done(close);
  }
  void release() {
    if (--holders == 0) delete this;
  }
};

// A missing, non-string or empty entry gives the fallback.
std::string text_of(const nlohmann::json& question, const char* key, const char* fallback) {
  auto it = question.find(key);
  return it != question.end() && it->is_string() && !it->get<std::string>().empty() ? it->get<std::string>() : fallback;
}

void show_dialog(Pending* pending, const nlohmann::json& question) {
  // The page's texts are shown as plain text, never as markup.
  GtkWidget* dialog = gtk_message_dialog_new(pending->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             text_of(question, "question", "Leave without saving?").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_of(question, "title", "Unsaved changes").c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(question, "stay", "Stay").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(question, "leave", "Leave").c_str(), GTK_RESPONSE_ACCEPT);
  // Staying is the safe answer: Enter and the dialog's own close keep the work.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
    auto* pending = static_cast<Pending*>(p);
    gtk_widget_destroy(GTK_WIDGET(d));
    pending->settle(response == GTK_RESPONSE_ACCEPT);
    pending->release();
  }), pending);
  gtk_widget_show_all(dialog);
}

void on_answer(GObject* view, GAsyncResult* result, gpointer p) {
  auto* pending = static_cast<Pending*>(p);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string answer;
  if (value && jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    answer = s ? s : "";
    g_free(s);
  }
  if (value) g_object_unref(value);
  if (error) g_error_free(error);

  if (pending->settled) {  // timed out already
    pending->release();
    return;
  }
  // The timer must go before its hold is dropped; left running, it would close the window while
  // the reader is still deciding.
  g_source_remove(pending->timeout);
  pending->release();  // the timeout's hold
  // With exceptions off, malformed text yields a discarded value instead of throwing through GTK's
  // C callback.
  auto question = nlohmann::json::parse(answer, nullptr, false);
  if (answer.empty() || question.is_discarded() || !question.is_object()) {
    pending->settle(true);
    pending->release();
    return;
  }
  show_dialog(pending, question);  // the dialog keeps the script's hold
}

}  // namespace

void ask_before_close(WebKitWebView* view, GtkWindow* parent, std::function<void(bool close)> done) {
  auto* pending = new Pending{parent, std::move(done)};
  pending->timeout = g_timeout_add(kAnswerTimeoutMs, [](gpointer p) -> gboolean {
    auto* pending = static_cast<Pending*>(p);
    pending->settle(true);
    pending->release();
    return G_SOURCE_REMOVE;
  }, pending);
  webkit_web_view_evaluate_javascript(view, kAskPage, -1, nullptr, nullptr, nullptr, on_answer, pending);
}

}  // namespace safhar
