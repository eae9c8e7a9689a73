/*
 * Serves a document's events while its loader records them on demand. Every event is queued for
 * one pass in document order, and events inside anchored nodes are also kept for replay. peek asks
 * the loader for more whenever the list it reads runs short.
 */
#include "read/loaded_document.h"

#include "error/internal_fault.h"
#include "read/document_loader.h"

namespace specsplice {

LoadedDocument::Cursor LoadedDocument::replay(std::uint64_t definition_number) const {
  // Loading gives aliases only the numbers of nodes it has seen.
  if (definition_number >= alias_table_.size()) internal_fault();
  Cursor cursor;
  cursor.replaying_ = true;
  cursor.kept_index_ = alias_table_[definition_number];
  return cursor;
}

void LoadedDocument::append(const RecordedEvent& event, bool anchored, bool kept) {
  // Push order numbers the anchors 0, 1, 2... as they appear, and each entry is where that node's
  // kept events begin.
  if (anchored) alias_table_.push_back(kept_.size());
  if (kept) kept_.push_back(event);
  pending_.push_back(event);
  ++count_;
}

std::optional<RecordedEvent> LoadedDocument::peek(Cursor& cursor) {
  if (cursor.replaying_) {
    while (cursor.kept_index_ >= kept_.size()) {
      if (!loader_.record_next(*this)) return std::nullopt;
    }
    return kept_[cursor.kept_index_];
  }
  // The queue is emptied only once it is fully taken, so it holds one stretch of loading at a
  // time.
  if (next_pending_ == pending_.size()) {
    pending_.clear();
    next_pending_ = 0;
    if (!loader_.record_next(*this)) return std::nullopt;
  }
  return pending_[next_pending_];
}

std::optional<RecordedEvent> LoadedDocument::take(Cursor& cursor) {
  std::optional<RecordedEvent> event = peek(cursor);
  if (event) ++(cursor.replaying_ ? cursor.kept_index_ : next_pending_);
  return event;
}

YamlError LoadedDocument::end_of_events() const {
  if (outcome_ && outcome_->error) return YamlError::shared(outcome_->error);
  return YamlError::no_document();
}

bool LoadedDocument::has_at_least(std::uint64_t count) {
  loader_.load_until_count(*this, count);
  return count_ >= count;
}

Result<void> LoadedDocument::finish() {
  loader_.load_until_count(*this, UINT64_MAX);
  if (outcome_->error) return YamlError::shared(outcome_->error);
  if (outcome_->another_document) return YamlError::extra_document();
  return {};
}

}  // namespace specsplice
