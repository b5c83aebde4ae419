// What a front end (the window, or the browser mode) provides to the core.
// The core never includes a toolkit header; everything that needs one sits
// behind this interface.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace safhar {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Opens an address in the system's default application (already checked
  // against the opener policy).
  virtual Result<bool> open_external(const std::string& url) = 0;
  // Delivers an event to the page(s).
  virtual void emit_event(const std::string& event, const nlohmann::json& payload) = 0;
  // Answers a window query ("window.title", …); an error when unsupported.
  virtual Result<nlohmann::json> window_query(const std::string& operation) = 0;
};

}  // namespace safhar
