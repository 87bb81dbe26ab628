// What the Wayland backend sends is right without a compositor: the damage list's rectangles,
// the canvas noting every pixel a rain's tick changes, and the copy into a buffer's image.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/damage_list.h"
#include "saver/saver_window.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using Rects = std::vector<std::array<int, 4>>;

// The rectangles as plain numbers, in a fixed order.
Rects Sorted(const std::vector<TRect>& rects) {
  Rects out;
  for (const TRect& r : rects)
    out.push_back({r.Left, r.Top, r.Right, r.Bottom});
  std::sort(out.begin(), out.end());
  return out;
}

bool Covered(const std::vector<TRect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(), [&](const TRect& r) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
  });
}

// A window host whose canvas notes its damage, as the Wayland backend's outputs have.
class DamageHost : public MemoryWindowHost {
 public:
  DamageHost(MemoryBackend& backend, TScreenSize screen)
      : MemoryWindowHost(backend, screen), canvas(backend) {}
  TCanvas& Canvas() override { return canvas; }
  void SetBounds(int, int, int width, int height) override { canvas.SetSize(width, height); }
  int Height() const override { return canvas.Height(); }
  mutable DamageCanvas canvas;
};

}  // namespace

TEST(DamageListTest, MergesStacksAndRowsKeepsTheRestAndClipsToTheSurface) {
  struct Case {
    std::string name;
    std::vector<TRect> added;
    std::vector<TRect> expected;
  };
  const std::vector<Case> cases = {
      {"a column of cells",
       {{24, 0, 48, 24}, {24, 24, 48, 48}, {24, 72, 48, 96}, {24, 48, 48, 72}},
       {{24, 0, 48, 96}}},
      {"a row of cells", {{0, 24, 24, 48}, {48, 24, 72, 48}, {24, 24, 48, 48}}, {{0, 24, 72, 48}}},
      {"inside another", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
      {"around others", {{10, 10, 20, 20}, {30, 30, 40, 40}, {0, 0, 50, 50}}, {{0, 0, 50, 50}}},
      {"apart", {{0, 0, 24, 24}, {24, 24, 48, 48}}, {{0, 0, 24, 24}, {24, 24, 48, 48}}},
      {"clipped", {{-10, -10, 10, 10}, {190, 90, 230, 130}}, {{0, 0, 10, 10}, {190, 90, 200, 100}}},
      {"empty or outside", {{5, 5, 5, 50}, {300, 0, 400, 50}, {10, 10, 0, 20}}, {}},
  };
  for (const Case& c : cases) {
    DamageList list;
    list.SetBounds(200, 100);
    list.Clear();
    for (const TRect& r : c.added)
      list.Add(r);
    EXPECT_EQ(Sorted(list.Rects()), Sorted(c.expected)) << c.name;
  }
}

TEST(DamageListTest, AtTheLimitANewRectangleJoinsTheOneItGrowsLeastAndANewSizeIsAllOfIt) {
  DamageList list(3);
  list.SetBounds(200, 100);
  EXPECT_EQ(Sorted(list.Rects()), Rects({{0, 0, 200, 100}}));
  list.Clear();
  for (int i = 0; i < 3; ++i)
    list.Add(TRect{i * 30, i * 20, i * 30 + 10, i * 20 + 10});
  EXPECT_EQ(list.Rects().size(), 3u);
  list.Add(TRect{150, 5, 160, 15});  // grows the first least: to 160 x 15
  const Rects joined = {{0, 0, 160, 15}, {30, 20, 40, 30}, {60, 40, 70, 50}};
  EXPECT_EQ(Sorted(list.Rects()), joined);
  list.Add(TRect{0, 0, 200, 60});  // covers them all
  EXPECT_EQ(Sorted(list.Rects()), Rects({{0, 0, 200, 60}}));
  list.SetBounds(200, 100);  // the same size: nothing new
  EXPECT_EQ(Sorted(list.Rects()), Rects({{0, 0, 200, 60}}));
}

// A rain on a window whose canvas notes its damage, ticked one tick at a time.
class DamageRig {
 public:
  explicit DamageRig(const std::vector<std::string>& settings)
      : host(backend, TScreenSize{kWidth, kHeight}),
        seeds(99),
        random(seeds),
        registry(dir.Path()),
        profiles(dir.Path()) {
    dir.Write("settings.reg", SettingsText(settings));
    form = std::make_unique<SaverWindow>(rmSaver,
                                         SaverServices{host, random, registry, profiles, palette});
    form->Create();
    form->Show();
    form->Activate();
  }
  std::vector<TColor> Pixels() const {
    std::vector<TColor> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels.push_back(host.canvas.Pixel(x, y));
    return pixels;
  }

  static constexpr int kWidth = 640, kHeight = 480;
  TempDir dir;
  MemoryBackend backend;
  DamageHost host;
  FixedSeed seeds;
  TRandom random;
  SettingsFileRegistry registry;
  FileProfiles profiles;
  PaletteUnit palette;
  std::unique_ptr<SaverWindow> form;
};

// Every pixel a tick changes lies in that tick's damage.
TEST(DamageCanvasTest, EveryPixelARainChangesIsInTheDamageOfItsTick) {
  for (const auto& settings :
       {std::vector<std::string>{}, StoredValues({{"CellSize", "dword:00000000"},
                                                  {"Shocks", "dword:00000009"},
                                                  {"Scrolling", "dword:00000009"},
                                                  {"FontMirror", "dword:00000001"}})}) {
    DamageRig rig(settings);
    EXPECT_EQ(rig.host.canvas.TakeDamage().Area(), DamageRig::kWidth * DamageRig::kHeight)
        << "the first frame is all of it";
    std::size_t changed = 0;
    for (int tick = 0; tick < 60; ++tick) {
      const auto before = rig.Pixels();
      rig.form->Tick();
      const auto after = rig.Pixels();
      const DamageList damage = rig.host.canvas.TakeDamage();
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i] == after[i]) continue;
        ++changed;
        const int x = static_cast<int>(i) % DamageRig::kWidth;
        const int y = static_cast<int>(i) / DamageRig::kWidth;
        ASSERT_TRUE(Covered(damage.Rects(), x, y)) << "tick " << tick << " at " << x << "," << y;
      }
    }
    EXPECT_GT(changed, 10000u);
  }
}

