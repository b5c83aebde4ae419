// The browser mode: the same embedded pages, injected scripts and command
// bridge, served over HTTP on 127.0.0.1 for browser tests and development.
// Any local program, user or web page can reach a loopback port, so the
// bridge answers only the browser of the person who started the process: a
// session cookie handed out for the launch token printed at start (see
// browser_access.h), the per-run key carried by the injected bridge, a Host
// header naming this loopback address (no DNS rebinding), a same-origin
// Origin, no CORS for anyone else and no framing by other sites.
#pragma once
#include <memory>

#include "host_context.h"

namespace safhar {

// Serves until the process is stopped; answers the exit status.
int run_web_front_end(HostContext& context, int port);

}  // namespace safhar
