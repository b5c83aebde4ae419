/*
 * Streams a book from an allowed origin into the store's partial file and commits it once the
 * whole body is written. Received bytes gather in memory and are written in large pieces, each at
 * the offset the previous write returned. A map of running downloads, guarded by a mutex, holds
 * one stop flag per book id; cancel sets the flag from another thread and the download polls it.
 * Every failure after the transfer starts ends by discarding the partial file.
 */
#include "book_download.h"

#include "http_stream.h"
#include "url.h"

namespace safhar {

namespace {

std::optional<std::string> origin_of(const std::string& text) {
  auto url = parse_absolute_url(text);
  if (!url || !url->has_authority || url->host.empty()) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https") return std::nullopt;
  return url->scheme + "://" + url->host + ":" + url->effective_port();
}

}  // namespace

BookDownloads::BookDownloads(std::shared_ptr<const BookStore> store, std::vector<std::string> allowed_origins)
    : store_(std::move(store)) {
  // An origin that does not parse is dropped, and with none left every address is refused.
  for (const auto& origin : allowed_origins)
    if (auto o = origin_of(origin)) allowed_origins_.push_back(*o);
}

std::optional<std::string> BookDownloads::refusal(const std::string& text) const {
  auto url = parse_absolute_url(text);
  if (!url) return "download refused: not an absolute address";
  if (url->scheme != "http" && url->scheme != "https") return "download refused: only http and https addresses are downloaded";
  if (url->has_userinfo) return "download refused: an address with user information";
  auto origin = origin_of(text);
  for (const auto& allowed : allowed_origins_)
    if (origin && *origin == allowed) return std::nullopt;
  return "download refused: only the library server and its CDN are downloaded from";
}

Result<std::uint64_t> BookDownloads::download(const std::string& id, const std::string& url, const Progress& progress) {
  using R = Result<std::uint64_t>;
  if (auto bad = book_id_error(id)) return R::fail(*bad);
  if (auto refused = refusal(url)) return R::fail(*refused);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    // The test and the insertion share one lock, so two calls for the same id cannot both pass.
    if (running_.count(id)) return R::fail("this book is already being downloaded");
    running_[id] = stop;
  }
  // Frees the id on every return below. It is declared after the duplicate check, so a refused
  // second call does not erase the first one's entry.
  struct Release {
    BookDownloads* self;
    const std::string& id;
    ~Release() { std::lock_guard lock(self->mutex_); self->running_.erase(id); }
  } release{this, id};

  std::string pending;
  pending.reserve(kPieceBytes);
  std::uint64_t written = 0;
  std::uint64_t total = 0;
  std::optional<std::string> write_error;
  auto flush = [&]() -> bool {
    // An empty final piece must not reach the store: at offset 0 it would create an empty partial
    // file.
    if (pending.empty()) return true;
    auto length = store_->write_part(id, written, pending);
    if (!length) { write_error = length.error(); return false; }
    written = *length;
    pending.clear();
    return true;
  };

  // A fresh partial file: a leftover from an interrupted save never joins this one.
  store_->discard_part(id);
  HttpStreamHandlers handlers;
  handlers.on_start = [&](std::optional<std::uint64_t> length) {
    total = length.value_or(0);
    if (progress) progress(0, total);
  };
  handlers.on_data = [&](std::string_view piece) {
    if (stop->load()) return false;
    pending.append(piece);
    if (pending.size() >= kPieceBytes && !flush()) return false;
    // Counts bytes still in memory as received, so progress runs ahead of what is on disk.
    if (progress) progress(written + pending.size(), total);
    return true;
  };
  auto fetched = http_get_stream(url, handlers, [&]() -> std::optional<std::string> {
    if (write_error) return write_error;
    return stop->load() ? std::optional<std::string>("cancelled") : std::nullopt;
  });
  // The order matters: the remaining bytes are flushed only after a fetch that succeeded and was
  // not cancelled.
  const bool complete = fetched && !stop->load() && flush();
  // With a stated length of 1000 and 900 bytes written the book is discarded; a total of 0 means
  // no length to compare with.
  if (!complete || written == 0 || (total > 0 && written != total)) {
    store_->discard_part(id);
    if (!fetched) return R::fail(fetched.error());
    if (write_error) return R::fail(*write_error);
    if (stop->load()) return R::fail("cancelled");
    if (written == 0) return R::fail("download produced an empty file");
    return R::fail("the download ended after " + std::to_string(written) + " of " + std::to_string(total) + " bytes");
  }
  return store_->commit_part(id);
}

bool BookDownloads::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(id);
  if (it == running_.end()) return false;
  // Only raises the flag; the download removes its own entry when it returns.
  it->second->store(true);
  return true;
}

}  // namespace safhar
