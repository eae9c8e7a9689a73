/*
 * Hands event batches from a producer to a consumer under one mutex and one condition variable;
 * every change notifies all waiters, and each wait rechecks its own predicate. push blocks while
 * capacity batches are queued, and pop blocks while none are queued. demand raises a wanted count
 * that only grows, and wait_for_demand reports it. Emptied batches return through give_back and
 * take_spare, so their storage is filled again.
 */
#include "read/batch_queue.h"

#include <utility>

namespace specsplice {

bool BatchQueue::push(EventBatch batch, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The stop-token overload of wait returns the predicate's value, so false means a stop was
  // requested while the queue was still full.
  if (!changed_.wait(lock, stop, [this] { return batches_.size() < capacity_; })) return false;
  batches_.push_back(std::move(batch));
  lock.unlock();
  changed_.notify_all();
  return true;
}

std::optional<std::uint64_t> BatchQueue::wait_for_demand(std::uint64_t count,
                                                         std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait(lock, stop, [&] { return wanted_count_ > count; })) return std::nullopt;
  return wanted_count_;
}

void BatchQueue::fail(std::exception_ptr failure) {
  {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  changed_.notify_all();
}

EventBatch BatchQueue::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !batches_.empty() || failure_; });
  // Queued batches are delivered before a stored failure, which is raised only once none remain.
  if (batches_.empty()) std::rethrow_exception(failure_);
  EventBatch batch = std::move(batches_.front());
  batches_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return batch;
}

EventBatch BatchQueue::take_spare() {
  const std::lock_guard lock(mutex_);
  if (spares_.empty()) return EventBatch();
  EventBatch spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

void BatchQueue::give_back(EventBatch batch) {
  batch.clear();
  const std::lock_guard lock(mutex_);
  // More spares than batches in flight would never be used.
  if (spares_.size() <= capacity_) spares_.push_back(std::move(batch));
}

void BatchQueue::demand(std::uint64_t count) {
  {
    const std::lock_guard lock(mutex_);
    // A request at or below the current count changes nothing and wakes nobody.
    if (count <= wanted_count_) return;
    wanted_count_ = count;
  }
  changed_.notify_all();
}

}  // namespace specsplice
