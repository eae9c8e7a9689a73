// The hand-over of batches from a producing thread to the consuming one,
// shared by reading and writing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace specsplice {

// Bounded, so that the producer stays near the consumer. Spent batches go
// back to the producer, so that their storage is not allocated on one thread
// and freed on the other. `Batch` has clear(), which keeps its storage.
template <typename Batch>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Producer: waits for room; false once `stop` is requested.
  bool push(Batch batch, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return batches_.size() < capacity_; })) return false;
    batches_.push_back(std::move(batch));
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  // Producer: ends the hand-over with a failure of its own (no memory), which
  // the consumer's `pop` raises on its own thread.
  void fail(std::exception_ptr failure) {
    update([&] {
      failure_ = std::move(failure);
      return true;
    });
  }

  // Producer: a spent batch to fill again, or a new one.
  Batch take_spare() {
    const std::lock_guard lock(mutex_);
    if (spares_.empty()) return Batch();
    Batch spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
  }

  // Consumer: waits for the next batch.
  Batch pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !batches_.empty() || failure_; });
    if (batches_.empty()) std::rethrow_exception(failure_);
    Batch batch = std::move(batches_.front());
    batches_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return batch;
  }

  // Consumer: hands a batch it is done with back for filling again.
  void give_back(Batch batch) {
    batch.clear();
    const std::lock_guard lock(mutex_);
    // More spares than batches in flight would never be used.
    if (spares_.size() <= capacity_) spares_.push_back(std::move(batch));
  }

  // Either side: waits under the queue's lock until `ready()` holds; false
  // once `stop` is requested.
  template <typename Ready>
  bool wait_until(std::stop_token stop, Ready ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait(lock, stop, ready);
  }

  // Either side: runs `change` under the queue's lock, and wakes the other
  // side when it returns true.
  template <typename Change>
  void update(Change change) {
    bool changed;
    {
      const std::lock_guard lock(mutex_);
      changed = change();
    }
    if (changed) changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Batch> batches_;
  std::vector<Batch> spares_;
  std::exception_ptr failure_;
};

}  // namespace specsplice
