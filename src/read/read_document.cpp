#include "read/read_document.h"

#include <string>

#include "io/file_handle.h"
#include "read/event_source.h"
#include "read/tree_builder.h"

namespace specsplice {

namespace {

Result<YamlNode> read_one_document(std::string_view input, NodeAllocator allocator,
                                   ParsingThread thread = ParsingThread::Automatic) {
  EventSource source(input, thread);
  Result<YamlNode> root = build_tree(source, allocator);
  if (!root) return root;
  // The rest of the stream: an error there still counts.
  SPECSPLICE_RETURN_IF_ERROR(source.finish());
  return root;
}

}  // namespace

Result<YamlNode> read_document_from_file(int fd, NodeAllocator allocator, ParsingThread thread) {
  // The text shares the tree's storage: for a large document that is the
  // arena, whose huge pages spare the page faults of a buffer its size.
  Result<std::pmr::string> input = read_to_end(fd, allocator.resource());
  if (!input) return std::move(input).error();
  return read_one_document(*input, allocator, thread);
}

Result<YamlNode> read_document_from_text(std::string_view text, NodeAllocator allocator,
                                         ParsingThread thread) {
  return read_one_document(text, allocator, thread);
}

}  // namespace specsplice
