#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace safhar {

// Before the window closes, the page is asked whether that would lose the
// reader's work (window.__safharCloseQuestion answers JSON {question, leave,
// stay, title} or nothing). When it would, a dialog asks the reader; `done`
// gets true to close. A page that does not answer in time does not keep the
// window open.
void ask_before_close(WebKitWebView* view, GtkWindow* parent, std::function<void(bool close)> done);

}  // namespace safhar
