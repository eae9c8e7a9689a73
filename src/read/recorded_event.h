// One event of a document as loading records it, and the storage its texts
// live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "error/source_mark.h"
#include "model/tree_memory.h"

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

// Text that a loaded document keeps. Only TextStorage makes one, and its
// blocks are never moved, reused or given back before the storage ends, so
// the view stays valid as long as the document that owns the storage, however
// much more is loaded meanwhile.
class StoredText {
 public:
  StoredText() = default;
  std::string_view view() const { return text_; }

 private:
  friend class TextStorage;
  explicit StoredText(std::string_view text) : text_(text) {}

  std::string_view text_;
};

class TextStorage {
 public:
  TextStorage() = default;
  TextStorage(const TextStorage&) = delete;
  TextStorage& operator=(const TextStorage&) = delete;

  StoredText store(std::string_view text) {
    if (text.empty()) return StoredText();
    auto* bytes = static_cast<char*>(blocks_.allocate(text.size(), 1));
    std::memcpy(bytes, text.data(), text.size());
    return StoredText({bytes, text.size()});
  }

 private:
  // Blocks of huge pages where the system has them: a document's texts are
  // about half its size, and on small pages their TLB misses cost a tenth of
  // a large read.
  TreeMemory blocks_;
};

struct RecordedEvent {
  EventKind kind = EventKind::EmptyStream;
  ScalarStyle style = ScalarStyle::Plain;  // scalars
  bool has_tag = false;                    // scalars, sequence and mapping starts
  std::uint64_t alias_number = 0;          // aliases: the definition number of the node named
  SourceMark mark;
  StoredText value;  // scalars: the exact bytes, NUL included
  StoredText tag;
};

}  // namespace specsplice
