#include "read/event_source.h"

#include <sched.h>

#include <cstdlib>
#include <utility>

namespace specsplice {

namespace {

// Below this a thread costs more than it saves.
constexpr std::size_t kThreadedInputSize = std::size_t{256} << 10;
// Batches in flight: enough to smooth out uneven events, few enough that the
// parser stays near the builder.
constexpr std::size_t kQueuedBatches = 4;

bool parse_on_own_thread(ParsingThread thread, std::size_t input_size) {
  switch (thread) {
    case ParsingThread::Caller:
      return false;
    case ParsingThread::Own:
      return true;
    case ParsingThread::Automatic:
      break;
  }
  if (input_size < kThreadedInputSize) return false;
  // On one CPU the threads would only take turns.
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
}

void produce(std::stop_token stop, EventRecorder& recorder, BatchQueue& queue) {
  // No exception leaves the thread: a failure goes to the consumer.
  try {
    std::uint64_t wanted_count = 0;
    while (!recorder.finished() && !stop.stop_requested()) {
      if (recorder.counting()) {
        const auto wanted = queue.wait_for_demand(recorder.count(), stop);
        if (!wanted) return;
        wanted_count = *wanted;
      }
      EventBatch batch = queue.take_spare();
      batch.events.reserve(kBatchEvents);
      recorder.fill(batch, wanted_count);
      if (!queue.push(std::move(batch), stop)) return;
    }
  } catch (...) {
    queue.fail(std::current_exception());
  }
}

}  // namespace

EventSource::EventSource(std::string_view input, ParsingThread thread)
    : recorder_(std::make_unique<EventRecorder>(input)) {
  if (parse_on_own_thread(thread, input.size())) {
    queue_ = std::make_unique<BatchQueue>(kQueuedBatches);
    parsing_thread_ = std::jthread(produce, std::ref(*recorder_), std::ref(*queue_));
  }
}

EventSource::~EventSource() = default;

EventSource::Cursor EventSource::replay(std::uint64_t definition_number) const {
  // Loading gives aliases only the numbers of nodes it has seen.
  if (definition_number >= alias_table_.size()) std::abort();
  Cursor cursor;
  cursor.replaying_ = true;
  cursor.kept_index_ = alias_table_[definition_number];
  return cursor;
}

bool EventSource::receive(std::uint64_t wanted_count) {
  if (outcome_) return false;
  if (queue_) {
    queue_->demand(wanted_count);
    absorb(queue_->pop());
  } else {
    EventBatch batch = std::move(spare_);
    batch.clear();
    recorder_->fill(batch, wanted_count);
    absorb(std::move(batch));
  }
  return true;
}

void EventSource::absorb(EventBatch batch) {
  for (const StoredEvent& event : batch.events) {
    if (event.anchored) alias_table_.push_back(kept_.size());
    if (!event.kept) continue;
    StoredEvent& kept = kept_.emplace_back(event);
    kept.text_offset = kept_text_.size();
    kept_text_.append(batch.text, event.text_offset, event.value_size + event.tag_size);
  }
  count_ += batch.events.size() + batch.counted_only;
  past_depth_bound_ = past_depth_bound_ || batch.past_depth_bound;
  if (batch.outcome) outcome_ = std::move(batch.outcome);
  if (!batch.events.empty()) ready_.push_back(std::move(batch));
}

bool EventSource::receive_stored() {
  // Building fails at the collection past the depth bound, so nothing after
  // it is ever needed.
  return !past_depth_bound_ && receive(count_ + 1);
}

std::optional<ReadEvent> EventSource::peek(Cursor& cursor) {
  if (cursor.replaying_) {
    while (cursor.kept_index_ >= kept_.size()) {
      if (!receive_stored()) return std::nullopt;
    }
    return kept_[cursor.kept_index_].view(kept_text_);
  }
  // A batch goes only now, so that the last event taken from it stays valid
  // until this call.
  while (!ready_.empty() && ready_index_ == ready_.front().events.size()) {
    if (queue_) {
      queue_->give_back(std::move(ready_.front()));
    } else {
      spare_ = std::move(ready_.front());
    }
    ready_.pop_front();
    ready_index_ = 0;
  }
  while (ready_.empty()) {
    if (!receive_stored()) return std::nullopt;
  }
  const EventBatch& batch = ready_.front();
  return batch.events[ready_index_].view(batch.text);
}

std::optional<ReadEvent> EventSource::take(Cursor& cursor) {
  std::optional<ReadEvent> event = peek(cursor);
  if (event) ++(cursor.replaying_ ? cursor.kept_index_ : ready_index_);
  return event;
}

YamlError EventSource::end_of_events() const {
  if (outcome_ && outcome_->error) return YamlError::shared(outcome_->error);
  return YamlError::no_document();
}

bool EventSource::document_has_at_least(std::uint64_t count) {
  while (count_ < count) {
    if (!receive(count)) return false;
  }
  return true;
}

Result<void> EventSource::finish() {
  while (receive(count_ + 1)) {
  }
  if (outcome_->error) return YamlError::shared(outcome_->error);
  if (outcome_->another_document) return YamlError::extra_document();
  return {};
}

}  // namespace specsplice
