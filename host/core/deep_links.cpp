/*
 * Keeps the latest recognised launch link under a mutex; schemes_ is read without the lock because
 * nothing changes it after construction.
 */
#include "deep_links.h"

#include "url.h"

namespace safhar {

std::optional<std::string> DeepLinks::recognise(const std::vector<std::string>& argv) {
  // The program path plus one argument makes two; other counts leave the current link untouched.
  if (argv.size() != 2) return std::nullopt;
  auto url = parse_absolute_url(argv[1]);
  if (!url) return std::nullopt;
  for (const auto& scheme : schemes_) {
    if (url->scheme == scheme) {
      std::lock_guard lock(mutex_);
      current_ = {url->serialised};
      return url->serialised;
    }
  }
  return std::nullopt;
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace safhar