// Without column scrolling (which moves whole strips) a tick changes a few cells, and its damage
// is a few cells too, not the window.
TEST(DamageCanvasTest, ATickOfStreamsAloneDamagesAFewCells) {
  DamageRig rig(StoredValues({{"Scrolling", "dword:00000000"}, {"Shocks", "dword:00000000"}}));
  rig.host.canvas.TakeDamage();
  constexpr int kTicks = 100;
  std::int64_t damaged = 0;
  for (int tick = 0; tick < kTicks; ++tick) {
    rig.form->Tick();
    damaged += rig.host.canvas.TakeDamage().Area();
  }
  const std::int64_t cell = std::int64_t{rig.form->rain().CellSize()} * rig.form->rain().CellSize();
  EXPECT_GT(damaged, 0);
  EXPECT_LT(damaged / kTicks, 100 * cell) << "cells a tick";
  EXPECT_LT(damaged / kTicks, DamageRig::kWidth * DamageRig::kHeight / 5);
}

TEST(DamageCanvasTest, TheImageGetsTheCanvasColoursInsideTheAreaOnly) {
  MemoryBackend backend;
  DamageCanvas canvas(backend);
  canvas.SetSize(40, 30);
  canvas.Brush = TBrush{TBrushStyle::bsSolid, 0x88FF88};
  canvas.FillRect(TRect{5, 5, 20, 25});
  canvas.Brush = TBrush{TBrushStyle::bsSolid, 0x112233};
  canvas.FillRect(TRect{15, 0, 40, 10});
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  const std::vector<TRect> areas = {
      {0, 0, 40, 30}, {10, 3, 25, 20}, {-5, -5, 12, 8}, {35, 25, 60, 60}};
  for (const TRect& area : areas) {
    constexpr int kStride = 48;  // wider than the canvas, as a buffer's rows may be
    std::vector<std::uint32_t> image(static_cast<std::size_t>(kStride) * 30, kUntouched);
    CopyToXrgb(canvas, area, image.data(), kStride);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < kStride; ++x) {
        const std::uint32_t word = image[static_cast<std::size_t>(y * kStride + x)];
        const bool inside = x < 40 && Covered({area}, x, y);
        if (!inside) {
          ASSERT_EQ(word, kUntouched) << x << "," << y;
          continue;
        }
        const TColor c = canvas.Pixel(x, y);
        ASSERT_EQ(word,
                  (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c))
            << x << "," << y;
      }
    }
  }
  EXPECT_EQ(canvas.Pixel(17, 7), 0x112233u);
}

}  // namespace cirrel::test

