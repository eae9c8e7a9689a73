#include "write/walked_events.h"

#include <cstddef>
#include <exception>
#include <stop_token>
#include <utility>

#include "write/tree_events.h"

namespace specsplice {

namespace {

// Small enough to stay in the caches while the other thread reads them.
constexpr std::size_t kBatchEvents = 1024;
// Batches in flight: enough to smooth out uneven nodes.
constexpr std::size_t kQueuedBatches = 4;

class BatchingSink final : public EventSink {
 public:
  BatchingSink(BoundedQueue<EmitterBatch>& queue, std::stop_token stop)
      : queue_(queue), stop_(std::move(stop)) {
    start_batch();
  }

  Result<void> take(EmitterEvent event) override {
    batch_.events.push_back(std::move(event));
    if (batch_.events.size() < kBatchEvents) return {};
    if (!queue_.push(std::move(batch_), stop_)) {
      // The consumer has gone; nobody sees this.
      return YamlError::message("writing stopped");
    }
    start_batch();
    return {};
  }

  void finish(Result<void> outcome) {
    batch_.outcome = std::move(outcome);
    queue_.push(std::move(batch_), stop_);
  }

 private:
  void start_batch() {
    batch_ = queue_.take_spare();
    batch_.events.reserve(kBatchEvents);
  }

  BoundedQueue<EmitterBatch>& queue_;
  std::stop_token stop_;
  EmitterBatch batch_;
};

void walk(std::stop_token stop, const YamlNode& root, BoundedQueue<EmitterBatch>& queue) {
  // No exception leaves the thread: a failure goes to the consumer.
  try {
    BatchingSink sink(queue, stop);
    Result<void> walked = walk_tree_events(root, sink);
    if (!stop.stop_requested()) sink.finish(std::move(walked));
  } catch (...) {
    queue.fail(std::current_exception());
  }
}

}  // namespace

WalkedEvents::WalkedEvents(const YamlNode& root)
    : queue_(kQueuedBatches), walking_thread_(walk, std::cref(root), std::ref(queue_)) {}

}  // namespace specsplice
