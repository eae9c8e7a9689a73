// A file's whole content, read before anything parses it, in memory of its
// own, so that a reader that never goes back can give the pages it has
// passed back: the text and the tree built from it are then not held in
// memory together.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "error/result.h"

namespace specsplice {

class InputBuffer {
 public:
  // Everything from the file's current position to its end, EINTR retried.
  static Result<InputBuffer> read_to_end(int fd);

  InputBuffer(InputBuffer&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)),
        size_(std::exchange(other.size_, 0)),
        released_(std::exchange(other.released_, 0)) {}
  InputBuffer& operator=(InputBuffer&&) = delete;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer();

  // The whole text; only what follows the released part may still be read.
  std::string_view text() const { return {mapping_, size_}; }

  // Gives back the whole chunks before `offset`: the text before it is never
  // read again.
  void release_before(std::size_t offset);

 private:
  InputBuffer() = default;
  // Room for `capacity` bytes, keeping the text read so far.
  bool grow_to(std::size_t capacity);

  char* mapping_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  // The length of the prefix given back, whole chunks.
  std::size_t released_ = 0;
};

}  // namespace specsplice
