#include "web_front_end.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>

#include "bridge.h"
#include "external_opener.h"
#include "page_serving.h"

namespace safhar {

namespace {

// Events for the page, streamed to every open event stream.
class EventHub {
 public:
  void publish(const nlohmann::json& message) {
    std::lock_guard lock(mutex_);
    events_.push_back(message.dump());
    if (events_.size() > 256) events_.pop_front();  // a stream that far behind misses the oldest
    ++sequence_;
    changed_.notify_all();
  }
  // Waits for events after `seen`; answers those and the new sequence number.
  std::pair<std::vector<std::string>, std::size_t> wait(std::size_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(15), [&] { return sequence_ != seen; });
    std::vector<std::string> out;
    std::size_t fresh = sequence_ - seen;
    for (std::size_t i = events_.size() - std::min(fresh, events_.size()); i < events_.size(); ++i) out.push_back(events_[i]);
    return {out, sequence_};
  }
  std::size_t sequence() {
    std::lock_guard lock(mutex_);
    return sequence_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> events_;
  std::size_t sequence_ = 0;
};

class WebServices : public HostServices {
 public:
  explicit WebServices(EventHub& hub) : hub_(hub) {}
  Result<bool> open_external(const std::string& url) override { return open_in_default_app(url); }
  void emit_event(const std::string& event, const nlohmann::json& payload) override {
    hub_.publish({{"event", event}, {"payload", payload}});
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

}  // namespace

int run_web_front_end(HostContext& context, int port) {
  EventHub hub;
  WebServices services(hub);
  Bridge bridge(context, services);
  register_all_commands(bridge);
  const auto scripts = injected_page_scripts(context);

  httplib::Server server;
  server.set_payload_max_length(64ull * 1024 * 1024);
  // Without TCP_NODELAY every small answer waits for the peer's delayed ACK (~40 ms).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "could not listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  const std::string self_origin = "http://127.0.0.1:" + std::to_string(bound);
  const std::string allowed_hosts[] = {"127.0.0.1:" + std::to_string(bound), "localhost:" + std::to_string(bound)};

  // Every request must name this loopback address: a page on another site that
  // rebinds its DNS name to 127.0.0.1 sends its own name as Host.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (host != allowed_hosts[0] && host != allowed_hosts[1]) {
      res.status = 421;
      res.set_content("unexpected Host header", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto origin_allowed = [&](const httplib::Request& req) {
    if (!req.has_header("Origin")) return true;  // same-origin GETs carry none
    const std::string origin = req.get_header_value("Origin");
    return origin == self_origin || origin == "http://" + allowed_hosts[1];
  };

  server.Post(R"(/__ipc/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    if (!origin_allowed(req)) {
      res.status = 403;
      res.set_content("the command channel answers only this application's pages", "text/plain");
      return;
    }
    IpcRequest ipc;
    auto name = percent_decode_path(req.matches[1].str());
    ipc.name = name.value_or("");
    for (const auto& [key, value] : req.headers) {
      std::string lower = key;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ipc.headers[lower] = value;
    }
    ipc.binary = req.get_header_value("Content-Type").rfind("application/octet-stream", 0) == 0;
    ipc.body = req.body;
    IpcResponse answer = bridge.dispatch(ipc);
    res.status = answer.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer.body, answer.content_type.c_str());
  });

  server.Get("/__ipc/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!origin_allowed(req) || !bridge.has_valid_key(req.get_param_value("key"))) {
      res.status = 403;
      res.set_content("the event stream answers only this application's pages", "text/plain");
      return;
    }
    auto seen = std::make_shared<std::size_t>(hub.sequence());
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [&hub, seen](size_t, httplib::DataSink& sink) {
      auto [events, sequence] = hub.wait(*seen);
      *seen = sequence;
      std::string chunk = events.empty() ? std::string(": keep-alive\n\n") : std::string();
      for (const auto& e : events) chunk += "data: " + e + "\n\n";
      return sink.write(chunk.data(), chunk.size());
    });
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/__ipc/", 0) == 0) {
      res.status = 404;
      return;
    }
    PageResponse page = serve_page_request(context, req.target, self_origin);
    res.status = page.status;
    if (!page.content_security_policy.empty()) {
      res.set_header("Content-Security-Policy", page.content_security_policy);
      page.body = inject_into_html(page.body, scripts);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_content(page.body, page.content_type.c_str());
  });

  // Tests read which library server this build talks to from this line.
  std::cout << "library server " << context.config.server_origin << std::endl;
  std::cout << "listening on " << self_origin << "/" << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace safhar
