// Which addresses the page may open in the system browser: the library
// server's browser sign-in pages and its download pages, nothing else.
#pragma once
#include <string>

#include "app_config.h"

namespace safhar {

bool opener_allows(const AppConfig& config, const std::string& url);

}  // namespace safhar
