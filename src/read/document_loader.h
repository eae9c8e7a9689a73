// One document's events pulled from libyaml as the tree builder asks for
// them, with anchors numbered and aliases resolved to the events they name.
// Only the events of anchored nodes are kept for later re-reading, so a
// document without anchors is never held as events.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/source_mark.h"
#include "error/yaml_error.h"
#include "read/libyaml_parser.h"

namespace specsplice {

enum class EventKind : std::uint8_t {
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
  EmptyStream,
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct RecordedEvent {
  EventKind kind = EventKind::EmptyStream;
  ScalarStyle style = ScalarStyle::Plain;  // scalars
  bool has_tag = false;                    // scalars, sequence and mapping starts
  std::string value;                       // scalars: the exact bytes, NUL included
  std::string tag;
  std::uint64_t alias_number = 0;  // aliases: the definition number of the node named
  SourceMark mark;
};

// Collections nested deeper than this cannot build; loading stops at the first
// one, since libyaml's own cost grows with the square of the flow depth.
inline constexpr unsigned kMaxDepth = 128;

class DocumentLoader {
 public:
  // Borrows the input, which must outlive the loader.
  explicit DocumentLoader(std::string_view input);
  DocumentLoader(const DocumentLoader&) = delete;
  DocumentLoader& operator=(const DocumentLoader&) = delete;

  // Starts the next document: false once the stream has ended. The first call
  // always starts one; a stream without documents gives one empty-stream event.
  bool begin_document();

  // Records one more event of the current document; false when it has none:
  // it ended, loading failed (see `error`), or it stopped at the depth limit.
  bool pull();

  // The oldest recorded event that the builder has not taken yet, or null.
  RecordedEvent* next_pending() {
    return pending_head_ < pending_.size() ? &pending_[pending_head_] : nullptr;
  }
  // Takes it; it stays valid until the next `pull`.
  RecordedEvent& take_pending() { return pending_[pending_head_++]; }
  // Copies of the events of anchored nodes; the alias table indexes them.
  const std::deque<RecordedEvent>& kept() const { return kept_; }
  const std::vector<std::uint64_t>& alias_table() const { return alias_table_; }
  // The events recorded for the current document so far.
  std::uint64_t recorded_count() const { return recorded_count_; }
  // The error that ended the current document early, if any.
  const SharedErrorBody& error() const { return error_; }

 private:
  void fail(YamlError error);
  void record(RecordedEvent&& event, const yaml_char_t* anchor);

  std::unique_ptr<LibyamlParser> parser_;
  std::uint64_t document_count_ = 0;

  // The current document.
  bool complete_ = true;
  // A queue that is emptied whenever all of it was taken, so that it keeps its
  // storage; it holds more than one event only while reading ahead.
  std::vector<RecordedEvent> pending_;
  std::size_t pending_head_ = 0;
  std::deque<RecordedEvent> kept_;
  std::vector<std::uint64_t> alias_table_;
  std::unordered_map<std::string, std::uint64_t> anchors_;
  std::uint64_t recorded_count_ = 0;
  SharedErrorBody error_;
  unsigned depth_ = 0;
  // While inside an anchored node: the depth at which it closes.
  std::optional<unsigned> keeping_until_depth_;
};

}  // namespace specsplice
