// Events for the page in the browser mode, streamed as server-sent events.
// An open stream holds one HTTP worker thread for as long as it lasts, so the
// hub admits a bounded number of streams: a new one ends the oldest, whose
// page reconnects on its own and resumes after the last event it saw (each
// event carries its sequence number as the SSE id). Commands therefore always
// find free workers however many pages are open.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace safhar {

class EventHub {
 public:
  struct Event {
    std::uint64_t id;
    std::string data;
  };
  struct Stream;  // one open event stream
  struct Batch {
    std::vector<Event> events;
    bool ended = false;  // the stream was ended (a newer one took its place)
  };

  explicit EventHub(std::size_t max_streams);

  void publish(std::string data);

  // Opens a stream that first receives the events after `last_seen` (the
  // page's Last-Event-ID when it reconnects), else only new ones. Ends the
  // oldest stream when the limit is reached.
  std::shared_ptr<Stream> open(std::optional<std::uint64_t> last_seen);
  // Waits up to `wait` for events the stream has not seen.
  Batch next(Stream& stream, std::chrono::milliseconds wait);
  void close(const std::shared_ptr<Stream>& stream);

  std::size_t open_streams();

 private:
  static constexpr std::size_t kKeptEvents = 256;  // a stream further behind misses the oldest
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  std::uint64_t sequence_ = 0;
  std::size_t max_streams_;
  std::list<std::shared_ptr<Stream>> streams_;  // oldest first
};

struct EventHub::Stream {
  std::uint64_t seen = 0;
  bool ended = false;
};

}  // namespace safhar
