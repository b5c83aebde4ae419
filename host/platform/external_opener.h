// Opens an address in the system's default application.
#pragma once
#include <optional>
#include <string>

#include "result.h"

namespace safhar {

// Uses GIO's default-application launch. When SAFHAR_OPENER_COMMAND names a
// program, that program is run with the address as its only argument instead
// (tests observe what would have been opened).
Result<bool> open_in_default_app(const std::string& url);

// The TMPDIR the programs it starts get (nullopt: none), when this process
// has pointed its own TMPDIR elsewhere: at start the window gives its web
// engine a private temporary folder, emptied at each start, which a browser
// started from here must not inherit.
void set_launched_programs_tmpdir(std::optional<std::string> tmpdir);

}  // namespace safhar
