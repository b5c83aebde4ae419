#include "host_context.h"

#include <sys/random.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "app_data_dir.h"
#include "file_reading.h"

namespace safhar {

std::string random_key() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n <= 0) throw std::runtime_error("no system randomness for the bridge key");
    filled += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) { out += hex[b >> 4]; out += hex[b & 15]; }
  return out;
}

bool secrets_equal(const std::string& expected, const std::string& presented) {
  if (expected.empty() || presented.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  return diff == 0;
}

std::unique_ptr<HostContext> build_host_context(const AssetTable& assets) {
  auto context = std::make_unique<HostContext>();
  context->config = build_app_config();
  if (context->config.server_origin.empty()) throw std::runtime_error("the build's server origin is not a valid origin");
  context->assets = &assets;
  context->deep_links = std::make_unique<DeepLinks>(context->config.deep_link_schemes);
  context->ipc_key = random_key();
  auto dir = resolve_app_data_dir(context->config.identifier);
  if (dir) context->app_data_dir = *dir;
  else context->app_data_error = dir.error();
  return context;
}

void run_setup_hook(HostContext& context) {
  if (context.app_data_dir.empty()) {
    std::cerr << "fs scope: could not resolve the app data dir: " << context.app_data_error << "\n";
    return;
  }
  // The web view's own data is never the page's to touch, whatever is granted.
  context.fs_scope.deny_directory(context.app_data_dir / kWebViewDataDirName);
  const auto books = context.book_dir();
  // Owner-only: saved books are the reader's own business.
  (void)create_private_directories(books);  // errors show up in the grant below
  auto granted = context.fs_scope.allow_directory(books);
  if (!granted) std::cerr << "fs scope: could not allow " << books.string() << ": " << granted.error() << "\n";
  // Nothing of this run is in flight yet, so every leftover is an earlier run's.
  remove_leftovers(books, context.started_at);
}

}  // namespace safhar
