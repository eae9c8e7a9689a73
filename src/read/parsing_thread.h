// Where libyaml's parser runs while a document is read.
#pragma once

namespace specsplice {

enum class ParsingThread {
  // Its own thread for a large input when more than one CPU may run it.
  Automatic,
  Caller,
  Own,
};

}  // namespace specsplice
