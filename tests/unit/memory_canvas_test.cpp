// The canvas rules on the memory backend, pixel by pixel on tiny surfaces.

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace cirrel::test {

namespace {

// Each test colour sets a single byte, so no two of them, nor kBlack, are equal.
constexpr ColourRef A = 0x0000FF, B = 0x00FF00, C = 0xFF0000;

// The surface as text, one character a pixel: '.' black, 'a' 'b' 'c' the test colours.
std::string Picture(const MemoryCanvas& canvas) {
  std::string out;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const ColourRef c = canvas.Pixel(x, y);
      // Any colour other than black and the three test colours shows as '?', so a stray value
      // stands out in a failure message.
      out.push_back(c == kBlack ? '.' : c == A ? 'a' : c == B ? 'b' : c == C ? 'c' : '?');
    }
    out.push_back('\n');
  }
  return out;
}

// Paints each column x of the surface in a colour that tells the columns apart.
void Stripes(MemoryCanvas& canvas) {
  // Column x takes colours[x % 4]; a five-wide surface reads "abc.a".
  const ColourRef colours[] = {A, B, C, kBlack};
  for (int x = 0; x < canvas.Width(); ++x) {
    canvas.Brush.Color = colours[x % 4];
    canvas.FillRect(Rect{x, 0, x + 1, canvas.Height()});
  }
}

// Every pixel a colour of its own, so a copy shows where each one went.
void Paint(MemoryCanvas& canvas, int width, int height, ColourRef base) {
  // Pixel (x, y) gets base + y * width + x: with width 7 and base 0x100, pixel (2, 1) is 0x109.
  // Bases 0x100 and 0x200 keep the two surfaces' colours apart for the sizes used below.
  canvas.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.Brush.Color = base + static_cast<ColourRef>(y * width + x);
      canvas.FillRect(Rect{x, y, x + 1, y + 1});
    }
  }
}

// Row by row, so pixel (x, y) sits at index y * Width() + x, the same indexing MirroredCopy uses
// for its expectation.
std::vector<ColourRef> Pixels(const MemoryCanvas& canvas) {
  std::vector<ColourRef> out;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      out.push_back(canvas.Pixel(x, y));
    }
  }
  return out;
}

// Members are built in declaration order, so backend exists before bitmap binds to it, and canvas
// is taken from bitmap only after bitmap is built.
struct Surface {
  MemoryBackend backend;
  MemoryBitmap bitmap{backend};
  MemoryCanvas& canvas = bitmap.Surface();
  Surface(int w, int h) {
    bitmap.SetWidth(w);
    bitmap.SetHeight(h);
  }
};

}  // namespace

TEST(MemoryCanvas, RectangleWithClearPenStopsOneShortFillRectDoesNot) {
  Surface s(6, 4);
  s.canvas.Pen.Style = PenStyle::kClear;
  s.canvas.Brush.Color = A;
  // With a clear pen, Rectangle(1, 1, 4, 4) fills only columns 1 to 2 and rows 1 to 2, while
  // FillRect {4, 0, 6, 2} fills columns 4 to 5 and rows 0 to 1.
  s.canvas.Rectangle(1, 1, 4, 4);
  s.canvas.Brush.Color = B;
  s.canvas.FillRect(Rect{4, 0, 6, 2});
  EXPECT_EQ(Picture(s.canvas),
            "....bb\n"
            ".aa.bb\n"
            ".aa...\n"
            "......\n");
}

TEST(MemoryCanvas, RectangleWithSolidPenOutlinesAndFills) {
  Surface s(5, 4);
  s.canvas.Pen.Color = C;
  s.canvas.Brush.Color = A;
  s.canvas.Rectangle(0, 0, 4, 4);
  s.canvas.Brush.Style = BrushStyle::kClear;
  // A clear brush makes this FillRect paint nothing, so the outline and fill from Rectangle
  // survive unchanged.
  s.canvas.FillRect(Rect{0, 0, 5, 4});
  EXPECT_EQ(Picture(s.canvas),
            "cccc.\n"
            "caac.\n"
            "caac.\n"
            "cccc.\n");
}

