// Inputs that fuzzing once found failing; each must now read, write and read
// back equal, or be refused cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "round_trip.h"
#include "test_support.h"

namespace specsplice {
namespace {

// Collects the name of every entry in fuzz_regressions and sorts them, so the test instances come
// out in the same order on each run. If the directory is missing, directory_iterator throws.
std::vector<std::string> regression_files() {
  std::vector<std::string> names;
  const auto dir = testing::tests_dir() / "fuzz_regressions";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, RoundTrips) {
  const auto path = testing::tests_dir() / "fuzz_regressions" / GetParam();
  const RoundTripOutcome outcome = check_round_trip(testing::read_file(path));
  // Holds for every file, whether it was read or refused.
  EXPECT_TRUE(outcome.file_agrees) << outcome.detail;
  // Equality is required only when the text was read; a refused file passes on file_agrees alone.
  EXPECT_TRUE(!outcome.read || outcome.equal) << outcome.detail;
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzRegression, ::testing::ValuesIn(regression_files()),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             // Test names may hold only letters, digits and underscores, so any
                             // other character becomes '_', e.g. "crash-1.yaml" gives
                             // "crash_1_yaml". The cast keeps bytes above 127 from reaching
                             // isalnum as negative values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace specsplice
