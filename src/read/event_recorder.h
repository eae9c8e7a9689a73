// The producing half of reading: drives libyaml's parser over one input and
// records the first document's events into batches, anchors numbered and
// aliases resolved, up to how the stream goes on after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "read/libyaml_parser.h"
#include "read/read_event.h"

namespace specsplice {

// Events per batch: handing a batch over wakes the other thread and moves its
// cache lines across; 4096 made that small beside parsing (1024 cost a
// tenth of the read on 30 MB), and a batch of about 300 KB stays in the cache.
inline constexpr std::size_t kBatchEvents = 4096;

class EventRecorder {
 public:
  // Borrows the input, which must outlive the recorder; a leading UTF-8
  // byte-order mark is passed over, as if absent.
  explicit EventRecorder(std::string_view input);
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  // Records the next events into `batch`, the outcome with the last of them.
  // Past the depth bound events are only counted, and only while the
  // document's count is below `wanted_count`.
  void fill(EventBatch& batch, std::uint64_t wanted_count);

  bool finished() const { return state_ == State::Finished; }
  // Past the depth bound: `fill` then waits to be asked for a count.
  bool counting() const { return state_ == State::Counting; }
  // The document's events so far, stored and counted.
  std::uint64_t count() const { return count_; }

 private:
  enum class State { BeforeDocument, Recording, Counting, Finished };

  // One event from libyaml, or the outcome that ends the batch.
  bool parse(ParserEvent& event, EventBatch& batch);
  void start_document(EventBatch& batch);
  void record(const yaml_event_t& event, EventBatch& batch);
  void finish(EventBatch& batch, DocumentOutcome outcome);
  void end_document(EventBatch& batch);

  LibyamlParser parser_;
  State state_ = State::BeforeDocument;
  std::uint64_t count_ = 0;
  std::uint64_t next_definition_ = 0;
  // Found by a view of the alias's name, without copying it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> anchors_;
  unsigned depth_ = 0;
  // While inside an anchored node: the depth at which it closes.
  std::optional<unsigned> keeping_until_depth_;
};

}  // namespace specsplice
