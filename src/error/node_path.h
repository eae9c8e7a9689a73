// Where the node being built sits in its document. Paths live on the builder's
// stack and point at their parents, so building one costs no allocation; only
// an error turns a path into text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace specsplice {

class NodePath {
 public:
  enum class Kind { Root, Element, Entry, Alias, Unknown };

  static NodePath root() { return NodePath(Kind::Root, nullptr, 0, {}); }
  static NodePath element(const NodePath& parent, std::uint64_t index) {
    return NodePath(Kind::Element, &parent, index, {});
  }
  // `key` must outlive the path.
  static NodePath entry(const NodePath& parent, std::string_view key) {
    return NodePath(Kind::Entry, &parent, 0, key);
  }
  static NodePath alias(const NodePath& parent) { return NodePath(Kind::Alias, &parent, 0, {}); }
  static NodePath unknown(const NodePath& parent) {
    return NodePath(Kind::Unknown, &parent, 0, {});
  }

  Kind kind() const { return kind_; }

 private:
  NodePath(Kind kind, const NodePath* parent, std::uint64_t index, std::string_view key)
      : kind_(kind), parent_(parent), index_(index), key_(key) {}

  friend void append_path_text(std::string& out, const NodePath& path);

  Kind kind_;
  const NodePath* parent_;
  std::uint64_t index_;
  std::string_view key_;
};

// ".", "paths./api/v1/auth/login", "servers[0].url", ".[2]", "?".
std::string path_text(const NodePath& path);

}  // namespace specsplice
