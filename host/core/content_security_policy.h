#pragma once
#include <string>

#include "app_config.h"

namespace safhar {

// The policy sent with every HTML document. It carries no nonces or hashes:
// those would make the engine ignore 'unsafe-inline', and the shell document
// relies on inline scripts and styles.
std::string content_security_policy(const AppConfig& config, const std::string& channel_origin);

}  // namespace safhar
