#include "main_window.h"

#include <cstring>
#include <memory>

#include <gdk/gdkkeysyms.h>

#include "app_data_dir.h"
#include "close_question.h"
#include "colour_scheme.h"
#include "external_opener.h"
#include "graphics_device.h"
#include "page_serving.h"
#include "second_launch.h"

namespace safhar::gtk {

namespace {

// Storage features that WebKitGTK ships switched off; the page's saved-book
// index and storage figures need them (navigator.storage, OPFS).
void enable_storage_features(WebKitSettings* settings) {
  static const char* kFeatures[] = {"StorageAPI", "StorageAPIEstimate", "FileSystem", "AccessHandle",
                                    "FileSystemWritableStream"};
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    for (const char* wanted : kFeatures)
      if (g_strcmp0(webkit_feature_get_identifier(feature), wanted) == 0)
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(all);
}

// The reader zooms its own pages with Ctrl and +/−, the wheel or a trackpad
// pinch; there the whole view keeps its zoom and the page gets the events.
bool page_zooms_itself(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return false;
  const char* path = std::strstr(uri, "://");
  if (!path) return false;
  path = std::strchr(path + 3, '/');
  return path && g_str_has_prefix(path, "/vlereader/");
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  if (page_zooms_itself(view)) return FALSE;
  double zoom = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view, std::min(zoom * 1.1, 5.0));
      return TRUE;
    case GDK_KEY_minus: case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view, std::max(zoom / 1.1, 0.25));
      return TRUE;
    case GDK_KEY_0: case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* view = static_cast<WebKitWebView*>(data);
  if (page_zooms_itself(view)) return FALSE;
  double zoom = webkit_web_view_get_zoom_level(view);
  double dy = event->direction == GDK_SCROLL_UP ? -1 : event->direction == GDK_SCROLL_DOWN ? 1 : event->delta_y;
  if (dy < 0) webkit_web_view_set_zoom_level(view, std::min(zoom * 1.1, 5.0));
  else if (dy > 0) webkit_web_view_set_zoom_level(view, std::max(zoom / 1.1, 0.25));
  return TRUE;
}

// The window never leaves the application's origin: links to the web go
// through the opener and its rules.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* context = static_cast<HostContext*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  const std::string origin = context->config.private_origin() + "/";
  if (uri.rfind(origin, 0) == 0 || uri == context->config.private_origin() || uri.rfind("about:", 0) == 0 ||
      uri.rfind("blob:" + origin, 0) == 0)
    return FALSE;
  debug_log("refused a navigation of the window to " + uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The desktop's preference: the portal's colour scheme when it states one,
// else GTK's own setting (settings.ini or the desktop's XSETTINGS).
std::string desktop_theme() {
  switch (portal_colour_scheme()) {
    case ColourScheme::Dark: return "dark";
    case ColourScheme::Light: return "light";
    case ColourScheme::NoPreference: break;
  }
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const bool dark_theme = theme_name && g_str_has_suffix(theme_name, "-dark");
  g_free(theme_name);
  return prefer_dark || dark_theme ? "dark" : "light";
}

// Closing the window: it disappears at once; the page, now hidden, runs its
// "visibilitychange" work (the saved-book index is written) during a short
// grace period, then leaves for an empty document ("pagehide"); then the
// command channel stops taking calls and waits for those on the pool, and
// only then are the web view and the window destroyed.
constexpr guint kHiddenGraceMs = 400;
constexpr guint kLeaveGraceMs = 1000;

}  // namespace

MainWindow::MainWindow(HostContext& context, bool automation) : context_(context), automation_(automation) {
  bridge_ = std::make_unique<Bridge>(context_, *this);
  register_all_commands(*bridge_);
}

MainWindow::~MainWindow() = default;

WebKitWebView* MainWindow::create_view(WebKitWebContext* web_context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& source : injected_page_scripts(context_)) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  enable_storage_features(settings);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("SAFHAR_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a GPU, accelerated compositing renders through a software GL:
  // the first paint came ~1 s later under Xvfb than drawing directly.
  if (!has_gpu_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page's light background before its first paint, instead of a grey
  // flash while the web process starts.
  const GdkRGBA page_background{0xFA / 255.0, 0xF7 / 255.0, 0xF0 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &page_background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &context_);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), view);
  return view;
}

