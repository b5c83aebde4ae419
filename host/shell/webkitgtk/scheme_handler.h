// The window's private origin (safhar-app://app): serves the embedded page
// files and carries the command bridge under /__ipc/. Only requests from the
// application's own web view, bearing this run's key, reach the bridge.
#pragma once
#include <webkit2/webkit2.h>

#include "bridge.h"

namespace safhar::gtk {

// Registers the scheme on `web_context` as secure and CORS-enabled (a secure
// context for storage APIs, module workers and OPFS).
void register_private_scheme(WebKitWebContext* web_context, HostContext& context, Bridge& bridge,
                             WebKitWebView** main_view);

}  // namespace safhar::gtk
