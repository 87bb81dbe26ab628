#pragma once

// The X11 canvas. Bitmaps live on the client, as memory canvases, so they give exactly the memory
// backend's pixels, and a bitmap that holds one composed cell (black, at most one glyph, perhaps
// mirrored) is known by that description. The window canvas draws with the server: fills and
// strip moves as X requests, and a composed cell from a pixmap that the server keeps per
// description, so a cell seen before costs one small copy request and no pixel transfer. Nothing
// here waits for the server except reading the window back, which the rain never does.
// The window canvas also keeps the frame it has drawn as a memory canvas (one byte a pixel), so
// that what the server loses (an area another window uncovered, strips scrolled out from under
// one) is painted again from it, bit-exact.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/memory/frame_copy.h"
#include "platform/memory/memory_canvas.h"
#include "platform/x11/draw_batch.h"
#include "platform/x11/x11_display.h"

namespace cirrel {

// The pixel value of a colour in a window's format.
unsigned long PixelValue(X11Display& display, const X11WindowInfo& format, ColourRef colour);

// A bitmap's canvas: the memory canvas's drawing, and copies from the window too.
class X11BitmapCanvas : public PaintCanvas {
 public:
  explicit X11BitmapCanvas(MemoryBackend& memory) : pixels_(memory), surface_(&pixels_.Surface()) {}

  void Rectangle(int x1, int y1, int x2, int y2) override { Inner().Rectangle(x1, y1, x2, y2); }
  void FillRect(const Rect& rect) override { Inner().FillRect(rect); }
  void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) override;
  void Draw(int x, int y, CanvasBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override { Inner().TextOut(x, y, text); }
  void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) override {
    Inner().GlyphOut(box, code, set);
  }
  bool HasGlyphs(std::u32string_view characters) override { return Inner().HasGlyphs(characters); }

  void Resize(int width, int height);
  const MemoryCanvas& Pixels() const { return *surface_; }
  MemoryCanvas& Pixels() { return *surface_; }

 private:
  MemoryCanvas& Inner();  // the memory canvas, with this canvas's pen, brush, font and mode

  MemoryBitmap pixels_;
  MemoryCanvas* surface_;  // pixels_'s canvas
};

class X11Bitmap : public CanvasBitmap {
 public:
  explicit X11Bitmap(MemoryBackend& memory) : canvas_(memory) {}
  PaintCanvas& Canvas() override { return canvas_; }
  X11BitmapCanvas& Surface() { return canvas_; }
  int Width() const override { return canvas_.Pixels().Width(); }
  int Height() const override { return canvas_.Pixels().Height(); }
  void SetWidth(int width) override { canvas_.Resize(width, Height()); }
  void SetHeight(int height) override { canvas_.Resize(Width(), height); }
  void SetMonochrome(bool) override {}

 private:
  X11BitmapCanvas canvas_;
};

class X11WindowCanvas : public PaintCanvas {
 public:
  // Draws on `window`, whose depth, visual and colormap `format` gives. Bitmaps drawn here must
  // come from the same memory backend.
  X11WindowCanvas(X11Display& display, XWindowId window, const X11WindowInfo& format,
                  MemoryBackend& memory);
  X11WindowCanvas(const X11WindowCanvas&) = delete;
  X11WindowCanvas& operator=(const X11WindowCanvas&) = delete;
  ~X11WindowCanvas() override;

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const Rect& rect) override;
  void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) override;
  void Draw(int x, int y, CanvasBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;
  void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) override;
  bool HasGlyphs(std::u32string_view characters) override;

  // Sends the drawing held back so far. Fills, finished cells and column moves wait for this (or
  // for drawing that cannot join them), so that a tick's drawing goes out as few requests.
  void Flush();

  // The window's size, to which drawing is clipped. The frame keeps its pixels where they were;
  // new ones are black.
  void SetSize(int width, int height);
  // Paints the area (clipped to the window) from the frame the canvas holds.
  void Repaint(const Rect& area);
  // The server lost `area` of the window (painted it with the background) when the last request
  // of this connection it had handled was `serial`, as Expose and GraphicsExpose report.
  void Lost(const Rect& area, unsigned long serial);
  // Paints again from the frame what the server lost since the last call: the areas reported and
  // where the window's own copies that the server handled after each loss carried it. Returns the
  // area painted (before the columns that the frame holds all black are left out), or nothing.
  std::optional<Rect> RepaintLost();
  // Whether the server paints the window black where it loses pixels (a window with a black
  // background): repaints then leave out the columns that the frame holds all black. Said before
  // the first drawing of a window made for the canvas, which then holds black throughout.
  void SetBlackBackground(bool black);
  // Whether something may cover the window (so by default): scrolls within the window then ask
  // the server for the parts it could not copy, to paint them again.
  void SetObscured(bool obscured);
  // Whether anybody can see the window. While nobody can (it is unmapped or fully covered), the
  // drawing goes to the frame only and nothing is sent; once seen again, what changed meanwhile
  // is painted from the frame on the next RepaintLost.
  void SetSeen(bool seen);
  bool Seen() const { return seen_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  XWindowId Window() const { return window_; }
  // The pixel value of a colour in the window's format.
  unsigned long PixelOf(ColourRef colour);
  // The window's pixels in the rectangle, row by row, read from the server: a round trip.
  std::vector<ColourRef> ReadPixels(int left, int top, int width, int height);
  // Composed cells the server keeps now.
  std::size_t CachedCells() const;

 private:
  struct Server;
  void Fill(int left, int top, int right, int bottom, ColourRef colour);
  void DrawCell(int x, int y, const ComposedCell& cell);
  void Hold(const PendingPaint& paint);  // into the batch, sending what it holds when it must
  MemoryCanvas& StyledFrame();           // the frame, with this canvas's pen, brush and font
  void FrameLit(int left, int right, bool lit);
  void RepaintColumns(const Rect& area);  // within the window
  // Calls run(l, r) for each run of columns l to r - 1, within left to right - 1, that the frame
  // may hold other than black.
  template <typename Run>
  void ForLitRuns(int left, int right, Run run) const;
  // Moves the frame's columns as a column move does, leaving out the columns that are all black.
  void MoveFrameColumns(int left, int right, int top, int down);
  // While the window is unseen: notes that the server does not show what the frame holds in
  // `area` (clipped to the window). Returns true when the drawing is to go no further.
  bool KeptBack(const Rect& area);
  // Paints the area from the frame wherever the server or the frame may hold other than black.
  void RepaintStale(const Rect& area);

  std::unique_ptr<Server> server_;
  XWindowId window_;
  MemoryBackend* memory_;
  FrameCopy frame_;              // what the window shows where nothing covers it
  std::vector<bool> frame_lit_;  // per column of the frame: whether a pixel may be other than black
  int width_ = 0;
  int height_ = 0;
  bool black_background_ = false;
  bool seen_ = true;
  std::optional<Rect> stale_;  // drawn while unseen, not sent
};

}  // namespace cirrel
