/*
 * Drives libyaml over one input and writes the first document's events into EventBatch objects,
 * one fill call at a time. Each stored event's value and tag are appended to the batch's shared
 * text and found again by offset and sizes. fill starts the document if needed and records until
 * the batch holds kBatchEvents or the state leaves Recording. Past the depth bound, fill only
 * counts events while the total is below wanted_count. An error or the document's end sets the
 * batch's outcome and the Finished state, after which fill does nothing.
 */
#include "read/event_recorder.h"

#include <cstdlib>

#include "libyaml/libyaml_report.h"
#include "read/reading_limits.h"

namespace specsplice {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only a mark at the very start is removed.
std::string_view without_byte_order_mark(std::string_view input) {
  if (input.starts_with(kByteOrderMark)) input.remove_prefix(kByteOrderMark.size());
  return input;
}

ScalarStyle convert_style(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_PLAIN_SCALAR_STYLE:
      return ScalarStyle::Plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      // A correct libyaml never delivers a scalar without a style.
      std::abort();
  }
}

std::string_view text_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

}  // namespace

EventRecorder::EventRecorder(std::string_view input) : parser_(without_byte_order_mark(input)) {}

// A parser already in error is not called again; its report becomes the batch's outcome.
bool EventRecorder::parse(ParserEvent& event, EventBatch& batch) {
  yaml_parser_t& parser = parser_.get();
  if (parser.error != YAML_NO_ERROR || yaml_parser_parse(&parser, event.get()) == 0) {
    finish(batch, DocumentOutcome{YamlError::libyaml(parser_report(parser)).share()});
    return false;
  }
  return true;
}

void EventRecorder::finish(EventBatch& batch, DocumentOutcome outcome) {
  batch.outcome = std::move(outcome);
  state_ = State::Finished;
}

void EventRecorder::fill(EventBatch& batch, std::uint64_t wanted_count) {
  if (state_ == State::BeforeDocument) start_document(batch);
  // A batch stops at kBatchEvents stored events. Counted events only advance count_, so the
  // counting loop is bounded by wanted_count instead.
  while (state_ == State::Recording && batch.events.size() < kBatchEvents) {
    ParserEvent event;
    if (!parse(event, batch)) return;
    record(*event, batch);
  }
  // When wanted_count is at or below count_, nothing is parsed here.
  while (state_ == State::Counting && count_ < wanted_count) {
    ParserEvent event;
    if (!parse(event, batch)) return;
    record(*event, batch);
  }
}

void EventRecorder::start_document(EventBatch& batch) {
  // Loops only past the stream start; every other event returns or aborts.
  for (;;) {
    ParserEvent event;
    if (!parse(event, batch)) return;
    switch ((*event).type) {
      case YAML_STREAM_START_EVENT:
        continue;
      case YAML_DOCUMENT_START_EVENT:
        state_ = State::Recording;
        return;
      case YAML_STREAM_END_EVENT: {
        // The empty stream counts as one event of the document, stored with no text at the stream
        // end's position.
        StoredEvent& empty = batch.events.emplace_back();
        empty.kind = EventKind::EmptyStream;
        empty.mark = source_mark((*event).start_mark);
        empty.text_offset = batch.text.size();
        count_ = 1;
        finish(batch, DocumentOutcome{});
        return;
      }
      default:
        // Node events and document ends only come inside a document.
        std::abort();
    }
  }
}

void EventRecorder::end_document(EventBatch& batch) {
  yaml_parser_t& parser = parser_.get();
  ParserEvent next;
  // The look-ahead's own failure is not reported as an error outcome; it only marks another
  // document.
  const bool parsed = yaml_parser_parse(&parser, next.get()) != 0;
  // Whatever comes next but the stream's end, a failure included, is a
  // second document.
  finish(batch, DocumentOutcome{{}, !parsed || (*next).type != YAML_STREAM_END_EVENT});
}

