/*
 * Runs the server binary as a child process on a database in a temporary directory, and supplies
 * the HTTP helpers tests use against it. The constructor fills the database first, then starts the
 * server and waits for its listening line, so a finished object holds a port that can be asked at
 * once. Data commands run as separate processes of the same binary; each is waited for, and a
 * status other than zero becomes an exception. The remaining helpers parse answers, walk the
 * sign-in pages and write a small import manifest with its files.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace safhar::testing {
namespace {

// mkdtemp replaces the six X's in place and creates the directory, so the template must be a
// writable string and is itself the result.
std::string make_temp_dir() {
  std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/safhar-server-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Returns the exit status of the program, 127 when it could not be executed, or -1 when a signal
// ended it. Only stdout is silenced; messages on stderr still reach the test log.
int run_and_wait(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves without running the test process's exit handlers
    // or flushing its copied stdio buffers a second time.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The copy comes before the import, so with both arguments given the manifest goes into the copied
// database. The import has finished before the fork, so the server starts on complete data.
ServerProcess::ServerProcess(std::vector<std::string> extra_args, const std::string& seed_manifest,
                             const std::string& copy_db)
    : dir_(make_temp_dir()), db_path_(dir_ + "/library.db") {
  if (!copy_db.empty()) {
    std::ifstream in(copy_db, std::ios::binary);
    std::ofstream(db_path_, std::ios::binary) << in.rdbuf();
  }
  if (!seed_manifest.empty()) run_tool({"import", "--db", db_path_, "--manifest", seed_manifest});
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // The write end becomes the server's stdout; both original descriptors are then surplus in the
    // child.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Port 0 lets the system choose a free port, which the parent learns from the line the server
    // prints.
    std::vector<std::string> args = {SAFHAR_SERVER_BINARY, "serve", "--port", "0", "--db", db_path_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its own write end: with it open, the read below would never see end of
  // file and would hang if the server died before printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) throw std::runtime_error("server did not start: " + line);
  port_ = std::stoi(line.substr(prefix.size()));
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    // Waiting reaps the child and makes sure it has ended before its database directory is
    // deleted.
    waitpid(pid_, &status, 0);
  }
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (std::system(cmd.c_str()) != 0) std::perror("rm");
}

httplib::Client ServerProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return c;
}

void ServerProcess::run_tool(const std::vector<std::string>& args) const { run_server_tool(args); }

void run_server_tool(const std::vector<std::string>& args) {
  std::vector<std::string> full = {SAFHAR_SERVER_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  // args holds the command name first, then its options; that name is what the error reports.
  if (run_and_wait(full) != 0) throw std::runtime_error("tool failed: " + args.at(0));
}

// A failed request and a body that is not JSON both give a null value. Passing false to parse
// turns its exceptions into a discarded value, which is replaced here.
json body_json(const httplib::Result& r) {
  if (!r) return json();
  auto j = json::parse(r->body, nullptr, false);
  return j.is_discarded() ? json() : j;
}

httplib::Headers bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

std::string sign_in_form_token(httplib::Client& c) {
  auto page = c.Get("/api/auth/google?client=desktop");
  if (!page || page->status != 200) throw std::runtime_error("no sign-in page");
  const std::string marker = "name=\"form_token\" value=\"";
  auto pos = page->body.find(marker);
  if (pos == std::string::npos) throw std::runtime_error("no form token");
  pos += marker.size();
  // pos now stands on the first character of the token, and the length runs up to the next quote.
  return page->body.substr(pos, page->body.find('"', pos) - pos);
}

// The token page and the form post share one client. The client does not follow redirects by
// default, so the 302 and its Location header can be read here.
json sign_in(const ServerProcess& server, const std::string& email) {
  auto c = server.client();
  auto page = c.Post("/api/auth/google/desktop",
                     httplib::Params{{"email", email}, {"form_token", sign_in_form_token(c)}});
  if (!page || page->status != 302) throw std::runtime_error("sign-in page did not redirect");
  auto location = page->get_header_value("Location");
  auto pos = location.find("code=");
  if (pos == std::string::npos) throw std::runtime_error("no code in " + location);
  // Everything after "code=" (5 characters) is taken as the code, so it has to be the last
  // parameter: "?code=abc" yields "abc".
  auto r = c.Post("/api/auth/desktop/exchange", json{{"code", location.substr(pos + 5)}}.dump(),
                  "application/json");
  return body_json(r);
}

std::string write_small_manifest(const std::string& dir) {
  // The filler brings the file to 7105 bytes, enough for requests that ask for parts of it.
  std::string pdf = "%PDF-1.4\n";
  for (int i = 0; i < 400; ++i) pdf += "% filler line " + std::to_string(i) + "\n";
  pdf += "%%EOF\n";
  {
    std::ofstream(dir + "/book.pdf", std::ios::binary) << pdf;
    std::ofstream(dir + "/cover.png", std::ios::binary) << "\x89PNG\r\n\x1a\nfake";
  }
  // The entries differ on purpose in shape: work 1 has two volumes, one with a space, parentheses
  // and Arabic in its key; work 2 has vowel marks in its title and shares a storage key with work
  // 1; work 3 has an empty volume list; work 4 has none at all and only a Latin title. Author and
  // category numbers refer to the ids above them, so renumbering one means changing both.
  json m = {
      {"centuries", {4, 7, 13}},
      {"categories",
       {{{"id", 1}, {"slug", "fiqh"}, {"name", "Fiqh (الفقه الإسلامي)"}, {"name_arabic", "الفقه الإسلامي"},
         {"name_urdu", "فقہ اسلامی"}, {"is_main", true}},
        {{"id", 2}, {"slug", "hadith"}, {"name", "Hadith (الحديث الشريف)"}, {"name_arabic", "الحديث الشريف"},
         {"name_urdu", "حدیث شریف"}, {"is_main", true}}}},
      {"authors",
       {{{"id", 1}, {"slug", "al-bukhari"}, {"name_arabic", "البخاري"}, {"name_latin", "Al-Bukhari"},
         {"death_year_hijri", 256}},
        {{"id", 2}, {"slug", "al-nawawi"}, {"name_arabic", "النووي"}, {"name_latin", "Al-Nawawi"},
         {"death_year_hijri", 676}},
        {{"id", 3}, {"slug", "raza-khan"}, {"name_arabic", "أحمد رضا خان"}, {"name_urdu", "احمد رضا خان"},
         {"death_year_hijri", 1340}},
        {{"id", 4}, {"slug", "unknown"}, {"name_arabic", "مجهول"}}}},
      {"files",
       {{{"key", "books/sahih/vol-1.pdf"}, {"path", "book.pdf"}, {"content_type", "application/pdf"}},
        {{"key", "books/sahih/vol 2 (شرح).pdf"}, {"path", "book.pdf"}, {"content_type", "application/pdf"}},
        {{"key", "covers/sahih.png"}, {"path", "cover.png"}, {"content_type", "image/png"}}}},
      {"works",
       {{{"id", 1}, {"slug", "sahih-al-bukhari"}, {"title_arabic", "صحيح البخاري"},
         {"title_latin", "Sahih al-Bukhari"}, {"author", 1}, {"category", 2}, {"language", "arabic"},
         {"cover_key", "covers/sahih.png"}, {"created_at", "2024-01-01T00:00:00.000Z"},
         {"volumes",
          {{{"volume_number", 1}, {"storage_key", "books/sahih/vol-1.pdf"}, {"page_count", 4}},
           {{"volume_number", 2}, {"storage_key", "books/sahih/vol 2 (شرح).pdf"}, {"page_count", 4}}}}},
        {{"id", 2}, {"slug", "riyad-al-salihin"}, {"title_arabic", "رِيَاضُ الصَّالِحِينَ"},
         {"title_latin", "Riyad al-Salihin"}, {"author", 2}, {"category", 2}, {"language", "arabic"},
         {"created_at", "2024-02-01T00:00:00.000Z"},
         {"volumes", {{{"volume_number", 1}, {"storage_key", "books/sahih/vol-1.pdf"}}}}},
        {{"id", 3}, {"slug", "fatawa-razawiyya"}, {"title_arabic", "فتاوى رضوية"},
         {"title_urdu", "فتاویٰ رضویہ"}, {"author", 3}, {"category", 1}, {"language", "urdu"},
         {"created_at", "2024-03-01T00:00:00.000Z"}, {"volumes", json::array()}},
        {{"id", 4}, {"slug", "anonymous-notes"}, {"title_latin", "Anonymous Notes"}, {"author", 4},
         {"category", 1}, {"language", "english"}, {"created_at", "2024-04-01T00:00:00.000Z"}}}},
      {"users", {{{"email", "reader@example.org"}, {"display_name", "Demo Reader"}, {"read_later", {1}}}}},
      {"site_content", {{"support_us", "Support the library"}}}};
  // The temporary stream closes at the end of the statement, so the manifest is on disk before its
  // path is returned.
  std::ofstream(dir + "/manifest.json") << m.dump(2);
  return dir + "/manifest.json";
}

}  // namespace safhar::testing