namespace cirrel::test {

// A buffer that knows which colour each of its pixels has gets only the rows that changed, and
// ends up showing exactly the canvas inside the area and what it showed before outside it.
TEST(DamageCanvasTest, ChangesReachTheImageInsideTheAreaAndNothingElseChanges) {
  constexpr int kW = 50, kH = 40, kStride = 56;
  MemoryBackend backend;
  DamageCanvas canvas(backend);
  canvas.SetSize(kW, kH);
  const auto fill = [&](TColor colour, const TRect& r) {
    canvas.Brush = TBrush{TBrushStyle::bsSolid, colour};
    canvas.FillRect(r);
  };
  fill(0x008800, TRect{3, 3, 30, 20});
  std::vector<std::uint32_t> image(static_cast<std::size_t>(kStride) * kH, 0xDEADBEEF);
  std::vector<std::uint8_t> shown;
  CopyChangesToXrgb(canvas, TRect{10, 10, 11, 11}, image.data(), kStride, shown);  // knows none
  const auto whole = [&] {
    std::vector<std::uint32_t> expected(image.size(), 0xDEADBEEF);
    CopyToXrgb(canvas, TRect{0, 0, kW, kH}, expected.data(), kStride);
    return expected;
  };
  EXPECT_EQ(image, whole()) << "the first copy is the whole canvas";

  fill(0x88FF88, TRect{20, 5, 45, 35});  // inside the area, partly
  fill(0x004400, TRect{0, 36, 50, 40});  // outside it
  const std::vector<std::uint32_t> before = image;
  const TRect area{15, 0, 50, 30};
  CopyChangesToXrgb(canvas, area, image.data(), kStride, shown);
  const auto now = whole();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto i = static_cast<std::size_t>(y * kStride + x);
      const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
      ASSERT_EQ(image[i], inside ? now[i] : before[i]) << x << "," << y;
    }
  }
  // What was left out is still owed: a later copy of the whole area brings the image level.
  CopyChangesToXrgb(canvas, TRect{0, 0, kW, kH}, image.data(), kStride, shown);
  EXPECT_EQ(image, now);
}

// A strip that scrolls changes rows far apart: the unchanged rows between them are not written
// again (a mark left in the image there stays).
TEST(DamageCanvasTest, RowsBetweenChangedRowsAreNotWrittenAgain) {
  constexpr int kW = 32, kH = 40;
  MemoryBackend backend;
  DamageCanvas canvas(backend);
  canvas.SetSize(kW, kH);
  std::vector<std::uint32_t> image(static_cast<std::size_t>(kW) * kH, 0);
  std::vector<std::uint8_t> shown;
  CopyChangesToXrgb(canvas, TRect{0, 0, kW, kH}, image.data(), kW, shown);
  constexpr std::uint32_t kMark = 0xDEADBEEF;
  image[15 * kW + 5] = kMark;
  canvas.Brush = TBrush{TBrushStyle::bsSolid, 0x008800};
  canvas.FillRect(TRect{4, 2, 8, 5});
  canvas.FillRect(TRect{4, 30, 8, 33});
  CopyChangesToXrgb(canvas, TRect{0, 0, kW, kH}, image.data(), kW, shown);
  EXPECT_EQ(image[15 * kW + 5], kMark);
  for (const int y : {2, 4, 30, 32})
    EXPECT_EQ(image[static_cast<std::size_t>(y * kW + 6)], 0x008800u) << "row " << y;
}

}  // namespace cirrel::test