TEST(MemoryCanvas, CopyOntoItselfReadsTheWholeSourceFirst) {
  Surface down(4, 4);
  Stripes(down.canvas);
  down.canvas.Brush.Color = kBlack;
  down.canvas.FillRect(Rect{0, 1, 4, 4});
  down.canvas.Brush.Color = C;
  down.canvas.FillRect(Rect{0, 1, 4, 2});
  // Rows 0 to 2 move down to rows 1 to 3; copying top row first in place would put "abc." into
  // every row, so the expectation needs the whole source read before writing.
  down.canvas.CopyRect(Rect{0, 1, 4, 4}, down.canvas, Rect{0, 0, 4, 3});
  EXPECT_EQ(Picture(down.canvas),
            "abc.\n"
            "abc.\n"
            "cccc\n"
            "....\n");
  Surface right(5, 2);
  Stripes(right.canvas);
  // Columns 0 to 3 move right by one and column 0 keeps its 'a'; copying left to right in place
  // would spread 'a' across every column.
  right.canvas.CopyRect(Rect{1, 0, 5, 2}, right.canvas, Rect{0, 0, 4, 2});
  EXPECT_EQ(Picture(right.canvas), "aabc.\naabc.\n");
  Surface left(5, 2);
  Stripes(left.canvas);
  // Columns 1 to 4 move left by one, and column 4 keeps its 'a'.
  left.canvas.CopyRect(Rect{0, 0, 4, 2}, left.canvas, Rect{1, 0, 5, 2});
  EXPECT_EQ(Picture(left.canvas), "bc.aa\nbc.aa\n");
  Surface up(1, 4);
  up.canvas.Brush.Color = A;
  up.canvas.FillRect(Rect{0, 3, 1, 4});
  // Rows 1 to 3 move up by one, so the 'a' in row 3 appears in rows 2 and 3.
  up.canvas.CopyRect(Rect{0, 0, 1, 3}, up.canvas, Rect{0, 1, 1, 4});
  EXPECT_EQ(Picture(up.canvas), ".\n.\na\na\n");
}

TEST(MemoryCanvas, MirroredCopyReversesColumns) {
  Surface s(4, 2);
  Stripes(s.canvas);
  MemoryBitmap target(s.backend);
  target.SetWidth(4);
  target.SetHeight(2);
  // Destination Left 4 and Right 0 mirror the copy: source column i lands in column 3 - i, turning
  // "abc." into ".cba".
  target.Surface().CopyRect(Rect{4, 0, 0, 2}, s.canvas, Rect{0, 0, 4, 2});
  EXPECT_EQ(Picture(target.Surface()), ".cba\n.cba\n");
  // Row 1's 'a' and 'b' land in columns 2 and 1 of row 0, and only those two pixels change.
  target.Surface().CopyRect(Rect{3, 0, 1, 1}, s.canvas, Rect{0, 1, 2, 2});
  EXPECT_EQ(Picture(target.Surface()), ".baa\n.cba\n");
}

TEST(MemoryCanvas, DrawIsOpaqueAndClipped) {
  Surface window(4, 3);
  window.canvas.Brush.Color = C;
  window.canvas.FillRect(Rect{0, 0, 4, 3});
  MemoryBitmap cell(window.backend);
  cell.SetWidth(2);
  cell.SetHeight(2);
  cell.Surface().Brush.Color = A;
  cell.Surface().FillRect(Rect{0, 0, 1, 2});
  // At (3, 2) only the cell's top-left 'a' lands on the surface; at (-1, 0) only its black right
  // column does, in column 0, and that black covering the C shows Draw is opaque.
  window.canvas.Draw(3, 2, cell);
  window.canvas.Draw(-1, 0, cell);
  EXPECT_EQ(Picture(window.canvas),
            ".ccc\n"
            ".ccc\n"
            "ccca\n");
}

// A mirrored copy clipped at the edges of both surfaces, and onto the surface itself.
struct MirrorCase {
  const char* label;
  Rect dest;  // Right < Left: mirrored
  Rect src;
  // When true, the source is the target itself.
  bool onto_itself;
};

class MirroredCopy : public testing::TestWithParam<MirrorCase> {};

