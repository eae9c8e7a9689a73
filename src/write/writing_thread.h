// Where the tree is walked into events while a document is written.
#pragma once

namespace specsplice {

enum class WritingThread {
  // Its own thread for a large tree when more than one CPU may run it.
  Automatic,
  Caller,
  Own,
};

}  // namespace specsplice
