#include "io/input_buffer.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace specsplice {

namespace {

// Given back in steps of this much, a huge page where the system has them.
constexpr std::size_t kChunk = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t round_up(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

InputBuffer::~InputBuffer() {
  if (mapping_ == nullptr) return;
#if SPECSPLICE_SANITIZE
  // The next mapping at these addresses must not inherit the poisoning.
  ASAN_UNPOISON_MEMORY_REGION(mapping_, capacity_);
  munmap(mapping_, capacity_);
#else
  munmap(mapping_ + released_, capacity_ - released_);
#endif
}

bool InputBuffer::grow_to(std::size_t capacity) {
  capacity = round_up(capacity, kPage);
  void* mapped =
      mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
#if SPECSPLICE_HAVE_MADV_HUGEPAGE
  // Only a hint: it spares most of the page faults of a large input.
  if (capacity >= kChunk) (void)madvise(mapped, capacity, MADV_HUGEPAGE);
#endif
  if (mapping_ != nullptr) {
    std::memcpy(mapped, mapping_, size_);
    munmap(mapping_, capacity_);
  }
  mapping_ = static_cast<char*>(mapped);
  capacity_ = capacity;
  return true;
}

Result<InputBuffer> InputBuffer::read_to_end(int fd) {
  struct stat status;
  std::size_t chunk = 64 * 1024;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position >= 0 && position < status.st_size) {
      // One spare byte lets the read that sees the end fit without growing.
      chunk = static_cast<std::size_t>(status.st_size - position) + 1;
    }
  }
  InputBuffer buffer;
  for (;;) {
    if (buffer.size_ == buffer.capacity_ && !buffer.grow_to(buffer.capacity_ + chunk)) {
      throw std::bad_alloc();
    }
    const ssize_t got = ::read(fd, buffer.mapping_ + buffer.size_, buffer.capacity_ - buffer.size_);
    if (got < 0) {
      if (errno == EINTR) continue;
      return YamlError::io(IoError::from_errno(errno));
    }
    if (got == 0) return buffer;
    buffer.size_ += static_cast<std::size_t>(got);
    if (buffer.size_ == buffer.capacity_) chunk = buffer.capacity_;
  }
}

void InputBuffer::release_before(std::size_t offset) {
  const std::size_t release = offset / kChunk * kChunk;
  if (release <= released_) return;
#if SPECSPLICE_SANITIZE
  // Kept and poisoned under AddressSanitizer, so that a read of a passed page
  // is reported even where a new mapping would have taken its addresses.
  ASAN_POISON_MEMORY_REGION(mapping_ + released_, release - released_);
#else
  munmap(mapping_ + released_, release - released_);
#endif
  released_ = release;
}

}  // namespace specsplice
