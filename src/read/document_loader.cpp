/*
 * Drives libyaml over one input and records the first document's events into a LoadedDocument as
 * they are asked for. record_next and load_until_count both call load_one repeatedly; load_one
 * parses one event and passes it to start_document before the document begins, or to record inside
 * it. record numbers anchors, resolves aliases to those numbers, tracks collection depth and marks
 * the events of anchored nodes as kept. Once a collection opens past the depth bound, later events
 * are only counted. finish sets the outcome and stops all further parsing.
 */
#include "read/document_loader.h"

#include "error/internal_fault.h"
#include "libyaml/libyaml_report.h"
#include "read/reading_limits.h"

namespace specsplice {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only a mark at the very start is removed; a later one is passed to the parser unchanged.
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
      internal_fault();
  }
}

// libyaml leaves an absent tag or anchor null, which becomes an empty view here. Where absence and
// emptiness differ, the caller tests the pointer itself, as has_tag does.
std::string_view text_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

}  // namespace

DocumentLoader::DocumentLoader(std::string_view input) : parser_(without_byte_order_mark(input)) {}

// owned_input_ is declared before parser_, so it is built first, and its text exists when the
// parser is given a view of it.
DocumentLoader::DocumentLoader(InputBuffer input)
    : owned_input_(std::move(input)), parser_(without_byte_order_mark(owned_input_->text())) {}

bool DocumentLoader::record_next(LoadedDocument& document) {
  const std::size_t pending = document.pending_.size();
  // In Counting, events are never stored, so the loop does not run and the call returns false.
  // Otherwise load_one runs until the store grows by one or the document ends.
  while (state_ != State::Counting && document.pending_.size() == pending) {
    if (!load_one(document)) return false;
  }
  return document.pending_.size() != pending;
}

void DocumentLoader::load_until_count(LoadedDocument& document, std::uint64_t count) {
  while (document.count_ < count && load_one(document)) {
  }
}

bool DocumentLoader::load_one(LoadedDocument& document) {
  if (state_ == State::Finished) return false;
  yaml_parser_t& parser = parser_.get();
  ParserEvent event;
  // A parser already in error is not called again. In either case, libyaml's report becomes the
  // document's error outcome.
  if (parser.error != YAML_NO_ERROR || yaml_parser_parse(&parser, event.get()) == 0) {
    finish(document, DocumentOutcome{YamlError::libyaml(parser_report(parser)).share()});
    return false;
  }
  // Input is released up to the parser's current read position, so the memory held for the input
  // shrinks as parsing goes on.
  if (owned_input_) {
    // libyaml reads its input string front to back, never going back.
    const auto* read_up_to = reinterpret_cast<const char*>(parser.input.string.current);
    owned_input_->release_before(
        static_cast<std::size_t>(read_up_to - owned_input_->text().data()));
  }
  // Once the state is Recording or Counting, every event goes to record.
  if (state_ == State::BeforeDocument) {
    start_document(*event, document);
  } else {
    record(*event, document);
  }
  return true;
}

void DocumentLoader::finish(LoadedDocument& document, DocumentOutcome outcome) {
  // After this, load_one returns false at once, so no later event is parsed.
  document.end(std::move(outcome));
  state_ = State::Finished;
}

void DocumentLoader::start_document(const yaml_event_t& event, LoadedDocument& document) {
  switch (event.type) {
    case YAML_STREAM_START_EVENT:
      return;
    case YAML_DOCUMENT_START_EVENT:
      state_ = State::Recording;
      return;
    // A stream with no document still gets one EmptyStream event at the stream end's position,
    // together with a successful outcome.
    case YAML_STREAM_END_EVENT: {
      RecordedEvent empty;
      empty.kind = EventKind::EmptyStream;
      empty.mark = source_mark(event.start_mark);
      document.append(empty, false, false);
      finish(document, DocumentOutcome{});
      return;
    }
    default:
      // Node events and document ends only come inside a document.
      internal_fault();
  }
}

