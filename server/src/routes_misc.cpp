// Configuration, version, site content and client-error reports.
#include <deque>
#include <map>

#include "routes.h"
#include "tokens.h"

namespace safhar {
namespace {

std::string clipped(const std::optional<std::string>& s, std::size_t max) {
  if (!s) return {};
  return s->size() > max ? s->substr(0, max) : *s;
}

// Sliding one-minute window per reporting device (or address when the
// report carries no device id, as beacons do).
class ClientErrorLimiter {
 public:
  bool allow(const std::string& who, int per_minute) {
    auto now = now_ms();
    auto& times = seen_[who];
    while (!times.empty() && times.front() <= now - 60'000) times.pop_front();
    if (static_cast<int>(times.size()) >= per_minute) return false;
    times.push_back(now);
    if (seen_.size() > 10'000) seen_.clear();  // bounded memory under abuse
    return true;
  }

 private:
  std::map<std::string, std::deque<std::int64_t>> seen_;
};

void answer_client_error(App& app, ClientErrorLimiter& limiter, const httplib::Request& req,
                         httplib::Response& res) {
  if (req.body.size() > 64 * 1024) throw HttpError{413, "Report is too large"};
  auto body = json_body(req);
  auto device = clipped(req.get_header_value("x-device-id"), 100);
  if (!limiter.allow(device.empty() ? "addr:" + req.remote_addr : "dev:" + device,
                     app.opts.client_errors_per_minute))
    throw HttpError{429, "Too many error reports; try again later"};
  auto message = clipped(body_string(body, "message"), 4000);
  if (message.empty()) throw HttpError{400, "Field 'message' is required"};
  app.db.prepare("INSERT INTO client_errors (device_id, message, stack, path, platform,"
                 " app_version, received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, device.empty() ? std::optional<std::string>() : device)
      .bind(2, message)
      .bind(3, clipped(body_string(body, "stack"), 20'000))
      .bind(4, clipped(body_string(body, "path"), 2000))
      .bind(5, clipped(body_string(body, "platform"), 40))
      .bind(6, clipped(body_string(body, "app_version"), 40))
      .bind(7, iso_time(now_ms()))
      .run();
  send_json(res, {{"success", true}}, 201);
}

}  // namespace

void register_misc_routes(App& app) {
  add_route(app, Method::Get, "/api/config",
            [&app](auto&, auto& res) { send_json(res, {{"cdnUrl", app.base_url + "/cdn"}}); });
  add_route(app, Method::Get, "/api/app/version", [&app](auto&, auto& res) {
    send_json(res, {{"version", app.opts.app_version},
                    {"downloadUrl", app.base_url + "/download"}});
  });
  add_route(app, Method::Get, "/download", [&app](auto&, auto& res) {
    res.set_content("<!doctype html><meta charset=utf-8><title>Download Safhar Library</title>"
                    "<h1>Safhar Library " + app.opts.app_version +
                        "</h1><p>This demo server offers no installer.</p>",
                    "text/html; charset=utf-8");
  });
  add_route(app, Method::Get, R"(/api/site-content/([A-Za-z0-9_\-]{1,64}))",
            [&app](auto& req, auto& res) {
              auto st = app.db.prepare("SELECT value FROM site_content WHERE content_key = ?1");
              st.bind(1, req.matches[1].str());
              if (!st.step()) throw HttpError{404, "No such content"};
              send_json(res, {{"key", req.matches[1].str()}, {"value", st.text(0)}});
            });
  auto limiter = std::make_shared<ClientErrorLimiter>();
  add_route(app, Method::Post, "/api/client-error", [&app, limiter](auto& req, auto& res) {
    answer_client_error(app, *limiter, req, res);
  });
  add_route(app, Method::Get, "/", [](auto&, auto& res) {
    res.set_content("<!doctype html><meta charset=utf-8><title>Safhar Library server</title>"
                    "<p>Safhar Library server. The API lives under /api/.</p>",
                    "text/html; charset=utf-8");
  });
}

}  // namespace safhar
