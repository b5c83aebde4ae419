#pragma once
#include "http_support.h"

namespace safhar {
// Registers every route on app.server.
void register_all_routes(App& app);
// Opens and migrates the database, binds, prints the "listening on" line and
// serves until stopped. Returns the process exit code.
int run_server(const ServerOptions& options);
}
