#pragma once

// The X11 canvas. Bitmaps live on the client, as memory canvases, so they give exactly the memory
// backend's pixels; each also remembers how its content was made when that is one finished cell
// (a fill, at most one glyph, perhaps a mirrored copy). The window canvas draws with the server:
// fills and strip moves as X requests, and a finished cell from a pixmap that the server keeps per
// recipe, so a cell seen before costs one small copy request and no pixel transfer. Nothing here
// waits for the server except reading the window back, which the rain never does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/memory/memory_canvas.h"
#include "platform/x11/x11_display.h"

namespace cirrel {

// The glyph of a finished cell.
struct CellText {
  std::string font;
  bool bold = false;
  int size = 0;
  TColor colour = clBlack;
  int x = 0;
  int y = 0;
  std::uint8_t glyph = 0;
  friend auto operator<=>(const CellText&, const CellText&) = default;
};

// How a bitmap's whole content was made: these fields alone decide every pixel of it.
struct CellRecipe {
  int width = 0;
  int height = 0;
  TColor background = clBlack;
  std::optional<CellText> text;
  bool mirrored = false;
  friend auto operator<=>(const CellRecipe&, const CellRecipe&) = default;
};

// The pixel value of a colour in a window's format.
unsigned long PixelValue(X11Display& display, const X11WindowInfo& format, TColor colour);

class X11BitmapCanvas : public TCanvas {
 public:
  explicit X11BitmapCanvas(MemoryBackend& memory) : pixels_(memory), surface_(&pixels_.Surface()) {}

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const TRect& rect) override;
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& src) override;
  void Draw(int x, int y, TBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;

  void Resize(int width, int height);
  const MemoryCanvas& Pixels() const { return *surface_; }
  // How the whole content was made, when it is a finished cell.
  const std::optional<CellRecipe>& Recipe() const { return recipe_; }

 private:
  MemoryCanvas& Inner();  // the memory canvas, with this canvas's pen, brush, font and mode
  // After a fill: one over the whole bitmap starts a new recipe, one that touches it ends it.
  void AfterFill(int left, int top, int right, int bottom, TColor colour);

  MemoryBitmap pixels_;
  MemoryCanvas* surface_;  // pixels_'s canvas
  std::optional<CellRecipe> recipe_;
};

class X11Bitmap : public TBitmap {
 public:
  explicit X11Bitmap(MemoryBackend& memory) : canvas_(memory) {}
  TCanvas& Canvas() override { return canvas_; }
  X11BitmapCanvas& Surface() { return canvas_; }
  int Width() const override { return canvas_.Pixels().Width(); }
  int Height() const override { return canvas_.Pixels().Height(); }
  void SetWidth(int width) override { canvas_.Resize(width, Height()); }
  void SetHeight(int height) override { canvas_.Resize(Width(), height); }
  void SetMonochrome(bool) override {}

 private:
  X11BitmapCanvas canvas_;
};

class X11WindowCanvas : public TCanvas {
 public:
  // Draws on `window`, whose depth, visual and colormap `format` gives. Bitmaps drawn here must
  // come from the same memory backend.
  X11WindowCanvas(X11Display& display, XWindowId window, const X11WindowInfo& format,
                  MemoryBackend& memory);
  X11WindowCanvas(const X11WindowCanvas&) = delete;
  X11WindowCanvas& operator=(const X11WindowCanvas&) = delete;
  ~X11WindowCanvas() override;

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const TRect& rect) override;
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& src) override;
  void Draw(int x, int y, TBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;

  // The window's size, to which drawing is clipped.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  XWindowId Window() const { return window_; }
  // The pixel value of a colour in the window's format.
  unsigned long PixelOf(TColor colour);
  // The window's pixels in the rectangle, row by row, read from the server: a round trip.
  std::vector<TColor> ReadPixels(int left, int top, int width, int height);
  // Finished cells the server keeps now.
  std::size_t CachedCells() const;

 private:
  struct Server;
  void Fill(int left, int top, int right, int bottom, TColor colour);
  void DrawCell(int x, int y, const X11BitmapCanvas& cell);

  std::unique_ptr<Server> server_;
  XWindowId window_;
  MemoryBackend* memory_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace cirrel
