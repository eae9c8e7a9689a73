// File handles and reading to the end, at the edges of what the system gives.
#include "io/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "error/write_all.h"
#include "io/input_buffer.h"
#include "test_support.h"

namespace specsplice {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileHandle, EmptyHoldsNothing) {
  FileHandle empty;
  EXPECT_EQ(empty.get(), -1);
  empty.close();
  EXPECT_EQ(empty.release(), -1);
}

TEST(FileHandle, MovesCloseWhatTheyReplace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FileHandle first(fds[0]);
  FileHandle second(fds[1]);
  FileHandle moved(std::move(first));
  EXPECT_EQ(first.get(), -1);
  EXPECT_EQ(moved.get(), fds[0]);

  moved = std::move(second);
  EXPECT_FALSE(is_open(fds[0]));
  EXPECT_EQ(moved.get(), fds[1]);
  EXPECT_EQ(second.get(), -1);

  FileHandle& same = moved;
  moved = std::move(same);
  EXPECT_TRUE(is_open(fds[1]));
  moved.close();
  EXPECT_FALSE(is_open(fds[1]));
  moved.close();
}

TEST(ReadToEnd, BadDescriptorIsAnIoFailure) {
  Result<InputBuffer> read = InputBuffer::read_to_end(-1);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().report_text(), R"#(Error("Bad file descriptor (os error 9)"))#");
}

// A regular file read from several positions: the size it reports gives the
// buffer, and a position at or past the end gives nothing.
TEST(ReadToEnd, RegularFileFromItsPosition) {
  testing::TempDir dir;
  const std::string text(100000, 'x');
  testing::write_file(dir.path() / "f", text + "tail");
  auto opened = open_file((dir.path() / "f").c_str(), O_RDONLY);
  ASSERT_TRUE(opened);
  for (const off_t position : {off_t{0}, off_t{100000}, off_t{100004}, off_t{200000}}) {
    ASSERT_EQ(::lseek(opened->get(), position, SEEK_SET), position);
    Result<InputBuffer> read = InputBuffer::read_to_end(opened->get());
    ASSERT_TRUE(read) << position;
    const std::string whole = text + "tail";
    EXPECT_EQ(std::string(read->text()), position < 100004 ? whole.substr(position) : "")
        << position;
  }
}

// A pipe has no size: the buffer grows past its first chunk.
TEST(ReadToEnd, PipeLongerThanOneChunk) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FileHandle reader(fds[0]);
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + "\n";
  std::thread writer([&text, fd = fds[1]] {
    (void)write_all(fd, text);
    ::close(fd);
  });
  Result<InputBuffer> read = InputBuffer::read_to_end(reader.get());
  writer.join();
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->text()), text);
}

// Files such as those of /proc report no size.
TEST(ReadToEnd, FileThatReportsNoSize) {
  auto opened = open_file("/proc/self/status", O_RDONLY);
  ASSERT_TRUE(opened);
  Result<InputBuffer> read = InputBuffer::read_to_end(opened->get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::string(read->text()).starts_with("Name:")) << std::string(read->text());
}

// Whether the byte at `at` was given back: its page unmapped or, under
// AddressSanitizer, poisoned.
bool given_back(const char* at) {
#if SPECSPLICE_SANITIZE
  return __asan_address_is_poisoned(at) != 0;
#else
  const auto page = reinterpret_cast<std::uintptr_t>(at) / 4096 * 4096;
  unsigned char resident;
  return ::mincore(reinterpret_cast<void*>(page), 4096, &resident) != 0;
#endif
}

// Only whole chunks of 2 MiB before the offset go back, an offset behind them
// changes nothing, and what follows them reads as it was.
TEST(ReadToEnd, PassedChunksGoBack) {
  constexpr std::size_t kChunk = std::size_t{2} << 20;
  testing::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 3 * kChunk + 1000; ++i) text += std::to_string(i) + "\n";
  testing::write_file(dir.path() / "f", text);
  auto opened = open_file((dir.path() / "f").c_str(), O_RDONLY);
  ASSERT_TRUE(opened);
  Result<InputBuffer> read = InputBuffer::read_to_end(opened->get());
  ASSERT_TRUE(read);
  const char* start = read->text().data();
  struct Step {
    std::size_t offset;
    std::size_t released;
  };
  for (const Step step : {Step{kChunk - 1, 0}, Step{kChunk, kChunk}, Step{kChunk + 1, kChunk},
                          Step{1, kChunk}, Step{3 * kChunk + 1, 3 * kChunk}}) {
    read->release_before(step.offset);
    if (step.released > 0) {
      EXPECT_TRUE(given_back(start + step.released - 1)) << step.offset;
    }
    EXPECT_FALSE(given_back(start + step.released)) << step.offset;
    EXPECT_EQ(read->text().substr(step.released), std::string_view(text).substr(step.released))
        << step.offset;
  }
}

}  // namespace
}  // namespace specsplice
