// Shared plumbing of the route files: the application context, JSON
// answers and errors, query validation and the signed-in user.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "work_search.h"
#include "work_texts.h"

namespace safhar {

using json = nlohmann::json;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string db_path;
  std::string app_version = "1.0.2";
  int access_token_ttl_s = 3600;
  int refresh_token_ttl_s = 30 * 24 * 3600;
  int sign_in_code_ttl_s = 300;
  int client_errors_per_minute = 30;
  // Scan only serves the search benchmark's baseline.
  SearchMode search_mode = SearchMode::Index;
};

// Thrown by handlers; becomes { "error": message } with the status.
struct HttpError {
  int status;
  std::string message;
};

struct App {
  App(Database& database, ServerOptions options) : db(database), opts(std::move(options)) {}
  Database& db;
  ServerOptions opts;
  httplib::Server server;
  // The works' search texts in memory, for searches ranked by relevance.
  WorkTextsCache work_texts;
  // "http://127.0.0.1:<port>", known once the socket is bound.
  std::string base_url;
  // The GET routes as registered, for a request the library refused before
  // routing (see install_cors_and_errors).
  std::vector<std::pair<std::regex, std::function<void(const httplib::Request&, httplib::Response&)>>>
      get_routes;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
enum class Method { Get, Post, Put, Patch, Delete };

// Registers a handler that runs under the database lock and turns
// HttpError and any other exception into a JSON error answer.
void add_route(App& app, Method method, const std::string& pattern, Handler handler);

void send_json(httplib::Response& res, const json& body, int status = 200);
// An answer already written as JSON text (json_text.h).
void send_json_text(httplib::Response& res, std::string body, int status = 200);
void send_error(httplib::Response& res, int status, const std::string& message);

// The JSON object of the request body; 400 when it is missing or malformed.
json json_body(const httplib::Request& req);
// Optional members of a body, type-checked (400 on a wrong type).
std::optional<std::string> body_string(const json& body, const char* key);
std::optional<std::int64_t> body_int(const json& body, const char* key);

// Query parameters. Integers must be plain decimal; limits are clamped to
// [1, max]; offsets must not be negative; ids must be positive.
std::optional<std::string> query(const httplib::Request& req, const char* name,
                                 std::size_t max_len = 200);
int query_limit(const httplib::Request& req, int def, int max);
std::int64_t query_offset(const httplib::Request& req, std::int64_t max = 10'000'000);
std::optional<std::int64_t> query_id(const httplib::Request& req, const char* name);
std::optional<std::int64_t> parse_int(std::string_view text);
std::int64_t path_id(const httplib::Request& req, int match, const char* what);

// The signed-in user of a request. optional_user: nullopt without a token,
// 401 for a token that is not (or no longer) valid, so the page refreshes it
// instead of being answered as a stranger. require_user: 401 without one too.
std::string bearer_token(const httplib::Request& req);  // empty when none is presented
std::optional<std::int64_t> optional_user(App& app, const httplib::Request& req);
std::int64_t require_user(App& app, const httplib::Request& req);

// Page origins allowed to call this server cross-origin.
bool is_allowed_origin(const std::string& origin);
void install_cors_and_errors(App& app);

std::string url_encode_component(std::string_view s);

}  // namespace safhar
