#include "read/read_document.h"

#include <string>

#include "io/file_handle.h"
#include "read/document_loader.h"
#include "read/tree_builder.h"

namespace specsplice {

namespace {

Result<YamlNode> read_one_document(DocumentLoader& loader, NodeAllocator allocator) {
  if (!loader.begin_document()) return YamlError::no_document();
  Result<YamlNode> root = TreeBuilder(loader, allocator).build_root();
  if (!root) return root;
  // The rest of the document, to its end: an error there still counts.
  while (loader.pull()) {
  }
  if (loader.error()) return YamlError::shared(loader.error());
  if (loader.begin_document()) return YamlError::extra_document();
  return root;
}

}  // namespace

Result<YamlNode> read_document_from_file(int fd, NodeAllocator allocator) {
  // The text shares the tree's storage: for a large document that is the
  // arena, whose huge pages spare the page faults of a buffer its size.
  Result<std::pmr::string> input = read_to_end(fd, allocator.resource());
  if (!input) return std::move(input).error();
  DocumentLoader loader{std::string_view(*input)};
  return read_one_document(loader, allocator);
}

Result<YamlNode> read_document_from_text(std::string_view text, NodeAllocator allocator) {
  DocumentLoader loader(text);
  return read_one_document(loader, allocator);
}

}  // namespace specsplice
