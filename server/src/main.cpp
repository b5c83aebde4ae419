// safhar-library-server: the reference library server and its data tools.
#include <iostream>
#include <map>
#include <string>

#include "demo_import.h"
#include "http_support.h"
#include "parse_int_arg.h"
#include "scale_data.h"
#include "schema.h"
#include "server_app.h"
#include "tokens.h"

namespace {

const char* const kUsage = R"(usage:
  safhar-library-server [serve] --db PATH [--port N] [--app-version V]
        [--access-token-ttl SECONDS] [--refresh-token-ttl SECONDS]
        [--client-errors-per-minute N] [--search index|scan]
  safhar-library-server import --db PATH --manifest FILE
  safhar-library-server scale  --db PATH [--count N] [--seed S]
  safhar-library-server mutate --db PATH [--change K] [--delete K] [--seed S]
  safhar-library-server publish-article --db PATH --id N   (the editors' decision)
)";

struct Args {
  std::string command = "serve";
  std::map<std::string, std::string> options;
};

bool parse_args(int argc, char** argv, Args& args) {
  int i = 1;
  if (i < argc && argv[i][0] != '-') args.command = argv[i++];
  for (; i < argc; ++i) {
    std::string key = argv[i];
    if (key == "--help" || key == "-h") return false;
    if (key.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::cerr << "unexpected argument: " << key << "\n";
      return false;
    }
    args.options[key.substr(2)] = argv[++i];
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace safhar;
  Args args;
  if (!parse_args(argc, argv, args)) {
    std::cerr << kUsage;
    return 2;
  }
  auto opt = [&](const char* name, const std::string& def = "") {
    auto it = args.options.find(name);
    return it == args.options.end() ? def : it->second;
  };
  try {
    auto db_path = opt("db");
    if (db_path.empty()) throw std::invalid_argument("--db PATH is required");
    if (args.command == "serve") {
      ServerOptions o;
      o.db_path = db_path;
      o.port = static_cast<int>(int_arg(opt("port", "8787"), "--port", 0, 65535));
      o.app_version = opt("app-version", o.app_version);
      o.access_token_ttl_s = static_cast<int>(
          int_arg(opt("access-token-ttl", "3600"), "--access-token-ttl", 1, 365 * 86400));
      o.refresh_token_ttl_s = static_cast<int>(int_arg(
          opt("refresh-token-ttl", std::to_string(30 * 86400)), "--refresh-token-ttl", 1,
          3650 * 86400));
      o.client_errors_per_minute = static_cast<int>(
          int_arg(opt("client-errors-per-minute", "30"), "--client-errors-per-minute", 1, 100000));
      auto search = opt("search", "index");
      if (search != "index" && search != "scan")
        throw std::invalid_argument("--search must be index or scan");
      o.search_mode = search == "scan" ? SearchMode::Scan : SearchMode::Index;
      return run_server(o);
    }
    Database db(db_path);
    migrate(db);
    if (args.command == "import") {
      auto manifest = opt("manifest");
      if (manifest.empty()) throw std::invalid_argument("--manifest FILE is required");
      import_manifest(db, manifest);
      std::cout << "imported " << manifest << " into " << db_path << std::endl;
    } else if (args.command == "scale") {
      auto n = fill_synthetic_works(db, int_arg(opt("count", "200000"), "--count", 1, 10'000'000),
                                    static_cast<std::uint32_t>(int_arg(opt("seed", "1"), "--seed", 0, 1 << 30)));
      std::cout << "added " << n << " synthetic works to " << db_path << std::endl;
    } else if (args.command == "mutate") {
      auto change = int_arg(opt("change", "0"), "--change", 0, 10'000'000);
      auto remove = int_arg(opt("delete", "0"), "--delete", 0, 10'000'000);
      mutate_works(db, change, remove,
                   static_cast<std::uint32_t>(int_arg(opt("seed", "7"), "--seed", 0, 1 << 30)));
      std::cout << "changed " << change << " and deleted " << remove << " works" << std::endl;
    } else if (args.command == "publish-article") {
      auto id = int_arg(opt("id"), "--id", 1, INT64_MAX);
      auto lock = db.lock();
      db.prepare("UPDATE articles SET status = 'published', published_at = ?1, updated_at = ?1"
                 " WHERE article_id = ?2")
          .bind(1, iso_time(now_ms())).bind(2, id).run();
      if (db.changes() == 0) throw std::runtime_error("no article " + std::to_string(id));
      std::cout << "published article " << id << std::endl;
    } else {
      std::cerr << "unknown command: " << args.command << "\n" << kUsage;
      return 2;
    }
    return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
    return 1;
  }
}
