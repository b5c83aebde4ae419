/*
 * Turns a request path into a complete response from the embedded assets, and prepares the scripts
 * injected into the page. serve_page_request resolves the path, then loads the body, and leaves
 * with a plain-text 400, 404 or 500 at the first step that fails; an HTML asset also gets a policy
 * built from the configuration and the channel's origin.
 */
#include "page_serving.h"

#include <cstdlib>
#include <iostream>

#include "content_security_policy.h"
#include "content_type.h"
#include "page_scripts.h"

namespace safhar {

void debug_log(const std::string& line) {
  // Read once, at the first call: changing the variable later has no effect, and an empty value
  // still turns the log on.
  static const bool enabled = std::getenv("SAFHAR_DEBUG") != nullptr;
  if (enabled) std::cerr << "[debug] " << line << "\n";
}

PageResponse serve_page_request(const HostContext& context, std::string_view request_path,
                                const std::string& channel_origin) {
  PageResponse out;
  auto resolved = resolve_asset(*context.assets, request_path);
  for (const auto& line : resolved.debug_log) debug_log(line);
  if (resolved.status == AssetResolution::Status::BadRequest) {
    out.status = 400;
    out.content_type = "text/plain; charset=utf-8";
    out.body = resolved.error;
    return out;
  }
  if (resolved.status == AssetResolution::Status::NotFound) {
    out.status = 404;
    out.content_type = "text/plain; charset=utf-8";
    out.body = "not found";
    return out;
  }
  auto body = asset_body(*resolved.asset);
  if (!body) {
    out.status = 500;
    out.content_type = "text/plain; charset=utf-8";
    out.body = "embedded asset is damaged";
    return out;
  }
  out.body = std::move(*body);
  out.content_type = std::string(content_type_for(resolved.asset->key));
  if (is_html(resolved.asset->key)) out.content_security_policy = content_security_policy(context.config, channel_origin);
  return out;
}

std::vector<std::string> injected_page_scripts(const HostContext& context) {
  std::string bridge = page_scripts::kBridge;
  const std::string placeholder = "__SAFHAR_IPC_KEY__";
  auto at = bridge.find(placeholder);
  // Only the first occurrence is replaced, so the script must hold the placeholder once.
  if (at != std::string::npos) bridge.replace(at, placeholder.size(), context.ipc_key);
  return {bridge, page_scripts::kLinkInterception};
}

}  // namespace safhar
