// What the Wayland backend sends is right without a compositor: the damage list's rectangles,
// the canvas noting every pixel a rain's tick changes, the changes a frame finds, and buffers
// brought level with the canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/damage_list.h"
#include "platform/wayland/frame_changes.h"
#include "platform/wayland/frame_history.h"
#include "saver/saver_form.h"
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
    form = std::make_unique<TSaverForm>(rmSaver,
                                        SaverServices{host, random, registry, profiles, palette});
    form->FormCreate();
    form->FormShow();
    form->FormActivate();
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
  std::unique_ptr<TSaverForm> form;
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
      rig.form->Timer1Timer();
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
    rig.form->Timer1Timer();
    damaged += rig.host.canvas.TakeDamage().Area();
  }
  const std::int64_t cell = std::int64_t{rig.form->FCellSize} * rig.form->FCellSize;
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

namespace {

// The whole canvas as a buffer shows it.
std::vector<std::uint32_t> Image(const MemoryCanvas& canvas) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(canvas.Width()) *
                                   static_cast<std::size_t>(canvas.Height()));
  CopyToXrgb(canvas, TRect{0, 0, canvas.Width(), canvas.Height()}, image.data(), canvas.Width());
  return image;
}

}  // namespace

// Inside each rectangle the drawing touched, each band of 32 columns from its left reports one
// rectangle: from the first row that differs from the last frame to the last, over the columns
// that differ. Drawing that
// leaves the pixels as they were reports nothing; the first frame and a new size are all of it.
TEST(FrameChangesTest, ABandReportsTheSpanOfItsChangedPixelsInsideWhatWasDrawn) {
  struct Case {
    std::string name;
    std::vector<TRect> fills;  // in light green, each noted as drawn
    std::vector<TRect> drawn;  // noted as drawn without a change
    Rects expected;
  };
  const std::vector<Case> cases = {
      {"one cell", {{10, 20, 14, 30}}, {}, {{10, 20, 14, 30}}},
      {"two cells apart in one band: one span",
       {{2, 2, 4, 4}, {20, 40, 22, 50}},
       {{0, 0, 32, 60}},
       {{2, 2, 22, 50}}},
      {"across two bands", {{28, 5, 36, 9}}, {{0, 0, 64, 60}}, {{28, 5, 32, 9}, {32, 5, 36, 9}}},
      {"drawn over, unchanged", {}, {{0, 0, 64, 60}}, {}},
      {"a strip of which little changed",
       {{40, 30, 44, 31}},
       {{40, 0, 64, 60}},
       {{40, 30, 44, 31}}},
      {"last row and column", {{63, 59, 64, 60}}, {}, {{63, 59, 64, 60}}},
  };
  for (const Case& c : cases) {
    MemoryBackend backend;
    DamageCanvas canvas(backend);
    canvas.SetSize(64, 60);
    FrameChanges changes;
    EXPECT_EQ(Sorted(changes.Take(canvas, canvas.TakeDamage())), Rects({{0, 0, 64, 60}}))
        << "first frame: " << c.name;
    canvas.Brush = TBrush{TBrushStyle::bsSolid, 0x88FF88};
    for (const TRect& r : c.fills)
      canvas.FillRect(r);
    DamageList drawn = canvas.TakeDamage();
    for (const TRect& r : c.drawn)
      drawn.Add(r);
    EXPECT_EQ(Sorted(changes.Take(canvas, drawn)), c.expected) << c.name;
    EXPECT_TRUE(changes.Take(canvas, drawn).empty()) << "taken already: " << c.name;
    canvas.SetSize(64, 61);
    EXPECT_EQ(Sorted(changes.Take(canvas, canvas.TakeDamage())), Rects({{0, 0, 64, 61}}))
        << "new size: " << c.name;
  }
}

// Buffers used in any order, each brought level from only the frames it missed, show exactly the
// canvas after every frame of a rain: taken turn about, one kept back for a while (and then
// further back than the history reaches), and one new.
TEST(FrameHistoryTest, EveryBufferShowsTheCanvasWhateverFramesItMissed) {
  DamageRig rig(StoredValues({{"Shocks", "dword:00000009"}, {"FontMirror", "dword:00000001"}}));
  DamageCanvas& canvas = rig.host.canvas;
  constexpr int kW = DamageRig::kWidth, kH = DamageRig::kHeight;
  constexpr std::uint32_t kUnknown = 0xDEADBEEF;
  std::vector<std::vector<std::uint32_t>> buffers(3, std::vector<std::uint32_t>(kW * kH, kUnknown));
  std::vector<std::uint64_t> shown(3, 0);
  // The buffer used for each frame: turn about; 1 back after 3 frames (as far as the history
  // reaches), then after 6 (further); 2 new, then back after 2.
  const std::vector<int> order = {0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 2, 1};
  FrameChanges changes;
  FrameHistory history;
  for (std::size_t frame = 0; frame < order.size(); ++frame) {
    rig.form->Timer1Timer();
    const int b = order[frame];
    const XrgbImage image{buffers[b].data(), kW, kH, kW};
    shown[b] = history.Bring(canvas, changes.Take(canvas, canvas.TakeDamage()), image, shown[b]);
    ASSERT_EQ(shown[b], history.Newest());
    ASSERT_TRUE(buffers[b] == Image(canvas)) << "frame " << frame << ", buffer " << b;
  }
}

// A buffer one frame behind gets that frame's changes and the new ones, and nothing else: a mark
// where nothing changed stays.
TEST(FrameHistoryTest, ABufferGetsOnlyWhatChangedSinceItsFrame) {
  MemoryBackend backend;
  DamageCanvas canvas(backend);
  canvas.SetSize(80, 60);
  const auto fill = [&](TColor colour, const TRect& r) {
    canvas.Brush = TBrush{TBrushStyle::bsSolid, colour};
    canvas.FillRect(r);
  };
  FrameChanges changes;
  FrameHistory history;
  std::vector<std::uint32_t> a(80 * 60), b(80 * 60);
  const auto bring = [&](std::vector<std::uint32_t>& image, std::uint64_t shown) {
    return history.Bring(canvas, changes.Take(canvas, canvas.TakeDamage()),
                         XrgbImage{image.data(), 80, 60, 80}, shown);
  };
  const std::uint64_t a_shown = bring(a, 0);
  const std::uint64_t b_shown = bring(b, 0);
  constexpr std::uint32_t kMark = 0xDEADBEEF;
  a[50 * 80 + 70] = kMark;
  b[50 * 80 + 70] = kMark;
  fill(0x008800, TRect{2, 2, 10, 10});  // a misses this frame
  bring(b, b_shown);
  fill(0x88FF88, TRect{40, 20, 45, 25});
  bring(a, a_shown);
  EXPECT_EQ(a[50 * 80 + 70], kMark);
  a[50 * 80 + 70] = 0;
  EXPECT_EQ(a, Image(canvas));
}

}  // namespace cirrel::test
