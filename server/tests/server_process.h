// Starts the real server binary on a free port with a fresh database and
// stops it at the end of the test; requests go over real HTTP.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace safhar::testing {

using json = nlohmann::json;

class ServerProcess {
 public:
  // `extra_args` go to the serve command; `seed_manifest` (optional) is
  // imported into the fresh database before the server starts.
  // `copy_db` (optional) is copied in as the database instead.
  explicit ServerProcess(std::vector<std::string> extra_args = {},
                         const std::string& seed_manifest = "", const std::string& copy_db = "");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& db_path() const { return db_path_; }
  httplib::Client client() const;

  // Runs the binary with a data command (scale, mutate, import) on this database.
  void run_tool(const std::vector<std::string>& args) const;

 private:
  std::string dir_;
  std::string db_path_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs the binary with a data command on a database of the caller's.
void run_server_tool(const std::vector<std::string>& args);

// Helpers that parse a JSON answer (empty json when the body is not JSON).
json body_json(const httplib::Result& r);
httplib::Headers bearer(const std::string& token);

// Writes a small manifest (authors, categories, works, files, a user) into
// `dir` and returns its path; used by the catalogue and file tests.
std::string write_small_manifest(const std::string& dir);

// Opens the sign-in page and returns the one-time token of its forms.
std::string sign_in_form_token(httplib::Client& c);

// Signs a user in through the desktop page flow; returns the exchange answer.
json sign_in(const ServerProcess& server, const std::string& email);

}  // namespace safhar::testing
