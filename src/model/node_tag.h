// The text of a tag; tags compare by their bare text.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/node_allocator.h"
#include "model/node_string.h"

namespace specsplice {

class NodeTag {
 public:
  // Refuses the empty text. The text is kept in storage from `allocator`.
  static Result<NodeTag> create(std::string_view text, NodeAllocator allocator);

  std::string_view text() const { return text_.view(); }

  // The text after a leading "!" when something follows it; otherwise all of it.
  std::string_view bare_text() const {
    std::string_view text = text_.view();
    if (text.size() > 1 && text.front() == '!') text.remove_prefix(1);
    return text;
  }

  // "!" and the bare text.
  std::string shown_text() const {
    std::string shown = "!";
    shown += bare_text();
    return shown;
  }

  friend bool operator==(const NodeTag& a, const NodeTag& b) {
    return a.bare_text() == b.bare_text();
  }

 private:
  NodeTag(std::string_view text, NodeAllocator allocator) : text_(text, allocator) {}

  NodeString text_;
};

inline Result<NodeTag> NodeTag::create(std::string_view text, NodeAllocator allocator) {
  if (text.empty()) return YamlError::message("empty YAML tag is not allowed");
  return NodeTag(text, allocator);
}

}  // namespace specsplice
