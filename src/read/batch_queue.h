// The bounded hand-over of event batches from the parsing thread to the tree
// builder, and of the builder's demand for a count back to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>

#include "read/read_event.h"
#include "threads/bounded_queue.h"

namespace specsplice {

class BatchQueue {
 public:
  explicit BatchQueue(std::size_t capacity) : batches_(capacity) {}

  // Producer: waits for room; false once `stop` is requested.
  bool push(EventBatch batch, std::stop_token stop) {
    return batches_.push(std::move(batch), stop);
  }
  // Producer: waits until the consumer wants the document to hold more than
  // `count` events; the count it wants, or nothing once `stop` is requested.
  std::optional<std::uint64_t> wait_for_demand(std::uint64_t count, std::stop_token stop);
  // Producer: see BoundedQueue::fail.
  void fail(std::exception_ptr failure) { batches_.fail(std::move(failure)); }
  // Producer: an emptied batch to fill again, keeping its storage, or a new one.
  EventBatch take_spare() { return batches_.take_spare(); }

  // Consumer: waits for the next batch.
  EventBatch pop() { return batches_.pop(); }
  // Consumer: hands a batch it is done with back for filling again.
  void give_back(EventBatch batch) { batches_.give_back(std::move(batch)); }
  // Consumer: asks for the document to hold at least `count` events.
  void demand(std::uint64_t count);

 private:
  BoundedQueue<EventBatch> batches_;
  // Guarded by the queue's lock.
  std::uint64_t wanted_count_ = 0;
};

}  // namespace specsplice
