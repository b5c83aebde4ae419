// The main window: a GTK window holding the WebKit web view, configured from
// the compiled-in window attributes. It also provides the core's host services
// (opener, events, window queries) for the window front end.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "bridge.h"
#include "scheme_handler.h"
#include "single_instance.h"

namespace safhar::gtk {

class MainWindow : public HostServices {
 public:
  MainWindow(HostContext& context, bool automation);
  ~MainWindow() override;

  // Creates the window and loads the entry document.
  void open();
  // Un-minimises and raises the window; `activation_token` is the desktop's
  // token of the launch that asks for it (may be empty).
  void present(const std::string& activation_token = {});
  // A second launch of the application, on the UI thread: its link goes to
  // the page first, then the window comes forward.
  void handle_second_launch(const LaunchRequest& request);
  // Closes the window the way the close button does: see main_window.cpp.
  // The window manager's close: asks the page ("beforeunload"), then close().
  void request_close();
  void close();

  Result<bool> open_external(const std::string& url) override;
  void emit_event(const std::string& event, const nlohmann::json& payload) override;
  Result<nlohmann::json> window_query(const std::string& operation) override;

 private:
  WebKitWebView* create_view(WebKitWebContext* web_context);
  void set_window_icon();
  void leave_page();
  void finish_close();

  HostContext& context_;
  bool automation_;
  std::unique_ptr<Bridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  PrivateScheme* scheme_ = nullptr;
  enum class Closing { No, PageHidden, PageLeft, Done } closing_ = Closing::No;
  bool asking_to_close_ = false;
};

}  // namespace safhar::gtk
