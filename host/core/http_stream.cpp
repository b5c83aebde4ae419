/*
 * Runs one blocking libcurl GET and passes the body on as it arrives. http_get_stream keeps a
 * Transfer on its stack and hands it to curl; on_body, called from inside curl_easy_perform,
 * checks the status on the first piece, announces the length and then forwards the pieces, leaving
 * its findings in the Transfer. Once curl returns, these and the curl code become one result: a
 * refusal by the handler comes first, then a status outside 2xx, then curl's own error.
 */
#include "http_stream.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace safhar {

namespace {

struct Transfer {
  const HttpStreamHandlers* handlers;
  CURL* curl;
  bool started = false;
  bool refused = false;
  long status = 0;
  std::uint64_t received = 0;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!t->started) {
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    // Returning an error makes curl abort, so the body of an error page never reaches on_data.
    // started stays false, and the status stored above becomes the caller's message, such as "HTTP
    // 404".
    if (t->status < 200 || t->status > 299) return CURL_WRITEFUNC_ERROR;
    curl_off_t declared = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    t->started = true;
    if (t->handlers->on_start)
      t->handlers->on_start(declared >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(declared)) : std::nullopt);
  }
  t->received += length;
  if (t->handlers->on_data && !t->handlers->on_data(std::string_view(data, length))) {
    t->refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::uint64_t> http_get_stream(const std::string& url, const HttpStreamHandlers& handlers,
                                      const std::function<std::optional<std::string>()>& stop_reason) {
  using R = Result<std::uint64_t>;
  global_init_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return R::fail("the HTTP client could not start");
  Transfer transfer{&handlers, curl.get()};
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // A server that stops sending for 30 s ends the download instead of holding it forever.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(c);
  // With an empty body on_body never ran, so the status is read here. It stays 0 when no answer
  // came at all, which leaves the error to the curl code below.
  if (!transfer.started) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.refused) {
    auto reason = stop_reason ? stop_reason() : std::nullopt;
    return R::fail(reason ? *reason : "cancelled");
  }
  if (transfer.status != 0 && (transfer.status < 200 || transfer.status > 299))
    return R::fail("HTTP " + std::to_string(transfer.status));
  if (code != CURLE_OK) return R::fail(error[0] ? std::string(error) : curl_easy_strerror(code));
  if (!transfer.started && handlers.on_start) handlers.on_start(0);  // an empty 2xx body
  return R::ok(transfer.received);
}

}  // namespace safhar
