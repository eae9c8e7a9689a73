#include "read/document_loader.h"

#include <cstdlib>

namespace specsplice {

namespace {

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

SourceMark convert_mark(const yaml_mark_t& mark) {
  return SourceMark{mark.index, mark.line, mark.column};
}

void copy_tag(RecordedEvent& event, const yaml_char_t* tag) {
  if (tag == nullptr) return;
  event.has_tag = true;
  event.tag = reinterpret_cast<const char*>(tag);
}

}  // namespace

DocumentLoader::DocumentLoader(std::string_view input)
    : parser_(std::make_unique<LibyamlParser>(input)) {}

void DocumentLoader::fail(YamlError error) {
  error_ = std::move(error).share();
  complete_ = true;
}

bool DocumentLoader::begin_document() {
  if (!parser_) return false;
  const bool first = document_count_++ == 0;
  complete_ = false;
  pending_.clear();
  pending_head_ = 0;
  kept_.clear();
  alias_table_.clear();
  anchors_.clear();
  recorded_count_ = 0;
  error_.reset();
  depth_ = 0;
  keeping_until_depth_.reset();

  yaml_parser_t& parser = parser_->get();
  for (;;) {
    ParserEvent event;
    if (parser.error != YAML_NO_ERROR || yaml_parser_parse(&parser, event.get()) == 0) {
      fail(YamlError::libyaml(LibyamlReport::from_parser(parser)));
      return true;
    }
    switch ((*event).type) {
      case YAML_STREAM_START_EVENT:
        continue;
      case YAML_DOCUMENT_START_EVENT:
        return true;
      case YAML_STREAM_END_EVENT: {
        parser_.reset();
        if (!first) return false;
        RecordedEvent empty;
        empty.kind = EventKind::EmptyStream;
        empty.mark = convert_mark((*event).start_mark);
        pending_.push_back(std::move(empty));
        recorded_count_ = 1;
        complete_ = true;
        return true;
      }
      default:
        // Node events and document ends only come inside a document.
        std::abort();
    }
  }
}

bool DocumentLoader::pull() {
  if (complete_) return false;
  yaml_parser_t& parser = parser_->get();
  ParserEvent event;
  if (parser.error != YAML_NO_ERROR || yaml_parser_parse(&parser, event.get()) == 0) {
    fail(YamlError::libyaml(LibyamlReport::from_parser(parser)));
    return false;
  }
  const yaml_event_t& e = *event;
  RecordedEvent recorded;
  recorded.mark = convert_mark(e.start_mark);
  switch (e.type) {
    case YAML_DOCUMENT_END_EVENT:
      complete_ = true;
      return false;
    case YAML_ALIAS_EVENT: {
      const auto found = anchors_.find(reinterpret_cast<const char*>(e.data.alias.anchor));
      if (found == anchors_.end()) {
        fail(YamlError::undefined_anchor(recorded.mark));
        return false;
      }
      recorded.kind = EventKind::Alias;
      recorded.alias_number = found->second;
      record(std::move(recorded), nullptr);
      return true;
    }
    case YAML_SCALAR_EVENT:
      recorded.kind = EventKind::Scalar;
      recorded.style = convert_style(e.data.scalar.style);
      recorded.value.assign(reinterpret_cast<const char*>(e.data.scalar.value),
                            e.data.scalar.length);
      copy_tag(recorded, e.data.scalar.tag);
      record(std::move(recorded), e.data.scalar.anchor);
      return true;
    case YAML_SEQUENCE_START_EVENT:
      recorded.kind = EventKind::SequenceStart;
      copy_tag(recorded, e.data.sequence_start.tag);
      record(std::move(recorded), e.data.sequence_start.anchor);
      return true;
    case YAML_MAPPING_START_EVENT:
      recorded.kind = EventKind::MappingStart;
      copy_tag(recorded, e.data.mapping_start.tag);
      record(std::move(recorded), e.data.mapping_start.anchor);
      return true;
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      recorded.kind =
          e.type == YAML_SEQUENCE_END_EVENT ? EventKind::SequenceEnd : EventKind::MappingEnd;
      record(std::move(recorded), nullptr);
      return true;
    default:
      // A document ends before its stream does, and holds no other events.
      std::abort();
  }
}

void DocumentLoader::record(RecordedEvent&& event, const yaml_char_t* anchor) {
  const bool starts_collection =
      event.kind == EventKind::SequenceStart || event.kind == EventKind::MappingStart;
  if (starts_collection) ++depth_;
  if (event.kind == EventKind::SequenceEnd || event.kind == EventKind::MappingEnd) --depth_;
  if (anchor != nullptr) {
    // Numbered 0, 1, 2... in order of appearance; a name defined again names
    // the newer node from here on.
    anchors_.insert_or_assign(reinterpret_cast<const char*>(anchor), alias_table_.size());
    alias_table_.push_back(kept_.size());
    if (!keeping_until_depth_) keeping_until_depth_ = starts_collection ? depth_ - 1 : depth_;
  }
  if (keeping_until_depth_) {
    kept_.push_back(event);
    // The outermost anchored node is complete once the depth is back.
    if (!starts_collection && depth_ == *keeping_until_depth_) keeping_until_depth_.reset();
  }
  ++recorded_count_;
  if (pending_head_ == pending_.size()) {
    pending_.clear();
    pending_head_ = 0;
  }
  pending_.push_back(std::move(event));
  if (starts_collection && depth_ > kMaxDepth) {
    // Building fails at this event; nothing after it can change the outcome.
    complete_ = true;
    parser_.reset();
  }
}

}  // namespace specsplice
