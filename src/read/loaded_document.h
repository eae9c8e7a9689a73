// The first document of an input as the tree builder reads it: its events in
// document order, or again from an anchored node for an alias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "error/result.h"
#include "error/yaml_error.h"
#include "read/recorded_event.h"

namespace specsplice {

class DocumentLoader;

// How the stream went on after the document's events.
struct DocumentOutcome {
  // Loading stopped early: libyaml failed, or an alias named an unknown anchor.
  SharedErrorBody error;
  // Another document followed (or libyaml failed right after the first).
  bool another_document = false;
};

// Events are handed out by value; their texts stay valid as long as the
// document (see StoredText), which must not outlive its loader.
class LoadedDocument {
 public:
  // Where a reader stands: in the document's order, or in the events of an
  // anchored node. Replays are independent of each other and of the order.
  class Cursor {
   public:
    bool replaying() const { return replaying_; }

   private:
    friend class LoadedDocument;
    bool replaying_ = false;
    std::size_t kept_index_ = 0;
  };

  LoadedDocument(const LoadedDocument&) = delete;
  LoadedDocument& operator=(const LoadedDocument&) = delete;

  Cursor document_order() const { return Cursor(); }
  // The events of the node with this definition number, from its first.
  Cursor replay(std::uint64_t definition_number) const;

  // The next event without passing over it, or nothing once the events run
  // out (`end_of_events` tells why).
  std::optional<RecordedEvent> peek(Cursor& cursor);
  std::optional<RecordedEvent> take(Cursor& cursor);
  YamlError end_of_events() const;

  // Whether the document holds at least `count` events, loading as far as it
  // takes to know.
  bool has_at_least(std::uint64_t count);

  // Loads the document to its end: its own error, or the next document.
  Result<void> finish();

 private:
  friend class DocumentLoader;
  explicit LoadedDocument(DocumentLoader& loader) : loader_(loader) {}

  // For the loader.
  StoredText store(std::string_view text) { return texts_.store(text); }
  void append(const RecordedEvent& event, bool anchored, bool kept);
  void count_only() { ++count_; }
  void end(DocumentOutcome outcome) { outcome_ = std::move(outcome); }

  DocumentLoader& loader_;
  TextStorage texts_;
  // Loaded and not yet taken in document order, from `next_pending_` on.
  std::vector<RecordedEvent> pending_;
  std::size_t next_pending_ = 0;
  // The events of anchored nodes, for replay; the alias table indexes them.
  std::vector<RecordedEvent> kept_;
  std::vector<std::size_t> alias_table_;
  // Events loaded, stored or only counted.
  std::uint64_t count_ = 0;
  std::optional<DocumentOutcome> outcome_;
};

}  // namespace specsplice
