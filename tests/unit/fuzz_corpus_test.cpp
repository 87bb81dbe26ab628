// Replays every seed of the fuzz targets through the same entries the libFuzzer programs run, so
// the README's test command checks the corpus without clang.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_entries.h"

namespace cirrel::test {

namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class FuzzCorpus : public testing::TestWithParam<fuzz::FuzzTarget> {};

TEST_P(FuzzCorpus, EverySeedHolds) {
  const std::filesystem::path dir = std::filesystem::path(CIRREL_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto bytes = FileBytes(entry.path());
    EXPECT_EQ(GetParam().entry(bytes), "") << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 5) << "each target starts from a handful of seeds";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(fuzz::FuzzTargets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace cirrel::test
