// The canvas rules on GDI, painted into small DIB sections and read back pixel by pixel.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/win32/gdi_canvas.h"

namespace cirrel::win32 {
namespace {

// Colours are 0x00BBGGRR, as At returns them, so red sits in the low byte and blue in the high
// one.
constexpr ColourRef kRed = 0x0000FF;
constexpr ColourRef kGreen = 0x008800;
constexpr ColourRef kBlue = 0xFF0000;

class Bitmap {
 public:
  // Paints the whole surface with fill after sizing it, so every pixel starts at a known colour;
  // with the default fill, Picture shows untouched pixels as '.'.
  Bitmap(int width, int height, ColourRef fill = kBlack) : bitmap_(96) {
    bitmap_.SetWidth(width);
    bitmap_.SetHeight(height);
    Canvas().Brush.Color = fill;
    Canvas().FillRect(Rect{0, 0, width, height});
  }
  PaintCanvas& Canvas() { return bitmap_.Canvas(); }
  DibBitmap& Native() { return bitmap_; }
  // The pixel as a colour value 0x00BBGGRR.
  ColourRef At(int x, int y) const {
    ::GdiFlush();
    // GDI may batch drawing, and the flush above makes it reach the section's memory before the
    // read. The surface holds 0x00RRGGBB, so red and blue are swapped back: a stored 0x0000FF
    // gives (0xFF << 16) = 0xFF0000, which is kBlue.
    const std::uint32_t rgb = bitmap_.Surface().Row(y)[x] & 0xFFFFFF;
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
  }
  // The rows as text: '.' for black, '#' for the colour, '?' for anything else.
  std::vector<std::string> Picture(ColourRef colour) const {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap_.Height(); ++y) {
      std::string row;
      for (int x = 0; x < bitmap_.Width(); ++x) {
        const ColourRef c = At(x, y);
        // Black is tested first, so a black colour argument still shows as '.'.
        row += c == kBlack ? '.' : (c == colour ? '#' : '?');
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  DibBitmap bitmap_;
};

struct RectangleCase {
  const char* what;
  PenStyle pen;
  BrushStyle brush;
  Rect corners;
  std::vector<std::string> picture;
};

TEST(GdiCanvas, RectangleFillsToTwoShortOfTheCornerWithAClearPenAndOutlinesToOneWithASolidOne) {
  // With the clear pen the fill at {1, 1, 5, 4} stops at column 3 and row 2, two short of Right
  // and Bottom. With the solid pen the outline at {0, 0, 5, 4} reaches column 4 and row 3, one
  // short.
  const std::vector<RectangleCase> cases = {
      {"clear pen, solid brush",
       PenStyle::kClear,
       BrushStyle::kSolid,
       {1, 1, 5, 4},
       {"......", ".###..", ".###..", "......", "......"}},
      {"solid pen, clear brush",
       PenStyle::kSolid,
       BrushStyle::kClear,
       {0, 0, 5, 4},
       {"#####.", "#...#.", "#...#.", "#####.", "......"}},
  };
  for (const RectangleCase& r : cases) {
    // A fresh black bitmap for each case, so no case sees the paint of another.
    Bitmap b(6, 5);
    PaintCanvas& c = b.Canvas();
    c.Pen.Style = r.pen;
    c.Pen.Color = kRed;
    c.Brush.Style = r.brush;
    c.Brush.Color = kRed;
    c.Rectangle(r.corners.Left, r.corners.Top, r.corners.Right, r.corners.Bottom);
    EXPECT_EQ(b.Picture(kRed), r.picture) << r.what;
  }
}

TEST(GdiCanvas, FillRectCoversLeftToRightMinusOne) {
  Bitmap b(5, 4);
  b.Canvas().Brush.Color = kBlue;
  // Covers columns 1 to 3 and rows 1 to 2: Right and Bottom themselves stay unpainted.
  b.Canvas().FillRect(Rect{1, 1, 4, 3});
  EXPECT_EQ(b.Picture(kBlue), (std::vector<std::string>{
                                  ".....",
                                  ".###.",
                                  ".###.",
                                  ".....",
                              }));
}

// Every column of the source a colour of its own: column i is (i + 1) * 20 in red.
ColourRef ColumnColour(int i) {
  // The values rise strictly with i, so every column differs; past i = 11 they spill into the
  // green byte, e.g. i = 23 gives 480 = 0x0001E0.
  return static_cast<ColourRef>((i + 1) * 20);
}

// Each column is a one-pixel-wide FillRect of its own colour, the full height.
void PaintColumns(Bitmap& b, int width, int height) {
  for (int i = 0; i < width; ++i) {
    b.Canvas().Brush.Color = ColumnColour(i);
    b.Canvas().FillRect(Rect{i, 0, i + 1, height});
  }
}

TEST(GdiCanvas, CopyRectWithRightLeftOfLeftMirrorsAboutTheLeftEdge) {
  const int w = 7, h = 3;
  Bitmap source(w, h);
  PaintColumns(source, w, h);
  // Four columns wider than the source, so black shows on both sides of the mirrored copy.
  Bitmap dest(w + 4, h);
  // Columns [2, 9) receive the source turned round: column i lands in 9 - 1 - i.
  dest.Canvas().CopyRect(Rect{9, 0, 2, h}, source.Canvas(), Rect{0, 0, w, h});
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(dest.At(0, y), kBlack);
    EXPECT_EQ(dest.At(1, y), kBlack);
    for (int i = 0; i < w; ++i)
      EXPECT_EQ(dest.At(9 - 1 - i, y), ColumnColour(i)) << i;
    EXPECT_EQ(dest.At(9, y), kBlack);
    EXPECT_EQ(dest.At(10, y), kBlack);
  }
}

TEST(GdiCanvas, CopyRectOfACellMirrorsLikeOneColumnCopyAtATime) {
  for (int cell : {5, 8, 24}) {
    Bitmap glyph(cell, cell);
    PaintColumns(glyph, cell, cell);
    Bitmap mirror(cell, cell);
    // Right 0 left of Left cell mirrors the whole cell; only the bottom row is checked, where
    // column x must land in cell - 1 - x, e.g. for cell 5 column 0 lands in column 4.
    mirror.Canvas().CopyRect(Rect{cell, 0, 0, cell}, glyph.Canvas(), Rect{0, 0, cell, cell});
    for (int x = 0; x < cell; ++x) {
      EXPECT_EQ(mirror.At(cell - 1 - x, cell - 1), ColumnColour(x)) << cell << " " << x;
    }
  }
}

TEST(GdiCanvas, CopyRectOntoItselfReadsTheWholeSourceFirst) {
  // Rows 0..5 each their own colour; the strip moves down by 2 rows, as a column scroll does.
  const int h = 6;
  Bitmap b(2, h);
  for (int y = 0; y < h; ++y) {
    b.Canvas().Brush.Color = ColumnColour(y);
    b.Canvas().FillRect(Rect{0, y, 2, y + 1});
  }
  // Source rows 0 to 3 overlap destination rows 2 to 5. Row 4 must get ColumnColour(2), the
  // original row 2, not ColumnColour(0) as copied into row 2 a moment before.
  b.Canvas().CopyRect(Rect{0, 2, 2, h}, b.Canvas(), Rect{0, 0, 2, h - 2});
  for (int y = 2; y < h; ++y)
    EXPECT_EQ(b.At(1, y), ColumnColour(y - 2)) << y;
  EXPECT_EQ(b.At(0, 0), ColumnColour(0));
  EXPECT_EQ(b.At(0, 1), ColumnColour(1));

  // And mirrored onto an overlapping place of the same surface.
  Bitmap m(6, 1);
  PaintColumns(m, 4, 1);
  // Source columns [0, 4) overlap destination columns [2, 6); column i must land in 5 - i.
  m.Canvas().CopyRect(Rect{6, 0, 2, 1}, m.Canvas(), Rect{0, 0, 4, 1});
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(m.At(5 - i, 0), ColumnColour(i)) << i;
}

TEST(GdiCanvas, DrawCopiesTheBitmapOpaqueAndClipsAtTheEdges) {
  Bitmap tile(3, 3, kRed);
  tile.Canvas().Brush.Color = kBlack;
  tile.Canvas().FillRect(Rect{1, 1, 2, 2});  // a black hole that must stay black
  Bitmap target(5, 4, kBlue);
  // At (-1, -1) only tile columns and rows 1 to 2 fit, so the tile's black centre lands on target
  // (0, 0); at (3, 2) it lands on (4, 3). Blue pixels left uncovered read as '?'.
  target.Canvas().Draw(-1, -1, tile.Native());
  target.Canvas().Draw(3, 2, tile.Native());
  EXPECT_EQ(target.Picture(kRed), (std::vector<std::string>{
                                      ".#???",
                                      "##???",
                                      "???##",
                                      "???#.",
                                  }));
}

TEST(GdiCanvas, TextOutDrawsOnlyGlyphPixelsInTheFontColourWithoutAntiAliasing) {
  for (bool bold : {false, true}) {
    Bitmap b(40, 40, kBlue);
    PaintCanvas& c = b.Canvas();
    c.Font.Name = "Courier New";
    c.Font.Bold = bold;
    c.Font.Size = 23;
    c.Font.Color = kGreen;
    c.Brush.Style = BrushStyle::kClear;
    // The clear brush leaves the blue background around the glyph, so any third colour would be an
    // in-between edge shade.
    c.TextOut(0, -6, "W");
    std::set<ColourRef> colours;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x)
        colours.insert(b.At(x, y));
    }
    EXPECT_EQ(colours, (std::set<ColourRef>{kBlue, kGreen})) << "bold " << bold;
  }
}

// The ascent of the named font with a character height of size points at 96 dpi.
int AscentOf(const char* name, int size) {
  // A negative height asks for the character height rather than the cell height; MulDiv turns
  // points into pixels, e.g. size 18 gives 18 * 96 / 72 = 24.
  const HFONT font = ::CreateFontA(-::MulDiv(size, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   NONANTIALIASED_QUALITY, DEFAULT_PITCH, name);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(font);
  return metrics.tmAscent;
}

TEST(GdiCanvas, TextOutPutsTheBaselineAtYPlusTheAscentOfAFontSizedInPoints) {
  for (int size : {7, 18, 35}) {
    Bitmap b(3 * size, 4 * size);
    PaintCanvas& c = b.Canvas();
    c.Font.Name = "Courier New";
    c.Font.Size = size;
    c.Font.Color = kGreen;
    c.Brush.Style = BrushStyle::kClear;
    const int y = size / 2;
    c.TextOut(1, y, "H");  // 'H' stands on the baseline
    // Stays -1 if no green pixel is drawn, which fails the check below.
    int bottom = -1;
    for (int row = 0; row < 4 * size; ++row) {
      for (int x = 0; x < 3 * size; ++x) {
        if (b.At(x, row) == kGreen) bottom = row;
      }
    }
    // 'H' has no descender, so its lowest ink row sits just above the baseline; for size 18 that
    // is 9 + ascent - 1.
    EXPECT_EQ(bottom, y + AscentOf("Courier New", size) - 1) << size;
  }
}

TEST(DibBitmap, ResizeKeepsThePixelsThatStillFitAndBlacksTheNewOnes) {
  Bitmap b(3, 3, kRed);
  // Grows the width to 5 and shrinks the height to 2: the old 3-by-2 corner stays red, columns 3
  // and 4 are new and black, row 2 is gone.
  b.Native().SetWidth(5);
  b.Native().SetHeight(2);
  EXPECT_EQ(b.Picture(kRed), (std::vector<std::string>{
                                 "###..",
                                 "###..",
                             }));
}

}  // namespace
}  // namespace cirrel::win32
