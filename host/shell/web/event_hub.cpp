/*
 * Keeps a bounded queue of numbered events that each stream reads at its own pace. publish and
 * open wake all waiters, and next then checks its own stream under the shared mutex.
 */
#include "event_hub.h"

#include <algorithm>

namespace safhar {

EventHub::EventHub(std::size_t max_streams) : max_streams_(std::max<std::size_t>(1, max_streams)) {}

void EventHub::publish(std::string data) {
  std::lock_guard lock(mutex_);
  events_.push_back({++sequence_, std::move(data)});
  if (events_.size() > kKeptEvents) events_.pop_front();
  changed_.notify_all();
}

std::shared_ptr<EventHub::Stream> EventHub::open(std::optional<std::uint64_t> last_seen) {
  auto stream = std::make_shared<Stream>();
  std::lock_guard lock(mutex_);
  // A number above sequence_ cannot be resumed from: 900 when only 3 events exist starts at 3.
  stream->seen = last_seen && *last_seen <= sequence_ ? *last_seen : sequence_;
  while (streams_.size() >= max_streams_) {
    streams_.front()->ended = true;
    // The reader's shared_ptr keeps the ended stream alive, so next can still report the end; a
    // later close finds nothing to remove.
    streams_.pop_front();
  }
  streams_.push_back(stream);
  changed_.notify_all();
  return stream;
}

EventHub::Batch EventHub::next(Stream& stream, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return stream.ended || sequence_ != stream.seen; });
  Batch batch;
  batch.ended = stream.ended;
  for (const auto& e : events_)
    if (e.id > stream.seen) batch.events.push_back(e);
  stream.seen = sequence_;
  return batch;
}

void EventHub::close(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.remove(stream);
}

std::size_t EventHub::open_streams() {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

}  // namespace safhar
