// The read alone: the input read into a tree as the tool reads it, then
// dropped. Usage: read_tree INPUT
#include <fcntl.h>

#include <cstdio>

#include "io/file_handle.h"
#include "model/tree_memory.h"
#include "read/read_document.h"

int main(int argc, char** argv) {
  using namespace specsplice;
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_tree INPUT\n");
    return 2;
  }
  auto input = open_file(argv[1], O_RDONLY | O_CLOEXEC);
  if (!input) {
    std::fprintf(stderr, "read_tree: %s\n", input.error().message_text().c_str());
    return 2;
  }
  TreeMemory memory;
  Result<YamlNode> tree = read_document_from_file(input->get(), memory.allocator());
  if (!tree) {
    std::fprintf(stderr, "read_tree: %s\n", tree.error().report_text().c_str());
    return 1;
  }
  return 0;
}
