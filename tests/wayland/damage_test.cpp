// What the Wayland backend sends is right without a compositor: the damage list's rectangles,
// the canvas noting every pixel a rain's tick changes, and the copy into a buffer's image.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "platform/wayland/damage_canvas.h"
#include "platform/wayland/damage_list.h"
#include "platform/wayland/line_mask.h"
#include "saver/saver_window.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using Rects = std::vector<std::array<int, 4>>;

// The rectangles as plain numbers, in a fixed order.
Rects Sorted(const std::vector<Rect>& rects) {
  Rects out;
  for (const Rect& r : rects)
    out.push_back({r.Left, r.Top, r.Right, r.Bottom});
  std::sort(out.begin(), out.end());
  return out;
}

bool Covered(const std::vector<Rect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
  });
}

// A window host whose canvas notes its damage, as the Wayland backend's outputs have.
class DamageHost : public MemoryWindowHost {
 public:
  DamageHost(MemoryBackend& backend, ScreenSize screen)
      : MemoryWindowHost(backend, screen), canvas(backend) {}
  PaintCanvas& Canvas() override { return canvas; }
  void SetBounds(int, int, int width, int height) override { canvas.SetSize(width, height); }
  int Height() const override { return canvas.Height(); }
  mutable DamageCanvas canvas;
};

}  // namespace

