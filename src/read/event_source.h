// The first document's events of one input, as the tree builder reads them:
// in document order, or replayed from an anchored node for an alias. The
// source owns every event; libyaml's parser runs on a thread of its own for a
// large input, handing batches over through a bounded queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "error/result.h"
#include "read/batch_queue.h"
#include "read/event_recorder.h"
#include "read/parsing_thread.h"
#include "read/read_event.h"

namespace specsplice {

class EventSource {
 public:
  // Where a reader stands: in the document's order, or in the events of an
  // anchored node. Replays are independent of each other and of the order.
  class Cursor {
   public:
    bool replaying() const { return replaying_; }

   private:
    friend class EventSource;
    bool replaying_ = false;
    std::size_t kept_index_ = 0;
  };

  // Borrows the input, which must outlive the source.
  explicit EventSource(std::string_view input, ParsingThread thread = ParsingThread::Automatic);
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  // Stops the parsing thread, wherever it is.
  ~EventSource();

  Cursor document_order() const { return Cursor(); }
  // The events of the node with this definition number, from its first.
  Cursor replay(std::uint64_t definition_number) const;

  // The next event without passing over it, or nothing once the events run
  // out (`end_of_events` tells why).
  std::optional<ReadEvent> peek(Cursor& cursor);
  std::optional<ReadEvent> take(Cursor& cursor);
  YamlError end_of_events() const;

  // Whether the document holds at least `count` events, reading as far as
  // it takes to know.
  bool document_has_at_least(std::uint64_t count);

  // Reads the document to its end: its own error, or the second document.
  Result<void> finish();

 private:
  // One more batch from the parser; false once there are none.
  bool receive(std::uint64_t wanted_count);
  // One more stored event; false once there are none.
  bool receive_stored();
  void absorb(EventBatch batch);

  std::unique_ptr<EventRecorder> recorder_;
  std::unique_ptr<BatchQueue> queue_;

  // Received and not yet taken in document order, oldest first.
  std::deque<EventBatch> ready_;
  std::size_t ready_index_ = 0;
  // Parsing on the caller's thread: the last batch taken, to be filled again.
  EventBatch spare_;
  // The events of anchored nodes, for replay; the alias table indexes them.
  std::vector<StoredEvent> kept_;
  std::string kept_text_;
  std::vector<std::size_t> alias_table_;
  std::uint64_t count_ = 0;
  bool past_depth_bound_ = false;
  std::optional<DocumentOutcome> outcome_;

  // Declared last, so that it stops before what it fills goes away.
  std::jthread parsing_thread_;
};

}  // namespace specsplice
