// Opens an address in the system's default application.
#pragma once
#include <string>

#include "result.h"

namespace safhar {

// Uses GIO's default-application launch. When SAFHAR_OPENER_COMMAND names a
// program, that program is run with the address as its only argument instead
// (tests observe what would have been opened).
Result<bool> open_in_default_app(const std::string& url);

}  // namespace safhar
