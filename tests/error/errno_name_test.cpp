// Error numbers' names, which the I/O error texts show.
#include "error/errno_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace specsplice {
namespace {

std::string or_none(const char* name) { return name != nullptr ? name : "(none)"; }

TEST(ErrnoName, NamesTheNumbersThatFilesMeet) {
  for (const auto& [code, name] :
       {std::pair{ENOENT, "ENOENT"}, std::pair{EACCES, "EACCES"}, std::pair{EISDIR, "EISDIR"},
        std::pair{EMFILE, "EMFILE"}, std::pair{ENOSPC, "ENOSPC"}, std::pair{EFBIG, "EFBIG"}}) {
    EXPECT_EQ(or_none(errno_name(code)), name);
    EXPECT_EQ(or_none(errno_name_from_table(code)), name);
  }
  EXPECT_EQ(errno_name_from_table(0), nullptr);
  EXPECT_EQ(errno_name_from_table(-1), nullptr);
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
// The table stands in for glibc's names where there are none, so it must
// give glibc's name, the same one of two aliases, for every error number
// (glibc names 0 "0"; no error text shows it).
TEST(ErrnoName, TableAgreesWithGlibc) {
  for (int code = 1; code < 512; ++code) {
    EXPECT_EQ(or_none(errno_name_from_table(code)), or_none(strerrorname_np(code))) << code;
  }
}
#endif

}  // namespace
}  // namespace specsplice
