#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/memory/font_families.h"

namespace cirrel::test {

TEST(FontFamilies, ListsInstalledFamiliesAndTheirFamiliarNames) {
  const auto names = InstalledFontFamilies();
  const auto has = [&](const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has("Liberation Mono"));
  EXPECT_TRUE(has("Courier New")) << "fontconfig stands Liberation Mono in for it";
  EXPECT_TRUE(has("Arial"));
  EXPECT_FALSE(has("cirrel-no-such-family"));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

}  // namespace cirrel::test
