// The bounded hand-over of event batches from the parsing thread to the tree
// builder, and of the builder's demand for a count back to the parser.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "read/read_event.h"

namespace specsplice {

class BatchQueue {
 public:
  explicit BatchQueue(std::size_t capacity) : capacity_(capacity) {}
  BatchQueue(const BatchQueue&) = delete;
  BatchQueue& operator=(const BatchQueue&) = delete;

  // Producer: waits for room; false once `stop` is requested.
  bool push(EventBatch batch, std::stop_token stop);
  // Producer: waits until the consumer wants the document to hold more than
  // `count` events; the count it wants, or nothing once `stop` is requested.
  std::optional<std::uint64_t> wait_for_demand(std::uint64_t count, std::stop_token stop);
  // Producer: ends the hand-over with a failure of its own (no memory), which
  // the consumer's `pop` raises on its own thread.
  void fail(std::exception_ptr failure);

  // Producer: an emptied batch to fill again, keeping its storage, or a new one.
  EventBatch take_spare();

  // Consumer: waits for the next batch.
  EventBatch pop();
  // Consumer: hands a batch it is done with back for filling again, so that
  // batches are not allocated on one thread and freed on the other.
  void give_back(EventBatch batch);
  // Consumer: asks for the document to hold at least `count` events.
  void demand(std::uint64_t count);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<EventBatch> batches_;
  std::vector<EventBatch> spares_;
  std::uint64_t wanted_count_ = 0;
  std::exception_ptr failure_;
};

}  // namespace specsplice
