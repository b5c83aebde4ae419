// The browser mode: the same embedded pages, injected scripts and command
// bridge, served over HTTP on 127.0.0.1 for browser tests and development.
// Any local program or web page can reach a loopback port, so the bridge
// answers only the page this process served: the per-run key carried by the
// injected bridge, a Host header naming this loopback address (no DNS
// rebinding), a same-origin Origin, and no CORS for anyone else.
#pragma once
#include <memory>

#include "host_context.h"

namespace safhar {

// Serves until the process is stopped; answers the exit status.
int run_web_front_end(HostContext& context, int port);

}  // namespace safhar
