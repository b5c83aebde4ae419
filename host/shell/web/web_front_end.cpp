#include "web_front_end.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "bridge.h"
#include "browser_access.h"
#include "event_hub.h"
#include "external_opener.h"
#include "page_serving.h"
#include "second_launch.h"
#include "single_instance.h"

namespace safhar {

namespace {

// Each open event stream holds a worker for its whole life; the hub admits
// at most this many, and the pool has this many workers more for everything
// else, so streams can never starve the commands.
constexpr std::size_t kMaxEventStreams = 4;
constexpr std::size_t kOtherWorkers = 8;
constexpr auto kStreamKeepAlive = std::chrono::seconds(15);

class WebServices : public HostServices {
 public:
  explicit WebServices(EventHub& hub) : hub_(hub) {}
  Result<bool> open_external(const std::string& url) override { return open_in_default_app(url); }
  void emit_event(const std::string& event, const nlohmann::json& payload) override {
    nlohmann::json message{{"event", event}, {"payload", payload}};
    hub_.publish(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  Result<nlohmann::json> window_query(const std::string& operation) override {
    return Result<nlohmann::json>::fail(operation + " is not available in the browser mode");
  }

 private:
  EventHub& hub_;
};

std::string inject_into_html(const std::string& html, const std::vector<std::string>& scripts) {
  std::string tags;
  for (const auto& s : scripts) tags += "<script>" + s + "</script>";
  auto head = html.find("<head");
  if (head != std::string::npos) {
    auto close = html.find('>', head);
    if (close != std::string::npos) return html.substr(0, close + 1) + tags + html.substr(close + 1);
  }
  return tags + html;
}

// Hands a body to the response without copying it (a book read can be
// hundreds of megabytes; Response::set_content copies). A body given with
// set_content would also be Brotli-compressed by the HTTP library at its
// slowest setting whenever the client accepts br and the type is text: 30 to
// 400 ms for every small script, which made a page load wait on compression.
// A body of known length from a provider is sent as it is, which on loopback
// is what a page wants.
void set_body(httplib::Response& res, std::string body, const std::string& content_type) {
  if (body.empty()) return res.set_content(body, content_type);
  auto owned = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(owned->size(), content_type, [owned](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(owned->data() + offset, length);
  });
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message, "text/plain; charset=utf-8");
}

// The operation name as sent, decoded once (httplib's own req.path is
// already decoded, and decoding it again would let "%252E" become ".").
std::optional<std::string> operation_name(const std::string& target) {
  const std::string prefix = "/__ipc/";
  std::string raw = target.substr(0, target.find('?'));
  if (raw.rfind(prefix, 0) != 0) return std::nullopt;
  return percent_decode_path(raw.substr(prefix.size()));
}

std::optional<std::uint64_t> last_event_id(const httplib::Request& req) {
  const std::string value = req.get_header_value("Last-Event-ID");
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

int run_web_front_end(HostContext& context, int port) {
  EventHub hub(kMaxEventStreams);
  WebServices services(hub);
  Bridge bridge(context, services);
  register_all_commands(bridge);
  const auto scripts = injected_page_scripts(context);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kMaxEventStreams + kOtherWorkers); };
  server.set_payload_max_length(kMaxCommandBody);
  // Without TCP_NODELAY every small answer waits for the peer's delayed ACK (~40 ms).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
  // No other site may frame the application and steer clicks into it.
  server.set_default_headers({{"X-Frame-Options", "DENY"}});
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "could not listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  const std::string self_origin = "http://127.0.0.1:" + std::to_string(bound);
  const std::string allowed_hosts[] = {"127.0.0.1:" + std::to_string(bound), "localhost:" + std::to_string(bound)};
  const BrowserAccess access(bound);

  // Every request must name this loopback address: a page on another site that
  // rebinds its DNS name to 127.0.0.1 sends its own name as Host.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (host != allowed_hosts[0] && host != allowed_hosts[1]) {
      refuse(res, 421, "unexpected Host header");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto origin_allowed = [&](const httplib::Request& req) {
    if (!req.has_header("Origin")) return true;  // same-origin GETs carry none
    const std::string origin = req.get_header_value("Origin");
    return origin == self_origin || origin == "http://" + allowed_hosts[1];
  };
  auto has_session = [&](const httplib::Request& req) { return access.holds_session(req.get_header_value("Cookie")); };