void EventRecorder::record(const yaml_event_t& event, EventBatch& batch) {
  StoredEvent stored;
  stored.mark = source_mark(event.start_mark);
  std::string_view value;
  std::string_view tag;
  std::string_view anchor;
  // A scalar's or a collection start's tag and anchor.
  const auto take_properties = [&](const auto& node) {
    tag = text_of(node.tag);
    stored.has_tag = node.tag != nullptr;
    anchor = text_of(node.anchor);
  };
  switch (event.type) {
    case YAML_DOCUMENT_END_EVENT:
      end_document(batch);
      return;
    case YAML_ALIAS_EVENT: {
      // The transparent hash and equal_to<> let the lookup take a view of the name, with no string
      // built.
      const auto found = anchors_.find(text_of(event.data.alias.anchor));
      if (found == anchors_.end()) {
        // An alias whose name has not been defined yet ends the batch with an error at the alias's
        // mark.
        finish(batch, DocumentOutcome{YamlError::undefined_anchor(stored.mark).share()});
        return;
      }
      stored.kind = EventKind::Alias;
      stored.alias_number = found->second;
      break;
    }
    case YAML_SCALAR_EVENT:
      stored.kind = EventKind::Scalar;
      stored.style = convert_style(event.data.scalar.style);
      value = {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length};
      take_properties(event.data.scalar);
      break;
    case YAML_SEQUENCE_START_EVENT:
      stored.kind = EventKind::SequenceStart;
      take_properties(event.data.sequence_start);
      ++depth_;
      break;
    case YAML_MAPPING_START_EVENT:
      stored.kind = EventKind::MappingStart;
      take_properties(event.data.mapping_start);
      ++depth_;
      break;
    case YAML_SEQUENCE_END_EVENT:
      stored.kind = EventKind::SequenceEnd;
      --depth_;
      break;
    case YAML_MAPPING_END_EVENT:
      stored.kind = EventKind::MappingEnd;
      --depth_;
      break;
    default:
      // A document ends before its stream does, and holds no other events.
      std::abort();
  }
  // count_ includes every event that reaches this point, stored or only counted; the document end,
  // which returned above, is not one of them.
  ++count_;
  const bool starts_collection =
      stored.kind == EventKind::SequenceStart || stored.kind == EventKind::MappingStart;
  if (!anchor.empty()) {
    // A name defined again names the newer node from here on.
    anchors_.insert_or_assign(std::string(anchor), next_definition_++);
    stored.anchored = true;
    // Worked case: a sequence anchored at depth 0 raises depth_ to 1 and sets the stop to 0. Its
    // events are then kept until its end brings depth_ back to 0.
    if (!keeping_until_depth_) keeping_until_depth_ = starts_collection ? depth_ - 1 : depth_;
  }
  // While counting, an event still advances count_ and may define an anchor, but nothing is
  // stored; counted_only tells the consumer how many events to add.
  if (state_ == State::Counting) {
    ++batch.counted_only;
    return;
  }
  // The flag is set before the reset, so the end event of the outermost anchored collection is
  // kept too.
  if (keeping_until_depth_) {
    stored.kept = true;
    // The outermost anchored node is complete once the depth is back.
    if (!starts_collection && depth_ == *keeping_until_depth_) keeping_until_depth_.reset();
  }
  // The value and the tag are stored back to back, and the event finds both from text_offset using
  // value_size and tag_size.
  stored.text_offset = batch.text.size();
  stored.value_size = value.size();
  stored.tag_size = tag.size();
  batch.text.append(value);
  batch.text.append(tag);
  batch.events.push_back(stored);
  // The collection start that crosses the bound is still stored and flags the batch; from the next
  // event on, events are only counted.
  if (starts_collection && depth_ > kMaxDepth) {
    state_ = State::Counting;
    batch.past_depth_bound = true;
  }
}

}  // namespace specsplice
