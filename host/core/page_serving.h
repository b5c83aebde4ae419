// Answers a request for the page's own files from the asset table: both front
// ends serve through this, so the window and the browser mode agree.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host_context.h"

namespace safhar {

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string content_security_policy;  // set for HTML documents
};

// `channel_origin` is the origin of the command channel (for connect-src).
PageResponse serve_page_request(const HostContext& context, std::string_view request_path,
                                const std::string& channel_origin);

// The scripts injected before the page's own, with this run's bridge key.
std::vector<std::string> injected_page_scripts(const HostContext& context);

// Writes a line to the debug log (standard error, when SAFHAR_DEBUG is set).
void debug_log(const std::string& line);

}  // namespace safhar