  server.Post(R"(/__ipc/([^/]+))", [&](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& read_body) {
    res.set_header("Cache-Control", "no-store");
    // Every refusal below answers before the body is read; the unread body
    // makes the connection unusable, so it is closed.
    auto refuse_unread = [&](int status, const std::string& message) {
      res.set_header("Connection", "close");
      refuse(res, status, message);
    };
    if (!origin_allowed(req) || !has_session(req))
      return refuse_unread(403, "the command channel answers only this application's pages");
    IpcRequest ipc;
    auto name = operation_name(req.target);
    if (!name) return refuse_unread(400, "malformed operation name");
    ipc.name = *name;
    // The HTTP library has decoded each header value once already; the core
    // decodes none again.
    for (const auto& [key, value] : req.headers) {
      std::string lower = key;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ipc.headers[lower] = value;
    }
    ipc.binary = req.get_header_value("Content-Type").rfind("application/octet-stream", 0) == 0;
    if (auto refused = bridge.refuse(ipc)) return refuse_unread(refused->status, refused->body);
    if (req.has_header("Content-Length") &&
        std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxCommandBody)
      return refuse_unread(413, "request body too large");

    // A chunked body announces no length: it is refused as soon as it grows
    // past the limit, not after it has been read whole.
    bool too_large = false;
    const bool complete = read_body([&](const char* data, size_t length) {
      if (ipc.body.size() + length > kMaxCommandBody) {
        too_large = true;
        return false;
      }
      ipc.body.append(data, length);
      return true;
    });
    if (too_large) return refuse_unread(413, "request body too large");
    if (!complete) return refuse_unread(400, "could not read the request body");

    IpcResponse answer = bridge.dispatch(ipc);
    res.status = answer.status;
    set_body(res, std::move(answer.body), answer.content_type);
  });

  // The browser mode has no second launch; tests deliver a link the way one
  // would, as a command line, to this address. It takes the launch token
  // printed at start (in the query), like the first visit of a browser.
  server.Post("/__launch", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (!access.redeem(req.target)) return refuse(res, 403, "this address takes the launch token");
    if (req.body.size() > kMaxLaunchMessage) return refuse(res, 413, "command line too long");
    auto request = decode_launch_request(req.body);
    if (!request) return refuse(res, 400, "expected {\"argv\": [program, …]}");
    auto link = deliver_launch_link(*context.deep_links, services, request->argv);
    nlohmann::json answer{{"link", link ? nlohmann::json(*link) : nlohmann::json(nullptr)}};
    res.set_content(answer.dump(), "application/json; charset=utf-8");
  });

  server.Get("/__ipc/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!origin_allowed(req) || !has_session(req) || !bridge.has_valid_key(req.get_param_value("key")))
      return refuse(res, 403, "the event stream answers only this application's pages");
    auto stream = hub.open(last_event_id(req));
    res.set_header("Cache-Control", "no-store");
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, stream, first](size_t, httplib::DataSink& sink) {
          // A page whose stream was ended reconnects after a second.
          std::string chunk = *first ? "retry: 1000\n\n" : "";
          *first = false;
          auto batch = hub.next(*stream, kStreamKeepAlive);
          for (const auto& e : batch.events) chunk += "id: " + std::to_string(e.id) + "\ndata: " + e.data + "\n\n";
          if (batch.events.empty() && !batch.ended) chunk += ": keep-alive\n\n";
          if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
          if (batch.ended) sink.done();
          return true;
        },
        [&hub, stream](bool) { hub.close(stream); });
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/__ipc/", 0) == 0) return refuse(res, 404, "not found");
    res.set_header("Cache-Control", "no-cache");
    if (BrowserAccess::carries_token(req.target)) {
      auto clean = access.redeem(req.target);
      if (!clean) return refuse(res, 403, "this is not the address printed at start");
      res.set_header("Set-Cookie", access.session_cookie());
      res.set_redirect(*clean, 303);
      return;
    }
    PageResponse page = serve_page_request(context, req.target, self_origin);
    res.status = page.status;
    if (!page.content_security_policy.empty()) {
      // A document carries the bridge and its key: only for the session.
      if (!has_session(req)) {
        res.status = 403;
        res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
        res.set_content(access.explanation_page(self_origin), "text/html; charset=utf-8");
        return;
      }
      res.set_header("Content-Security-Policy", page.content_security_policy + "; frame-ancestors 'none'");
      page.body = inject_into_html(page.body, scripts);
    }
    set_body(res, std::move(page.body), page.content_type);
  });

  // Tests read which library server this build talks to from this line.
  std::cout << "library server " << context.config.server_origin << std::endl;
  // Only this address lets a browser in: it carries the launch token.
  std::cout << "listening on " << access.launch_address(self_origin) << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace safhar
