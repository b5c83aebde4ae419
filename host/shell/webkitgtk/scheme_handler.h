// The window's private origin (safhar-app://app): serves the embedded page
// files and carries the command bridge under /__ipc/. Only requests from the
// application's own web view, bearing this run's key, reach the bridge.
#pragma once
#include <webkit2/webkit2.h>

#include "bridge.h"

namespace safhar::gtk {

struct PrivateScheme;

// Registers the scheme on `web_context` as secure and CORS-enabled (a secure
// context for storage APIs, module workers and OPFS). The answer lives as
// long as the process.
PrivateScheme* register_private_scheme(WebKitWebContext* web_context, HostContext& context, Bridge& bridge,
                                       WebKitWebView** main_view);

// Part of closing the window: refuses every later command and waits until the
// calls running on the background pool have finished and been answered, so
// none touches the bridge or the web view after they are gone.
void close_command_channel(PrivateScheme* scheme);

}  // namespace safhar::gtk
