#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/memory/font_families.h"
#include "platform/memory/glyph_rasteriser.h"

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

// fonts-wine puts a Tahoma where fontconfig does not look; the program adds that folder, so the
// dialog's first choice is found and the saver draws with it.
TEST(FontFamilies, WinesTahomaIsFoundWhereItIsInstalled) {
  const std::filesystem::path wine_fonts = "/usr/share/wine/fonts";
  if (!std::filesystem::exists(wine_fonts / "tahoma.ttf")) GTEST_SKIP() << "fonts-wine missing";
  const auto names = InstalledFontFamilies();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tahoma"), 1);

  GlyphRasteriser rasteriser;
  EXPECT_EQ(rasteriser.FontFile("Tahoma", false), (wine_fonts / "tahoma.ttf").string());
  EXPECT_EQ(rasteriser.FontFile("tahoma", true), (wine_fonts / "tahomabd.ttf").string());
  // The rest of the folder adds names; it takes no familiar name away from its look-alike.
  EXPECT_NE(rasteriser.FontFile("Courier New", false).find("LiberationMono"), std::string::npos);
}

}  // namespace cirrel::test
