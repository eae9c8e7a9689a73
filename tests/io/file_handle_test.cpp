// File handles and reading to the end, at the edges of what the system gives.
#include "io/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace specsplice
