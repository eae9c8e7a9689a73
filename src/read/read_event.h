// One document's events as libyaml's parser gives them, in the batches that
// carry them from the parsing thread to the tree builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/source_mark.h"
#include "error/yaml_error.h"

namespace specsplice {

enum class EventKind : std::uint8_t {
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
  // A stream without documents reads as this single event.
  EmptyStream,
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// An event as reading hands it out. Its texts point into storage of the
// EventSource that gave it, valid until that source is next asked for an
// event or to read further.
struct ReadEvent {
  EventKind kind = EventKind::EmptyStream;
  ScalarStyle style = ScalarStyle::Plain;  // scalars
  bool has_tag = false;                    // scalars, sequence and mapping starts
  std::uint64_t alias_number = 0;          // aliases: the definition number of the node named
  SourceMark mark;
  std::string_view value;  // scalars: the exact bytes, NUL included
  std::string_view tag;
};

// An event as stored: its texts are offsets into the text of its batch.
struct StoredEvent {
  EventKind kind = EventKind::EmptyStream;
  ScalarStyle style = ScalarStyle::Plain;
  bool has_tag = false;
  // Gets the next definition number (0, 1, 2... in order of appearance).
  bool anchored = false;
  // Inside an anchored node, so that aliases can replay it.
  bool kept = false;
  std::uint64_t alias_number = 0;
  SourceMark mark;
  std::size_t text_offset = 0;  // the value, then the tag
  std::size_t value_size = 0;
  std::size_t tag_size = 0;

  ReadEvent view(const std::string& text) const {
    const char* start = text.data() + text_offset;
    return ReadEvent{kind,
                     style,
                     has_tag,
                     alias_number,
                     mark,
                     {start, value_size},
                     {start + value_size, tag_size}};
  }
};

// How the stream went on after the first document's events.
struct DocumentOutcome {
  // Loading stopped early: libyaml failed, or an alias named an unknown anchor.
  SharedErrorBody error;
  // Another document followed (or libyaml failed right after the first).
  bool another_document = false;
};

struct EventBatch {
  std::vector<StoredEvent> events;
  std::string text;
  // Its last event opens a collection past the depth bound: no later event
  // is stored, only counted.
  bool past_depth_bound = false;
  std::uint64_t counted_only = 0;
  // On the last batch.
  std::optional<DocumentOutcome> outcome;

  // Empty again, its storage kept for the next events.
  void clear() {
    events.clear();
    text.clear();
    past_depth_bound = false;
    counted_only = 0;
    outcome.reset();
  }
};

}  // namespace specsplice
