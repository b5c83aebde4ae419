#include "http_support.h"

#include <iostream>
#include <regex>

#include "tokens.h"

namespace safhar {

void send_json(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");  // cpp-httplib would Brotli-compress the bare type at its slowest setting
}

void send_json_text(httplib::Response& res, std::string body, int status) {
  res.status = status;
  res.set_content(std::move(body), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
  send_json(res, json{{"error", message}}, status);
}

namespace {

// cpp-httplib cuts every answer to the request's byte ranges after the
// handler, JSON and errors included, without clamping them to the body. No
// answer of this server wants that: files serve their ranges themselves.
// The request object is the library's own mutable one, handed over as const.
void drop_library_ranges(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).ranges.clear();
}

}  // namespace

void add_route(App& app, Method method, const std::string& pattern, Handler handler) {
  auto wrapped = [&app, handler = std::move(handler)](const httplib::Request& req,
                                                      httplib::Response& res) {
    drop_library_ranges(req);
    try {
      auto lock = app.db.lock();
      handler(req, res);
    } catch (const HttpError& e) {
      send_error(res, e.status, e.message);
    } catch (const std::exception& e) {
      std::cerr << "error: " << req.method << " " << req.path << ": " << e.what() << std::endl;
      send_error(res, 500, "Internal server error");
    }
  };
  switch (method) {
    case Method::Get:
      app.get_routes.emplace_back(std::regex(pattern), wrapped);
      app.server.Get(pattern, wrapped);
      break;
    case Method::Post: app.server.Post(pattern, wrapped); break;
    case Method::Put: app.server.Put(pattern, wrapped); break;
    case Method::Patch: app.server.Patch(pattern, wrapped); break;
    case Method::Delete: app.server.Delete(pattern, wrapped); break;
  }
}

json json_body(const httplib::Request& req) {
  if (req.body.empty()) throw HttpError{400, "Request body must be a JSON object"};
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw HttpError{400, "Malformed JSON body"};
  if (!body.is_object()) throw HttpError{400, "Request body must be a JSON object"};
  return body;
}

std::optional<std::string> body_string(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError{400, std::string("Field '") + key + "' must be a string"};
  return it->get<std::string>();
}

std::optional<std::int64_t> body_int(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    if (auto v = parse_int(it->get<std::string>())) return v;
  }
  throw HttpError{400, std::string("Field '") + key + "' must be an integer"};
}

std::optional<std::int64_t> parse_int(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t i = 0;
  bool neg = false;
  if (text[0] == '-') {
    neg = true;
    i = 1;
    if (text.size() == 1) return std::nullopt;
  }
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return neg ? -v : v;
}

std::optional<std::string> query(const httplib::Request& req, const char* name,
                                 std::size_t max_len) {
  if (!req.has_param(name)) return std::nullopt;
  auto v = req.get_param_value(name);
  if (v.size() > max_len)
    throw HttpError{400, std::string("Parameter '") + name + "' is too long"};
  return v;
}

int query_limit(const httplib::Request& req, int def, int max) {
  auto text = query(req, "limit", 20);
  if (!text || text->empty()) return def;
  auto v = parse_int(*text);
  // An over-long number is still a number: clamp it like any other.
  if (!v && text->find_first_not_of("0123456789") == std::string::npos) return max;
  if (!v) throw HttpError{400, "Parameter 'limit' must be an integer"};
  if (*v < 1) return 1;
  return static_cast<int>(std::min<std::int64_t>(*v, max));
}

std::int64_t query_offset(const httplib::Request& req, std::int64_t max) {
  auto text = query(req, "offset", 20);
  if (!text || text->empty()) return 0;
  auto v = parse_int(*text);
  if (!v || *v < 0) throw HttpError{400, "Parameter 'offset' must be a non-negative integer"};
  return std::min(*v, max);
}

std::optional<std::int64_t> query_id(const httplib::Request& req, const char* name) {
  auto text = query(req, name, 20);
  if (!text || text->empty() || *text == "0" || *text == "all") return std::nullopt;
  auto v = parse_int(*text);
  if (!v || *v <= 0)
    throw HttpError{400, std::string("Parameter '") + name + "' must be a positive integer id"};
  return v;
}

std::int64_t path_id(const httplib::Request& req, int match, const char* what) {
  auto v = parse_int(req.matches[match].str());
  if (!v || *v <= 0) throw HttpError{400, std::string("Invalid ") + what + " id"};
  return *v;
}

std::string bearer_token(const httplib::Request& req) {
  auto header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return "";
  return header.substr(prefix.size());
}

std::optional<std::int64_t> optional_user(App& app, const httplib::Request& req) {
  auto token = bearer_token(req);
  if (token.empty()) return std::nullopt;
  auto st = app.db.prepare(
      "SELECT user_id FROM access_tokens WHERE token_hash = ?1 AND expires_at > ?2");
  st.bind(1, sha256_hex(token)).bind(2, now_ms());
  if (!st.step()) throw HttpError{401, "Sign-in required or session expired"};
  return st.int64(0);
}

std::int64_t require_user(App& app, const httplib::Request& req) {
  auto user = optional_user(app, req);
  if (!user) throw HttpError{401, "Sign-in required or session expired"};
  return *user;
}

bool is_allowed_origin(const std::string& origin) {
  if (origin == "safhar-app://app") return true;
  static const std::regex loopback(R"(^http://(127\.0\.0\.1|localhost)(:[0-9]{1,5})?$)");
  return std::regex_match(origin, loopback);
}

void install_cors_and_errors(App& app) {
  // Preflights: answered for every path; the headers come from the post-routing hook.
  app.server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
  });
  app.server.set_error_handler([&app](const httplib::Request& req, httplib::Response& res) {
    drop_library_ranges(req);
    // The library answers 416 before routing to a Range header it cannot
    // parse ("items=0-5", "bytes=5-2", "BYTES=0-3"). HTTP says to ignore an
    // invalid one, so a GET is routed here after all; the file routes read
    // the header themselves.
    if (res.status == 416 && res.body.empty() && (req.method == "GET" || req.method == "HEAD")) {
      auto& mutable_req = const_cast<httplib::Request&>(req);
      for (auto& [pattern, handler] : app.get_routes) {
        if (std::regex_match(req.path, mutable_req.matches, pattern)) {
          res.status = 200;
          handler(req, res);
          return;
        }
      }
      res.status = 404;
    }
    if (res.body.empty()) {
      send_error(res, res.status, res.status == 404 ? "Not found" : "Request failed");
    }
  });
  app.server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    auto origin = req.get_header_value("Origin");
    if (origin.empty() || !is_allowed_origin(origin)) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    // Range: the reader asks for a book's end by a suffix range, which is not
    // one of the ranges a page may send without asking first.
    res.set_header("Access-Control-Allow-Headers", "x-device-id, Authorization, Content-Type, Range");
    res.set_header("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges");
    res.set_header("Access-Control-Max-Age", "600");
  });
}

std::string url_encode_component(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace safhar