void DocumentLoader::end_document(LoadedDocument& document) {
  yaml_parser_t& parser = parser_.get();
  ParserEvent next;
  const bool parsed = yaml_parser_parse(&parser, next.get()) != 0;
  // Whatever comes next but the stream's end, a failure included, is a
  // second document.
  finish(document, DocumentOutcome{{}, !parsed || (*next).type != YAML_STREAM_END_EVENT});
}

void DocumentLoader::record(const yaml_event_t& event, LoadedDocument& document) {
  RecordedEvent recorded;
  recorded.mark = source_mark(event.start_mark);
  std::string_view value;
  std::string_view tag;
  std::string_view anchor;
  // A scalar's or a collection start's tag and anchor.
  const auto take_properties = [&](const auto& node) {
    tag = text_of(node.tag);
    recorded.has_tag = node.tag != nullptr;
    anchor = text_of(node.anchor);
  };
  switch (event.type) {
    // The document end is not recorded itself; end_document looks one event ahead and then
    // finishes.
    case YAML_DOCUMENT_END_EVENT:
      end_document(document);
      return;
    case YAML_ALIAS_EVENT: {
      // The transparent hash and equal_to<> let the lookup take a view of the name, with no string
      // built.
      const auto found = anchors_.find(text_of(event.data.alias.anchor));
      if (found == anchors_.end()) {
        // An alias whose name has not been defined yet ends the document with an error at the
        // alias's mark.
        finish(document, DocumentOutcome{YamlError::undefined_anchor(recorded.mark).share()});
        return;
      }
      recorded.kind = EventKind::Alias;
      recorded.alias_number = found->second;
      break;
    }
    case YAML_SCALAR_EVENT:
      recorded.kind = EventKind::Scalar;
      recorded.style = convert_style(event.data.scalar.style);
      value = {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length};
      take_properties(event.data.scalar);
      break;
    case YAML_SEQUENCE_START_EVENT:
      recorded.kind = EventKind::SequenceStart;
      take_properties(event.data.sequence_start);
      // depth_ rises on starts and falls on ends, so after a start it already counts the new
      // collection.
      ++depth_;
      break;
    case YAML_MAPPING_START_EVENT:
      recorded.kind = EventKind::MappingStart;
      take_properties(event.data.mapping_start);
      ++depth_;
      break;
    case YAML_SEQUENCE_END_EVENT:
      recorded.kind = EventKind::SequenceEnd;
      --depth_;
      break;
    case YAML_MAPPING_END_EVENT:
      recorded.kind = EventKind::MappingEnd;
      --depth_;
      break;
    default:
      // A document ends before its stream does, and holds no other events.
      internal_fault();
  }
  const bool starts_collection =
      recorded.kind == EventKind::SequenceStart || recorded.kind == EventKind::MappingStart;
  const bool anchored = !anchor.empty();
  if (anchored) {
    // A name defined again names the newer node from here on.
    anchors_.insert_or_assign(std::string(anchor), next_definition_++);
    // Worked case: a mapping anchored at depth 1 raises depth_ to 2 and sets the stop to 1, the
    // depth after it closes. An anchored scalar at depth 2 sets the stop to 2, so only that scalar
    // is kept. An anchor nested inside an anchored node leaves the outer stop in place.
    if (!keeping_until_depth_) keeping_until_depth_ = starts_collection ? depth_ - 1 : depth_;
  }
  // Anchors are numbered before this check, so counting does not skip definition numbers.
  if (state_ == State::Counting) {
    document.count_only();
    return;
  }
  const bool kept = keeping_until_depth_.has_value();
  // The outermost anchored node is complete once the depth is back.
  if (kept && !starts_collection && depth_ == *keeping_until_depth_) keeping_until_depth_.reset();
  // Texts are copied into the document's store, so their views outlive the parser event.
  recorded.value = document.store(value);
  recorded.tag = document.store(tag);
  document.append(recorded, anchored, kept);
  // Building fails at this collection, so nothing after it is ever needed;
  // the rest is only counted, for the bounds on aliases.
  if (starts_collection && opens_past_depth_bound(depth_)) state_ = State::Counting;
}

}  // namespace specsplice