void MainWindow::open() {
  // Browser storage persists in the web view's own data folder under the
  // application-data directory (the page may never touch it).
  std::string data_dir = context_.app_data_dir.empty() ? std::string() : (context_.app_data_dir / kWebViewDataDirName).string();
  WebKitWebsiteDataManager* data_manager =
      data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                         (data_dir + "/cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  scheme_ = register_private_scheme(web_context_, context_, *bridge_, &view_);

  if (automation_) {
    // Driven by WebDriver in tests; a normal launch never sets this switch.
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
      auto* window = static_cast<MainWindow*>(self);
      WebKitApplicationInfo* info = webkit_application_info_new();
      webkit_application_info_set_name(info, window->context_.config.package_name.c_str());
      webkit_automation_session_set_application_info(session, info);
      webkit_application_info_unref(info);
      g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self2) -> WebKitWebView* {
        return static_cast<MainWindow*>(self2)->view_;
      }), window);
    }), this);
  }

  const WindowConfig& wc = context_.config.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
  gtk_window_set_role(GTK_WINDOW(window_), wc.label.c_str());
  set_window_icon();
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    static_cast<MainWindow*>(self)->request_close();
    return TRUE;  // destroyed at the end of the close sequence
  }), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  view_ = create_view(web_context_);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), view_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (wc.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  // The navigation starts the web process; starting it before the window is
  // mapped overlaps the two.
  const std::string entry = context_.config.private_origin() + "/" + wc.entry;
  webkit_web_view_load_uri(view_, entry.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::present(const std::string& activation_token) {
  if (!window_ || closing_ != Closing::No) return;  // presenting would show a closing window again
  if (!activation_token.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), activation_token.c_str());
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::handle_second_launch(const LaunchRequest& request) {
  if (auto link = deliver_launch_link(*context_.deep_links, *this, request.argv))
    debug_log("a second launch delivered a link");
  present(request.activation_token);
}

void MainWindow::set_window_icon() {
  // The installed theme icon when there is one; the embedded one otherwise,
  // so a window started from the build tree has its icon too.
  gtk_window_set_icon_name(GTK_WINDOW(window_), context_.config.package_name.c_str());
  const Asset* asset = context_.assets ? context_.assets->find("/icon-192.png") : nullptr;
  auto png = asset ? asset_body(*asset) : std::nullopt;
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window_), icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

void MainWindow::request_close() {
  if (closing_ != Closing::No || !window_ || asking_to_close_) return;
  asking_to_close_ = true;
  ask_before_close(view_, GTK_WINDOW(window_), [this](bool close_now) {
    asking_to_close_ = false;
    if (close_now) close();
  });
}

void MainWindow::close() {
  if (closing_ != Closing::No || !window_) return;
  closing_ = Closing::PageHidden;
  gtk_widget_hide(window_);
  g_timeout_add(kHiddenGraceMs, [](gpointer self) -> gboolean {
    static_cast<MainWindow*>(self)->leave_page();
    return G_SOURCE_REMOVE;
  }, this);
}

void MainWindow::leave_page() {
  closing_ = Closing::PageLeft;
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<MainWindow*>(self)->finish_close();
  }), this);
  g_timeout_add(kLeaveGraceMs, [](gpointer self) -> gboolean {
    static_cast<MainWindow*>(self)->finish_close();
    return G_SOURCE_REMOVE;
  }, this);
  webkit_web_view_load_uri(view_, "about:blank");
}

void MainWindow::finish_close() {
  if (closing_ != Closing::PageLeft) return;
  closing_ = Closing::Done;
  close_command_channel(scheme_);
  GtkWidget* window = window_;
  window_ = nullptr;
  view_ = nullptr;
  gtk_widget_destroy(window);  // "destroy" ends the main loop
}

Result<bool> MainWindow::open_external(const std::string& url) { return open_in_default_app(url); }

void MainWindow::emit_event(const std::string& event, const nlohmann::json& payload) {
  nlohmann::json message{{"event", event}, {"payload", payload}};
  struct Delivery {
    MainWindow* window;
    std::string script;
  };
  auto* delivery = new Delivery{this, "window.__SAFHAR__ && window.__SAFHAR__.__deliver(" +
                                          message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");"};
  // Commands on the background pool emit too (download progress); the web
  // view belongs to the main thread, so the script always runs there.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
    if (d->window->view_)
      webkit_web_view_evaluate_javascript(d->window->view_, d->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
  }, delivery, nullptr);
}

Result<nlohmann::json> MainWindow::window_query(const std::string& op) {
  using R = Result<nlohmann::json>;
  if (!window_) return R::fail("the window is not open");
  GtkWindow* w = GTK_WINDOW(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  if (op == "window.title") return R::ok(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  if (op == "window.is_maximized") return R::ok(gtk_window_is_maximized(w) == TRUE);
  if (op == "window.is_focused") return R::ok(gtk_window_is_active(w) == TRUE);
  if (op == "window.is_visible") return R::ok(gtk_widget_is_visible(window_) == TRUE && !(state & GDK_WINDOW_STATE_ICONIFIED));
  if (op == "window.scale_factor") return R::ok(gtk_widget_get_scale_factor(window_));
  if (op == "window.theme") return R::ok(desktop_theme());
  if (op == "window.inner_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    const int scale = gtk_widget_get_scale_factor(window_);
    return R::ok(nlohmann::json{{"width", a.width * scale}, {"height", a.height * scale}});
  }
  if (op == "window.toggle_maximize") {
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
    return R::ok(nullptr);
  }
  return R::fail(op + " is not supported");
}

}  // namespace safhar::gtk