TEST(DamageListTest, MergesStacksAndRowsKeepsTheRestAndClipsToTheSurface) {
  struct Case {
    std::string name;
    std::vector<Rect> added;
    std::vector<Rect> expected;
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
    for (const Rect& r : c.added)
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
    list.Add(Rect{i * 30, i * 20, i * 30 + 10, i * 20 + 10});
  EXPECT_EQ(list.Rects().size(), 3u);
  list.Add(Rect{150, 5, 160, 15});  // grows the first least: to 160 x 15
  const Rects joined = {{0, 0, 160, 15}, {30, 20, 40, 30}, {60, 40, 70, 50}};
  EXPECT_EQ(Sorted(list.Rects()), joined);
  list.Add(Rect{0, 0, 200, 60});  // covers them all
  EXPECT_EQ(Sorted(list.Rects()), Rects({{0, 0, 200, 60}}));
  list.SetBounds(200, 100);  // the same size: nothing new
  EXPECT_EQ(Sorted(list.Rects()), Rects({{0, 0, 200, 60}}));
}

// A rain on a window whose canvas notes its damage, ticked one tick at a time.
class DamageRig {
 public:
  explicit DamageRig(const std::vector<std::string>& settings)
      : host(backend, ScreenSize{kWidth, kHeight}),
        seeds(99),
        random(seeds),
        registry(dir.Path()),
        profiles(dir.Path()) {
    dir.Write("settings.reg", SettingsText(settings));
    form = std::make_unique<SaverWindow>(RunMode::kSaver,
                                         SaverServices{host, random, registry, profiles, palette});
    form->Create();
    form->Show();
    form->Activate();
  }
  std::vector<ColourRef> Pixels() const {
    std::vector<ColourRef> pixels;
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
  RandomGenerator random;
  SettingsFileRegistry registry;
  FileProfiles profiles;
  PaletteSession palette;
  std::unique_ptr<SaverWindow> form;
};

// The first-use rain, and one with small cells, every shock, the most scrolling and mirrored
// glyphs.
std::vector<std::vector<std::string>> RainsToTry() {
  return {{},
          StoredValues({{"CellSize", "dword:00000000"},
                        {"Shocks", "dword:00000009"},
                        {"Scrolling", "dword:00000009"},
                        {"FontMirror", "dword:00000001"}})};
}

// Every pixel a tick changes lies in that tick's damage.
TEST(DamageCanvasTest, EveryPixelARainChangesIsInTheDamageOfItsTick) {
  for (const auto& settings : RainsToTry()) {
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
  canvas.Brush = CanvasBrush{BrushStyle::kSolid, 0x88FF88};
  canvas.FillRect(Rect{5, 5, 20, 25});
  canvas.Brush = CanvasBrush{BrushStyle::kSolid, 0x112233};
  canvas.FillRect(Rect{15, 0, 40, 10});
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  const std::vector<Rect> areas = {
      {0, 0, 40, 30}, {10, 3, 25, 20}, {-5, -5, 12, 8}, {35, 25, 60, 60}};
  for (const Rect& area : areas) {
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
        const ColourRef c = canvas.Pixel(x, y);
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

// The marked lines as runs down each band, band by band, wherever the mask breaks its runs.
std::vector<std::array<int, 3>> Runs(const LineMask& mask) {
  std::vector<std::array<int, 3>> runs;
  mask.ForEachRun([&](int band, int top, int bottom) { runs.push_back({band, top, bottom}); });
  std::sort(runs.begin(), runs.end());
  std::vector<std::array<int, 3>> joined;
  for (const auto& run : runs) {
    if (!joined.empty() && joined.back()[0] == run[0] && joined.back()[2] == run[1]) {
      joined.back()[2] = run[2];
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

// The whole canvas as an image of `stride` words a row, the rest of each row left as `rest`.
std::vector<std::uint32_t> WholeImage(const MemoryCanvas& canvas, int stride, std::uint32_t rest) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(stride) * canvas.Height(), rest);
  CopyToXrgb(canvas, Rect{0, 0, canvas.Width(), canvas.Height()}, image.data(), stride);
  return image;
}

// Bringing an image level writes every marked line with the canvas's colours and nothing else,
// whatever the canvas's palette (a few colours, which the copy looks up sixteen pixels at a time,
// or many), its width (a last band narrower than a line), the runs of marked rows (a few rows, or
// sixteen and more) and the image's rows (a wider stride, a start that is not 16-byte aligned).
TEST(DamageCanvasTest, MarkedLinesGetTheCanvasColoursForAnyPaletteWidthRunAndStride) {
  struct Case {
    const char* name;
    int colours, width, height, stride, offset;  // offset: words from an aligned start
  };
  const std::vector<Case> cases = {
      {"a few colours", 7, 53, 71, 53, 0},
      {"a few colours, a wider stride", 7, 64, 70, 68, 0},
      {"a few colours, rows not 16-byte aligned", 7, 48, 40, 50, 1},
      {"sixteen colours with black", 15, 32, 48, 32, 0},
      {"many colours", 40, 53, 71, 60, 0},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBackend backend;
    DamageCanvas canvas(backend);
    canvas.SetSize(c.width, c.height);
    std::vector<ColourRef> palette;
    for (int i = 0; i < c.colours; ++i)
      palette.push_back(static_cast<ColourRef>(0x010203u * static_cast<unsigned>(i + 1) + 0x40));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        canvas.Brush = CanvasBrush{BrushStyle::kSolid, palette[random() % palette.size()]};
        canvas.FillRect(Rect{x, y, x + 1, y + 1});
      }
    }
    ASSERT_EQ(backend.colours.Size() <= 16, c.colours < 16);  // and black
    LineMask lines;
    lines.SetSize(c.width, c.height);
    lines.Clear();
    for (int band = 0; band < lines.Bands(); ++band) {  // runs of 1 to 40 rows, gaps between
      for (int top = static_cast<int>(random() % 5); top < c.height;) {
        const int length = 1 + static_cast<int>(random() % 40);
        lines.Mark(band, top, top + length);
        top += length + 1 + static_cast<int>(random() % 9);
      }
    }
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    std::vector<std::uint32_t> storage(static_cast<std::size_t>(c.stride) * c.height + 4,
                                       kUntouched);
    std::uint32_t* image = storage.data() + c.offset;
    CopyLinesToXrgb(canvas, lines, image, c.stride);
    std::vector<bool> marked(static_cast<std::size_t>(lines.Bands()) * c.height, false);
    lines.ForEachRun([&](int band, int top, int bottom) {
      for (int y = top; y < bottom; ++y)
        marked[static_cast<std::size_t>(band * c.height + y)] = true;
    });
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.stride; ++x) {
        const std::uint32_t word = image[static_cast<std::ptrdiff_t>(y) * c.stride + x];
        const int band = x / LineMask::kLineWidth;
        if (x >= c.width || !marked[static_cast<std::size_t>(band * c.height + y)]) {
          ASSERT_EQ(word, kUntouched) << x << "," << y;
          continue;
        }
        const ColourRef colour = canvas.Pixel(x, y);
        ASSERT_EQ(word, (std::uint32_t{RedOf(colour)} << 16) |
                            (std::uint32_t{GreenOf(colour)} << 8) | BlueOf(colour))
            << x << "," << y;
      }
    }
  }
}

// Only the lines a drawing really changed are marked: a drawing that leaves its pixels as they
// were marks nothing, and a small one marks the rows it changed in the bands it covers.
TEST(DamageCanvasTest, ADrawingMarksTheLinesWhosePixelsItChangedAndNoOthers) {
  struct Case {
    std::string name;
    std::function<void(DamageCanvas&)> draw;
    std::vector<std::array<int, 3>> runs;  // band, top, bottom
  };
  const auto fill = [](ColourRef colour, Rect r) {
    return [=](DamageCanvas& c) {
      c.Brush = CanvasBrush{BrushStyle::kSolid, colour};
      c.FillRect(r);
    };
  };
  const std::vector<Case> cases = {
      {"black on black", fill(kBlack, Rect{0, 0, 20, 30}), {}},
      {"a small fill", fill(0x008800, Rect{14, 3, 18, 5}), {{0, 3, 5}, {1, 3, 5}}},
      {"across a word of rows", fill(0x008800, Rect{40, 60, 41, 70}), {{2, 60, 70}}},
      {"clipped at the edges", fill(0x008800, Rect{-3, 95, 2, 200}), {{0, 95, 100}}},
      {"over most of the surface: all its lines, unexamined",
       fill(kBlack, Rect{0, 10, 50, 90}),
       {{0, 10, 90}, {1, 10, 90}, {2, 10, 90}, {3, 10, 90}}},
      {"the same colour again",
       [&](DamageCanvas& c) {
         fill(0x004400, Rect{20, 20, 30, 30})(c);
         c.TakeDamage();
         fill(0x004400, Rect{18, 20, 30, 30})(c);  // only columns 18 and 19 are new
       },
       {{1, 20, 30}}},
      {"a scroll of a strip with two marks",
       [&](DamageCanvas& c) {
         fill(0x004400, Rect{32, 10, 36, 12})(c);
         fill(0x004400, Rect{32, 50, 36, 51})(c);
         c.TakeDamage();
         c.CopyRect(Rect{32, 8, 40, 100}, c, Rect{32, 0, 40, 92});
       },
       {{2, 10, 12}, {2, 18, 20}, {2, 50, 51}, {2, 58, 59}}},
  };
  for (const Case& c : cases) {
    MemoryBackend backend;
    DamageCanvas canvas(backend);
    canvas.SetSize(50, 100);
    canvas.TakeDamage();
    c.draw(canvas);
    LineMask lines;
    lines.SetSize(50, 100);
    lines.Clear();
    canvas.AddChangedLines(lines);
    EXPECT_EQ(Runs(lines), c.runs) << c.name;
  }
}

TEST(LineMaskTest, RunsAreTheMarkedRowsOfEachBandWhereverTheWordsOfRowsBreak) {
  struct Case {
    std::string name;
    std::function<void(LineMask&)> mark;
    std::vector<std::array<int, 3>> runs;
  };
  // Rows 0, 2, 3, 9, 11 and 17 from the first.
  constexpr std::uint64_t kRows =
      (1u << 0) | (1u << 2) | (1u << 3) | (1u << 9) | (1u << 11) | (1u << 17);
  const std::vector<Case> cases = {
      {"nothing", [](LineMask&) {}, {}},
      {"rows across a word's end", [](LineMask& m) { m.Mark(1, 60, 70); }, {{1, 60, 70}}},
      {"to the last row", [](LineMask& m) { m.Mark(2, 120, 500); }, {{2, 120, 130}}},
      {"outside",
       [](LineMask& m) {
         m.Mark(3, 0, 10);
         m.Mark(-1, 0, 10);
       },
       {}},
      {"rows from bits",
       [](LineMask& m) { m.MarkBits(0, 3, kRows); },
       {{0, 3, 4}, {0, 5, 7}, {0, 12, 13}, {0, 14, 15}, {0, 20, 21}}},
      {"rows from bits over a word's end",
       [](LineMask& m) { m.MarkBits(2, 58, kRows); },
       {{2, 58, 59}, {2, 60, 62}, {2, 67, 68}, {2, 69, 70}, {2, 75, 76}}},
      {"rows from bits past the bottom",
       [](LineMask& m) { m.MarkBits(1, 120, kRows); },
       {{1, 120, 121}, {1, 122, 124}, {1, 129, 130}}},
      {"rows from bits above the top",
       [](LineMask& m) { m.MarkBits(0, -9, kRows); },
       {{0, 0, 1}, {0, 2, 3}, {0, 8, 9}}},
      {"another mask's",
       [](LineMask& m) {
         LineMask other;
         other.SetSize(40, 130);
         other.Clear();
         other.Mark(0, 63, 65);
         m.Mark(0, 65, 66);
         m.Add(other);
       },
       {{0, 63, 66}}},
      {"another size's: all",
       [](LineMask& m) {
         LineMask other;
         other.SetSize(40, 129);
         m.Add(other);
       },
       {{0, 0, 130}, {1, 0, 130}, {2, 0, 130}}},
  };
  for (const Case& c : cases) {
    LineMask mask;
    mask.SetSize(40, 130);  // three bands, the last of 8 columns; three words of rows
    EXPECT_FALSE(mask.Empty()) << "a new mask is all marked";
    mask.Clear();
    c.mark(mask);
    EXPECT_EQ(Runs(mask), c.runs) << c.name;
    EXPECT_EQ(mask.Empty(), c.runs.empty()) << c.name;
  }
}

// Buffers taken in turn, or one held back for a few frames as a busy compositor does, each
// brought level by the lines marked since it was last drawn, equal the canvas after every frame;
// lines nobody marked are not written again (a mark left in them stays).
TEST(DamageCanvasTest, BuffersBroughtLevelByTheirMarkedLinesShowTheCanvasAfterEveryFrame) {
  constexpr int kW = 150, kH = 110, kStride = 160, kCell = 12;
  constexpr std::uint32_t kMark = 0xDEADBEEF;
  MemoryBackend backend;
  DamageCanvas canvas(backend);
  canvas.SetSize(kW, kH);
  MemoryBitmap cell(backend);
  cell.SetWidth(kCell);
  cell.SetHeight(kCell);
  const std::array<ColourRef, 4> colours = {kBlack, 0x004400, 0x008800, 0x88FF88};
  std::mt19937 random(20261218);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto paint = [&] {
    const int x = pick(kW + kCell) - kCell / 2, y = pick(kH + kCell) - kCell / 2;
    switch (pick(5)) {
      case 0: {  // a cell: a block of a colour on black
        cell.Canvas().Brush = CanvasBrush{BrushStyle::kSolid, kBlack};
        cell.Canvas().FillRect(Rect{0, 0, kCell, kCell});
        cell.Canvas().Brush.Color = colours[static_cast<std::size_t>(pick(4))];
        const int a = pick(kCell), b = pick(kCell);
        cell.Canvas().FillRect(Rect{a / 2, b / 2, a + 1, b + 1});
        canvas.Draw(x, y, cell);
        break;
      }
      case 1:  // a strip scrolled down a cell
        canvas.CopyRect(Rect{x, kCell, x + kCell, kH}, canvas, Rect{x, 0, x + kCell, kH - kCell});
        break;
      case 2:  // its top cell blanked with a clear pen
        canvas.Pen.Style = PenStyle::kClear;
        canvas.Brush = CanvasBrush{BrushStyle::kSolid, kBlack};
        canvas.Rectangle(x, 0, x + kCell + 1, kCell + 1);
        break;
      case 3:  // a cell mirrored from elsewhere on the canvas
        canvas.CopyRect(Rect{x + kCell, y, x, y + kCell}, canvas,
                        Rect{x / 2, y / 2, x / 2 + kCell, y / 2 + kCell});
        break;
      default:
        canvas.Brush = CanvasBrush{BrushStyle::kSolid, colours[static_cast<std::size_t>(pick(4))]};
        canvas.FillRect(Rect{x, y, x + pick(3 * kCell), y + pick(kCell)});
    }
  };
  struct Buffer {
    std::vector<std::uint32_t> image = std::vector<std::uint32_t>(kStride * kH, 0);
    LineMask stale;
  };
  std::array<Buffer, 2> buffers;
  for (Buffer& b : buffers)
    b.stale.SetSize(kW, kH);
  std::size_t next = 0;
  int marks_kept = 0;
  for (int frame = 0; frame < 300; ++frame) {
    const int paints = pick(12);
    for (int i = 0; i < paints; ++i)
      paint();
    for (Buffer& b : buffers)
      canvas.AddChangedLines(b.stale);
    canvas.TakeDamage();
    if (pick(5) == 0) next = 1 - next;  // the other one is still with the compositor
    Buffer& buffer = buffers[next];
    next = 1 - next;
    // A mark beyond the canvas's width, and one on a line that stays as it was, if there is one.
    buffer.image[static_cast<std::size_t>(pick(kH) * kStride + kW + pick(kStride - kW))] = kMark;
    const std::vector<std::uint32_t> before = buffer.image;
    CopyLinesToXrgb(canvas, buffer.stale, buffer.image.data(), kStride);
    const std::vector<std::uint32_t> expected = WholeImage(canvas, kStride, 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kStride; ++x) {
        const auto i = static_cast<std::size_t>(y * kStride + x);
        if (x >= kW) {
          ASSERT_EQ(buffer.image[i], before[i]) << "frame " << frame << " at " << x << "," << y;
          continue;
        }
        ASSERT_EQ(buffer.image[i], expected[i]) << "frame " << frame << " at " << x << "," << y;
      }
    }
    // A line left unmarked is not written: poke one in, bring the buffer level again with
    // nothing marked, and the poke stays.
    buffer.stale.Clear();
    const auto poke = static_cast<std::size_t>(pick(kH) * kStride + pick(kW));
    buffer.image[poke] = kMark;
    CopyLinesToXrgb(canvas, buffer.stale, buffer.image.data(), kStride);
    marks_kept += buffer.image[poke] == kMark;
    buffer.image[poke] = expected[poke];
  }
  EXPECT_EQ(marks_kept, 300);
}

// A real rain on two buffers taken in turn: each equals the canvas after every tick, and the
// lines written are far fewer than the rectangles the compositor is told of.
TEST(DamageCanvasTest, ARainsBuffersTakenInTurnShowEveryFrameExactly) {
  for (const auto& settings : RainsToTry()) {
    DamageRig rig(settings);
    constexpr int kW = DamageRig::kWidth, kH = DamageRig::kHeight;
    std::array<std::vector<std::uint32_t>, 2> images;
    std::array<LineMask, 2> stale;
    for (std::size_t b = 0; b < 2; ++b) {
      images[b].assign(static_cast<std::size_t>(kW) * kH, 0);
      stale[b].SetSize(kW, kH);
    }
    std::int64_t lines = 0, damaged = 0;
    for (int tick = 0; tick < 80; ++tick) {
      rig.form->Tick();
      for (LineMask& mask : stale)
        rig.host.canvas.AddChangedLines(mask);
      const std::int64_t area = rig.host.canvas.TakeDamage().Area();
      const std::size_t b = static_cast<std::size_t>(tick % 2);
      if (tick > 2) {  // after the first frames, which are all of it
        damaged += area;
        stale[b].ForEachRun([&](int, int top, int bottom) { lines += bottom - top; });
      }
      CopyLinesToXrgb(rig.host.canvas, stale[b], images[b].data(), kW);
      stale[b].Clear();
      ASSERT_EQ(images[b], WholeImage(rig.host.canvas, kW, 0)) << "tick " << tick;
    }
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines * LineMask::kLineWidth, damaged);
  }
}

}  // namespace cirrel::test
