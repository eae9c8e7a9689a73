/*
 * Reads exactly one YAML document from a file or a text: a loader parses the input, the tree
 * builder turns the first document's events into nodes, and finish then loads the rest of the
 * stream.
 */
#include "read/read_document.h"

#include <string>

#include "io/input_buffer.h"
#include "read/document_loader.h"
#include "read/tree_builder.h"

namespace specsplice {

namespace {

Result<YamlNode> read_one_document(DocumentLoader& loader, NodeAllocator allocator) {
  LoadedDocument document = loader.first_document();
  Result<YamlNode> root = build_tree(document, allocator);
  // A build error returns before the rest is loaded, so it is the one reported.
  if (!root) return root;
  // The rest of the stream: an error there still counts.
  SPECSPLICE_RETURN_IF_ERROR(document.finish());
  return root;
}

}  // namespace

Result<YamlNode> read_document_from_file(int fd, NodeAllocator allocator) {
  Result<InputBuffer> input = InputBuffer::read_to_end(fd);
  if (!input) return std::move(input).error();
  DocumentLoader loader(std::move(*input));
  return read_one_document(loader, allocator);
}

Result<YamlNode> read_document_from_text(std::string_view text, NodeAllocator allocator) {
  DocumentLoader loader(text);
  return read_one_document(loader, allocator);
}

}  // namespace specsplice
