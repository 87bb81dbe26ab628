// The saver's logical palette and the control-panel timer value.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/palette_device.h"
#include "platform/seed_source.h"
#include "saver/palette.h"

namespace cirrel {
namespace {

// Serves a CONTROL.INI parsed from fixed text, or no file (nullptr) when built with nullopt, so
// tests never touch the disk.
class TextProfiles : public ProfileFactory {
 public:
  explicit TextProfiles(std::optional<std::string> text) : text_(std::move(text)) {}
  std::unique_ptr<TIniFile> OpenControlIni() override {
    return text_ ? std::make_unique<TIniText>(*text_) : nullptr;
  }

 private:
  std::optional<std::string> text_;
};

struct Rgb {
  int r, g, b;
};

// Checks the first and last entry of each ramp; every ramp after the first starts on the previous
// ramp's 40th entry.
TEST(SaverPalette, RampsOverlapAndEndWhereExpected) {
  const LOGPALETTE record = BuildSaverPalette();
  EXPECT_EQ(record.palVersion, 0x300);
  EXPECT_EQ(record.palNumEntries, 236);
  const std::vector<std::pair<int, Rgb>> expected = {
      {0, {21, 0, 0}},     {38, {249, 0, 0}},      {39, {0, 21, 0}},     {77, {0, 249, 0}},
      {78, {0, 0, 21}},    {116, {0, 0, 249}},     {117, {138, 64, 21}}, {155, {252, 216, 173}},
      {156, {99, 21, 99}}, {194, {251, 249, 251}}, {195, {21, 99, 21}},  {234, {255, 255, 255}},
  };
  for (const auto& [index, rgb] : expected) {
    const auto& e = record.palPalEntry[static_cast<std::size_t>(index)];
    EXPECT_EQ(e.peRed, rgb.r) << index;
    EXPECT_EQ(e.peGreen, rgb.g) << index;
    EXPECT_EQ(e.peBlue, rgb.b) << index;
    EXPECT_EQ(e.peFlags, 0) << index;
  }
  // Scans entries 0 to 234, the six ramps; entry 235, which is left zero after the last ramp, is
  // not checked here.
  for (int i = 0; i < 235; ++i) {
    const auto& e = record.palPalEntry[static_cast<std::size_t>(i)];
    const bool pure = (e.peRed == 255 && e.peGreen == 0 && e.peBlue == 0) ||
                      (e.peRed == 0 && e.peGreen == 255 && e.peBlue == 0) ||
                      (e.peRed == 0 && e.peGreen == 0 && e.peBlue == 255);
    EXPECT_FALSE(pure) << i;
  }
}

// SetupPalette must read Speed (0x1E is 30), seed the generator from the seed source, create and
// select the palette once, and keep the handle it replaced, 1, in PreviousPalette.
TEST(SaverPalette, SetupReadsSpeedSeedsAndSelectsRestoreDeletesOnce) {
  TextProfiles profiles(std::string("[Screen Saver.Cirrel]\nSpeed=0x1E\n"));
  FixedSeed seeds(4242);
  TRandom random(seeds);
  HandlePaletteDevice device;
  PaletteUnit unit;
  SetupPalette(unit, profiles, random, device);
  EXPECT_EQ(unit.ControlIniSpeed, 30);
  EXPECT_EQ(random.Seed(), 4242u);
  EXPECT_EQ(device.created, 1);
  EXPECT_EQ(device.selected, unit.SaverPalette);
  EXPECT_EQ(unit.PreviousPalette, 1u);

  // Restoring twice must select the previous palette again and delete the saver's palette only
  // once.
  RestorePalette(unit, device);
  RestorePalette(unit, device);
  EXPECT_EQ(device.selected, 1u);
  EXPECT_EQ(device.deleted, 1);
  EXPECT_GE(device.realized, 1);
}

TEST(SaverPalette, ControlIniSpeedDefaultsToThirty) {
  TextProfiles none(std::nullopt);
  PaletteUnit unit;
  // A missing file and a file without the saver's section both leave ControlIniSpeed at the
  // default 30.
  ReadControlIni(unit, none);
  EXPECT_EQ(unit.ControlIniSpeed, 30);
  TextProfiles other(std::string("[Screen Saver.Other]\nSpeed=100\n"));
  ReadControlIni(unit, other);
  EXPECT_EQ(unit.ControlIniSpeed, 30);
}

}  // namespace
}  // namespace cirrel
