/*
 * Turns a NodePath chain into text by recursing to the root first, so parents print before
 * children; the recursion is as deep as the path.
 */
#include "error/node_path.h"

namespace specsplice {

namespace {

// The root adds no prefix here, so an entry under the root prints "servers" and not "..servers";
// elements still keep the root's ".", as in ".[2]".
void append_parent_prefix(std::string& out, const NodePath& parent) {
  if (parent.kind() == NodePath::Kind::Root) return;
  append_path_text(out, parent);
  out += '.';
}

}  // namespace

void append_path_text(std::string& out, const NodePath& path) {
  switch (path.kind_) {
    case NodePath::Kind::Root:
      out += '.';
      return;
    case NodePath::Kind::Element:
      append_path_text(out, *path.parent_);
      out += '[';
      out += std::to_string(path.index_);
      out += ']';
      return;
    case NodePath::Kind::Entry:
      append_parent_prefix(out, *path.parent_);
      out += path.key_;
      return;
    case NodePath::Kind::Alias:
      append_path_text(out, *path.parent_);
      return;
    case NodePath::Kind::Unknown:
      append_parent_prefix(out, *path.parent_);
      out += '?';
      return;
  }
}

std::string path_text(const NodePath& path) {
  std::string out;
  append_path_text(out, path);
  return out;
}

}  // namespace specsplice
