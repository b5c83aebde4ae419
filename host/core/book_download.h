// Downloads a book straight into the book store: the host fetches the file
// itself and streams it into the partial file, so a large book never passes
// through the page (the page's uploads over the command channel were the
// ceiling of a save). Only addresses on the library server's or its CDN's
// origin are fetched. The partial file is committed when the download is
// complete and discarded on any failure or cancellation, so an earlier saved
// copy of the same book stays intact until the new one is whole.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "book_store.h"
#include "result.h"

namespace safhar {

class BookDownloads {
 public:
  // (received, total; total 0 when the server states no length)
  using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;

  BookDownloads(std::shared_ptr<const BookStore> store, std::vector<std::string> allowed_origins);

  // The error text when `url` may not be fetched, else nullopt.
  std::optional<std::string> refusal(const std::string& url) const;

  // Downloads `url` as book `id`; answers the saved size. One download per id at a time.
  Result<std::uint64_t> download(const std::string& id, const std::string& url, const Progress& progress);

  // Asks the running download of `id` to stop; false when none runs.
  bool cancel(const std::string& id);

  static constexpr std::uint64_t kPieceBytes = 8u << 20;

 private:
  std::shared_ptr<const BookStore> store_;
  std::vector<std::string> allowed_origins_;  // "scheme://host:port", effective port written out
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace safhar
