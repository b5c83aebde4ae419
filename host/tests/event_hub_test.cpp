/*
 * Checks how published events reach open streams: next hands a stream the events waiting for it or
 * gives up after the timeout, and an event id lets a new stream continue after an ended one.
 */
#include "event_hub.h"

#include <gtest/gtest.h>

namespace safhar {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> data_of(const EventHub::Batch& batch) {
  std::vector<std::string> out;
  for (const auto& e : batch.events) out.push_back(e.data);
  return out;
}

TEST(EventHub, AStreamReceivesOnlyEventsAfterItOpened) {
  EventHub hub(4);
  hub.publish("before");
  auto stream = hub.open(std::nullopt);
  hub.publish("a");
  hub.publish("b");
  // Both events arrive in one batch. The second call finds nothing left and returns empty, so
  // events are not delivered twice.
  EXPECT_EQ(data_of(hub.next(*stream, 10ms)), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(hub.next(*stream, 10ms).events.empty());
}

TEST(EventHub, TheLimitEndsTheOldestStreamWhichResumesWhereItLeftOff) {
  EventHub hub(2);
  auto first = hub.open(std::nullopt);
  auto second = hub.open(std::nullopt);
  hub.publish("one");
  auto seen = hub.next(*first, 10ms);
  ASSERT_EQ(seen.events.size(), 1u);
  auto third = hub.open(std::nullopt);
  // Opening the third stream pushed out the first, so the count stays at the limit of 2.
  EXPECT_EQ(hub.open_streams(), 2u);
  hub.publish("two");
  auto ended = hub.next(*first, 1s);
  EXPECT_TRUE(ended.ended) << "the oldest stream is told to end at once";
  EXPECT_FALSE(hub.next(*second, 10ms).ended);
  // Its page reconnects with the last id it saw and misses nothing.
  auto resumed = hub.open(seen.events.back().id);
  EXPECT_EQ(data_of(hub.next(*resumed, 10ms)), (std::vector<std::string>{"two"}));
}

TEST(EventHub, AnUnknownLastIdStartsWithNewEvents) {
  EventHub hub(2);
  hub.publish("old");
  // No event has this id, so there is no place to resume from and "old" is not replayed.
  auto stream = hub.open(999);
  hub.publish("new");
  EXPECT_EQ(data_of(hub.next(*stream, 10ms)), (std::vector<std::string>{"new"}));
}

}  // namespace
}  // namespace safhar
