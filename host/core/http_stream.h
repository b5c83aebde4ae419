// One HTTP(S) GET whose body is handed over piece by piece as it arrives
// (libcurl), for downloads too large to hold in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace safhar {

struct HttpStreamHandlers {
  // Called once the answer's status is known to be 2xx, with its declared
  // length when it states one.
  std::function<void(std::optional<std::uint64_t> length)> on_start;
  // Called with each piece of the body; answering false stops the transfer
  // (the result is then the error the callee recorded, or "cancelled").
  std::function<bool(std::string_view piece)> on_data;
};

// Fetches `url` without following redirects. An answer other than 2xx, a
// network failure, a stall of 30 s or a refusal by `on_data` ends it with an
// error; `stop_reason` (when set by the handler) becomes that error's text.
Result<std::uint64_t> http_get_stream(const std::string& url, const HttpStreamHandlers& handlers,
                                      const std::function<std::optional<std::string>()>& stop_reason);

}  // namespace safhar
