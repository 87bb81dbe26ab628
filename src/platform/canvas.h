#pragma once

// The drawing surface every backend provides: a window's canvas or an off-screen bitmap's.
// Each backend reproduces these rules pixel for pixel:
//  - Rectangle(X1, Y1, X2, Y2) with a clear pen fills X1..X2-2 across and Y1..Y2-2 down with the
//    brush; with a solid pen it outlines X1..X2-1, Y1..Y2-1 in the pen colour and fills inside.
//  - FillRect fills Left..Right-1 and Top..Bottom-1 with the brush.
//  - CopyRect copies a source rectangle onto a destination rectangle of the same size, reading the
//    whole source before writing (also from a canvas onto itself). A destination whose Right is
//    left of its Left receives the source mirrored left to right.
//  - Draw(x, y, bitmap) copies the whole bitmap opaque, clipped at the target's edges.
//  - TextOut draws only the glyph pixels, in the font colour, with no anti-aliasing. The font size
//    is in points, turned into pixels at kFontDpi on every display (the display's scale enlarges
//    the cells instead); y is the top of the character cell (baseline at y + ascent).
//  - GlyphOut draws one character of a glyph set (`set`: all its characters) the same way, fitted
//    into a box: each character from the font, or where the font has no glyph for it, from the
//    system's fallback face for it (emboldened for a bold font where that face has no bold). The
//    set's glyphs are scaled alike to the largest size at which all their ink fits the box, on
//    one baseline with their ink centred down the box, and each glyph's ink is centred across it:
//    no glyph of the set reaches outside the box.
// Everything is clipped to the surface.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/colour.h"

namespace cirrel {

// Left..Right-1 across and Top..Bottom-1 down: the right column and bottom row are outside.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle of the size whose top-left pixel is (left, top).
constexpr Rect RectOfSize(int left, int top, int width, int height) {
  return Rect{left, top, left + width, top + height};
}

enum class PenStyle : std::uint8_t { kSolid, kClear };
enum class BrushStyle : std::uint8_t { kSolid, kClear };

struct CanvasPen {
  PenStyle Style = PenStyle::kSolid;
  ColourRef Color = kBlack;
};

struct CanvasBrush {
  BrushStyle Style = BrushStyle::kSolid;
  ColourRef Color = kWhite;
};

struct CanvasFont {
  std::string Name = "Arial";
  bool Bold = false;
  int Size = 8;  // points
  ColourRef Color = kBlack;
};

inline constexpr std::uint32_t kSourceCopy = 0x00CC0020;

// Points to pixels on every surface: pixel height = size x kFontDpi / 72, rounded. A glyph thus
// keeps its proportions to its cell at every display scale.
inline constexpr int kFontDpi = 96;

class CanvasBitmap;

class PaintCanvas {
 public:
  PaintCanvas() = default;
  PaintCanvas(const PaintCanvas&) = delete;
  PaintCanvas& operator=(const PaintCanvas&) = delete;
  virtual ~PaintCanvas() = default;

  CanvasPen Pen;
  CanvasBrush Brush;
  CanvasFont Font;
  std::uint32_t CopyMode = kSourceCopy;

  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void FillRect(const Rect& rect) = 0;
  virtual void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) = 0;
  virtual void Draw(int x, int y, CanvasBitmap& bitmap) = 0;
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Text outside Windows-1252: the glyph sets' characters.
  virtual void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) = 0;
  // Whether the font or a fallback face has a glyph for every one of the characters. Where none
  // has, the backend says once, on standard error, what to install.
  virtual bool HasGlyphs(std::u32string_view characters) = 0;
};

// An off-screen bitmap with a canvas of its own. New bitmaps are 0 x 0.
class CanvasBitmap {
 public:
  CanvasBitmap() = default;
  CanvasBitmap(const CanvasBitmap&) = delete;
  CanvasBitmap& operator=(const CanvasBitmap&) = delete;
  virtual ~CanvasBitmap() = default;

  virtual PaintCanvas& Canvas() = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetMonochrome(bool monochrome) = 0;
};

}  // namespace cirrel