// Source column i lands in destination column dest.Left - 1 - i, where both pixels exist.
TEST_P(MirroredCopy, MovesEachPixelThatExistsOnBothSurfaces) {
  const MirrorCase& c = GetParam();
  MemoryBackend backend;
  MemoryCanvas target(backend), other(backend);
  Paint(target, 7, 5, 0x100);
  Paint(other, 6, 4, 0x200);
  MemoryCanvas& source = c.onto_itself ? target : other;
  // The source is captured before the copy, so an onto-itself case expects pixels taken from the
  // surface as it was before any write.
  const std::vector<ColourRef> before = Pixels(source);
  std::vector<ColourRef> expected = Pixels(target);
  // For "inside", {4, 1, 0, 4} gives width 4 over rows 1 to 3, and source (1, 0) lands at (3, 1).
  const int width = c.dest.Left - c.dest.Right;
  for (int y = 0; y < c.dest.Bottom - c.dest.Top; ++y) {
    for (int i = 0; i < width; ++i) {
      const int sx = c.src.Left + i, sy = c.src.Top + y;
      const int tx = c.dest.Left - 1 - i, ty = c.dest.Top + y;
      // A pair is skipped when either pixel lies off its surface, so that target pixel keeps its
      // painted colour.
      if (sx < 0 || sy < 0 || sx >= source.Width() || sy >= source.Height()) continue;
      if (tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height()) continue;
      expected[static_cast<std::size_t>(ty * target.Width() + tx)] =
          before[static_cast<std::size_t>(sy * source.Width() + sx)];
    }
  }
  target.CopyRect(c.dest, source, c.src);
  EXPECT_EQ(Pixels(target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, MirroredCopy,
    testing::Values(MirrorCase{"inside", {4, 1, 0, 4}, {1, 0, 5, 3}, false},
                    MirrorCase{"source_off_left_and_top", {5, 0, 1, 3}, {-2, -1, 2, 2}, false},
                    MirrorCase{"source_off_right_and_bottom", {6, 2, 2, 5}, {4, 2, 8, 5}, false},
                    MirrorCase{"target_off_left", {2, 1, -3, 3}, {0, 0, 5, 2}, false},
                    MirrorCase{"target_off_right_and_bottom", {10, 3, 4, 7}, {0, 0, 6, 4}, false},
                    MirrorCase{"nothing_on_both", {-1, 0, -4, 2}, {0, 0, 3, 2}, false},
                    MirrorCase{"onto_itself_overlapping", {6, 0, 1, 5}, {0, 0, 5, 5}, true},
                    MirrorCase{"onto_itself_clipped", {9, -1, 2, 3}, {-1, 0, 6, 4}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Composed cells kept by description give the very pixels that drawing them out gives.
TEST(MemoryCanvas, ComposedCellsMatchDrawingPixelByPixel) {
  // Single-unit cells and high counts fill the 400 by 300 surface with many cells; FontMirror must
  // stay last, since the loop below overwrites the last entry.
  const std::vector<std::pair<std::string, std::string>> heavy = {
      {"CellSize", Dword(1)},  {"Scrolling", Dword(9)}, {"Tracers", Dword(5)},
      {"Erasers", Dword(4)},   {"Shocks", Dword(9)},    {"Density", Dword(8)},
      {"TextA4", Dword(1)},    {"TextA7", Dword(1)},    {"CustomOften", Dword(7)},
      {"FontMirror", Dword(1)}};
  // Mirrored and not, with the font's glyphs; with katakana, drawn by GlyphOut.
  for (const auto& [mirror, glyph_set] : {std::pair{true, 0}, {false, 0}, {true, 1}}) {
    auto settings = heavy;
    settings.back().second = Dword(mirror ? 1 : 0);
    settings.emplace_back("GlyphSet", Dword(glyph_set));
    // Both rigs get the same settings, size and final argument 11; the only difference is
    // compose_cells off on the drawn one.
    EngineRig cached(settings, 400, 300, 11);
    EngineRig drawn(settings, 400, 300, 11);
    drawn.backend.compose_cells = false;
    // The two rigs tick in step, so after 120 ticks they should hold the same frame.
    for (int tick = 0; tick < 120; ++tick) {
      cached.form->Tick();
      drawn.form->Tick();
    }
    int lit = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) {
        // ASSERT stops at the first mismatch and reports its coordinates instead of flooding the
        // log.
        ASSERT_EQ(cached.Colour(x, y), drawn.Colour(x, y)) << x << ',' << y;
        lit += cached.Colour(x, y) != kBlack;
      }
    }
    // Requiring more than 1000 non-black pixels keeps two blank surfaces from passing trivially.
    EXPECT_GT(lit, 1000);
  }
}

}  // namespace cirrel::test
