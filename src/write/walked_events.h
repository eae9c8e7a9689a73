// A tree's events, walked on a thread of their own and handed over in
// batches, so that the emitter runs beside the walk.
#pragma once

#include <optional>
#include <thread>
#include <vector>

#include "error/result.h"
#include "model/yaml_node.h"
#include "threads/bounded_queue.h"
#include "write/libyaml_emitter.h"

namespace specsplice {

struct EmitterBatch {
  std::vector<EmitterEvent> events;
  // On the last batch: how the walk ended, after its events.
  std::optional<Result<void>> outcome;

  void clear() {
    events.clear();
    outcome.reset();
  }
};

class WalkedEvents {
 public:
  // Borrows the tree, which must outlive this and stay as it is.
  explicit WalkedEvents(const YamlNode& root);
  WalkedEvents(const WalkedEvents&) = delete;
  WalkedEvents& operator=(const WalkedEvents&) = delete;
  // Stops the walk, wherever it is; events not taken are dropped.
  ~WalkedEvents() = default;

  // Waits for the next batch; the last one has an outcome.
  EmitterBatch next() { return queue_.pop(); }
  // A batch whose events have all been taken.
  void give_back(EmitterBatch batch) { queue_.give_back(std::move(batch)); }

 private:
  BoundedQueue<EmitterBatch> queue_;
  // Declared last, so that it stops before the queue goes away.
  std::jthread walking_thread_;
};

}  // namespace specsplice
