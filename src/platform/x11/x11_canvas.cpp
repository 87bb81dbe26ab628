#include "platform/x11/x11_canvas.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/canvas_rules.h"
#include "platform/memory/cell_map.h"
#include "platform/x11/draw_batch.h"
#include "platform/x11/lost_areas.h"

namespace cirrel {

namespace {

constexpr std::size_t kCellCacheBytes = std::size_t{32} << 20;  // server memory for cells
constexpr int kBytesPerCachedPixel = 4;
// Cells live side by side in a few large pixmaps (pages) of at most this size: a server looks up
// each request's drawables, and a few pages are found much faster than a pixmap per cell.
constexpr int kPageWidth = 2048;
constexpr int kPageHeight = 512;

// The part of a copy that both surfaces hold: source columns src.Left + i for i in [i0, i1) and
// rows src.Top + y for y in [y0, y1). Column i lands in dest.Left + i, or in dest.Left - 1 - i
// when the copy is mirrored (the destination's Right left of its Left).
struct CopyBlock {
  int i0 = 0, i1 = 0, y0 = 0, y1 = 0;
  bool mirrored = false;
  int src_left = 0, src_top = 0;    // the block's first source pixel
  int dest_left = 0, dest_top = 0;  // the block's leftmost, topmost destination pixel
  int Width() const { return i1 - i0; }
  int Height() const { return y1 - y0; }
};

std::optional<CopyBlock> PlanCopy(const Rect& dest, const Rect& src, int src_w, int src_h,
                                  int dest_w, int dest_h) {
  CopyBlock block;
  block.mirrored = dest.Right < dest.Left;
  const int width = block.mirrored ? dest.Left - dest.Right : dest.Right - dest.Left;
  const int height = dest.Bottom - dest.Top;
  if (width != src.Right - src.Left || height != src.Bottom - src.Top) {
    throw std::invalid_argument("CopyRect copies between rectangles of the same size");
  }
  block.i0 = std::max(0, -src.Left);
  block.i1 = std::min(width, src_w - src.Left);
  if (block.mirrored) {
    block.i0 = std::max(block.i0, dest.Left - dest_w);
    block.i1 = std::min(block.i1, dest.Left);
  } else {
    block.i0 = std::max(block.i0, -dest.Left);
    block.i1 = std::min(block.i1, dest_w - dest.Left);
  }
  block.y0 = std::max({0, -src.Top, -dest.Top});
  block.y1 = std::min({height, src_h - src.Top, dest_h - dest.Top});
  if (block.i1 <= block.i0 || block.y1 <= block.y0) return std::nullopt;
  block.src_left = src.Left + block.i0;
  block.src_top = src.Top + block.y0;
  block.dest_left = block.mirrored ? dest.Left - block.i1 : dest.Left + block.i0;
  block.dest_top = dest.Top + block.y0;
  return block;
}

// Where a block lands.
Rect BlockArea(const CopyBlock& block) {
  return Rect{block.dest_left, block.dest_top, block.dest_left + block.Width(),
              block.dest_top + block.Height()};
}

// The smallest rectangle that holds the points; they are not none.
Rect PointsArea(const std::vector<XPoint>& points) {
  Rect area{points.front().x, points.front().y, points.front().x + 1, points.front().y + 1};
  for (const XPoint& p : points)
    area = Bounds(area, Rect{p.x, p.y, p.x + 1, p.y + 1});
  return area;
}

// Source column of destination column j of a block.
int SourceColumn(const CopyBlock& block, int j) {
  return block.mirrored ? block.Width() - 1 - j : j;
}

// Whether a copy from a window onto itself moves whole columns down: from the top to a place
// further down, through to the bottom, so that the strip's lowest rows leave the window.
bool IsColumnMove(const CopyBlock& block, int window_height) {
  return !block.mirrored && block.src_left == block.dest_left && block.src_top == 0 &&
         block.dest_top > 0 && block.dest_top + block.Height() == window_height;
}

bool IsWhole(const Rect& r, int width, int height) {
  return r.Left == 0 && r.Top == 0 && r.Right == width && r.Bottom == height;
}

// Writes one pixel of a memory canvas in the given colour.
void SetMemoryPixel(MemoryCanvas& canvas, int x, int y, ColourRef colour) {
  const CanvasBrush saved = canvas.Brush;
  canvas.Brush = CanvasBrush{BrushStyle::kSolid, colour};
  canvas.FillRect(Rect{x, y, x + 1, y + 1});
  canvas.Brush = saved;
}

// Colours as the pixel values of a visual.
class PixelFormat {
 public:
  PixelFormat(Display* display, Visual* visual, int depth, Colormap colormap)
      : display_(display), colormap_(colormap) {
    true_colour_ = visual->c_class == TrueColor || visual->c_class == DirectColor;
    red_ = ChannelOf(visual->red_mask);
    green_ = ChannelOf(visual->green_mask);
    blue_ = ChannelOf(visual->blue_mask);
    // The bits of a deeper pixel that no colour uses are alpha: opaque, as the form is.
    const unsigned long all = depth >= 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
    opaque_ = all & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
  }

  unsigned long Pixel(ColourRef colour) {
    if (true_colour_) {
      return opaque_ | Put(red_, RedOf(colour)) | Put(green_, GreenOf(colour)) |
             Put(blue_, BlueOf(colour));
    }
    const auto known = allocated_.find(colour);
    if (known != allocated_.end()) return known->second;
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(RedOf(colour) * 257);
    wanted.green = static_cast<unsigned short>(GreenOf(colour) * 257);
    wanted.blue = static_cast<unsigned short>(BlueOf(colour) * 257);
    wanted.flags = DoRed | DoGreen | DoBlue;
    const unsigned long pixel = XAllocColor(display_, colormap_, &wanted) ? wanted.pixel : 0;
    allocated_[colour] = pixel;
    reverse_.emplace(pixel, colour);
    return pixel;
  }

  ColourRef Colour(unsigned long pixel) const {
    if (true_colour_) {
      return RGBColor(Get(red_, pixel), Get(green_, pixel), Get(blue_, pixel));
    }
    const auto known = reverse_.find(pixel);
    return known == reverse_.end() ? kBlack : known->second;
  }

 private:
  struct Channel {
    int shift = 0;
    int bits = 0;
  };
  static Channel ChannelOf(unsigned long mask) {
    if (mask == 0) return {};
    return {std::countr_zero(mask), std::popcount(mask)};
  }
  static unsigned long Put(const Channel& c, std::uint8_t value) {
    const unsigned long v = c.bits >= 8 ? static_cast<unsigned long>(value) << (c.bits - 8)
                                        : static_cast<unsigned long>(value) >> (8 - c.bits);
    return v << c.shift;
  }
  static std::uint8_t Get(const Channel& c, unsigned long pixel) {
    if (c.bits == 0) return 0;
    const unsigned long v = (pixel >> c.shift) & ((1ul << c.bits) - 1);
    return static_cast<std::uint8_t>(c.bits >= 8 ? v >> (c.bits - 8) : v << (8 - c.bits));
  }

  Display* display_;
  Colormap colormap_;
  bool true_colour_ = true;
  Channel red_, green_, blue_;
  unsigned long opaque_ = 0;
  std::map<ColourRef, unsigned long> allocated_;
  std::map<unsigned long, ColourRef> reverse_;
};

// A client-side image in the server's pixel format, to be sent with XPutImage.
class PixelImage {
 public:
  PixelImage(Display* display, Visual* visual, int depth, int width, int height) {
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_) throw std::runtime_error("cannot make an X image");
    data_.resize(static_cast<std::size_t>(image_->bytes_per_line) *
                 static_cast<std::size_t>(height));
    image_->data = data_.data();
    direct_ =
        image_->bits_per_pixel == 32 &&
        image_->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  }
  PixelImage(const PixelImage&) = delete;
  PixelImage& operator=(const PixelImage&) = delete;
  ~PixelImage() {
    image_->data = nullptr;  // the vector owns it
    XDestroyImage(image_);
  }

  void Set(int x, int y, unsigned long pixel) {
    if (direct_) {
      const auto value = static_cast<std::uint32_t>(pixel);
      std::memcpy(data_.data() + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line + x * 4,
                  &value, 4);
    } else {
      XPutPixel(image_, x, y, pixel);
    }
  }
  XImage* get() const { return image_; }

 private:
  XImage* image_ = nullptr;
  std::vector<char> data_;
  bool direct_ = false;
};

// Adds the mask's pixels inside width x height, its top-left corner at (left, top).
void AddMaskPoints(const GlyphMask& mask, int left, int top, int width, int height,
                   std::vector<XPoint>& points) {
  for (int my = 0; my < mask.height; ++my) {
    const int ty = top + my;
    if (ty < 0 || ty >= height) continue;
    for (int mx = 0; mx < mask.width; ++mx) {
      const int tx = left + mx;
      if (mask.bits[static_cast<std::size_t>(my * mask.width + mx)] && tx >= 0 && tx < width) {
        points.push_back(XPoint{static_cast<short>(tx), static_cast<short>(ty)});
      }
    }
  }
}

}  // namespace

unsigned long PixelValue(X11Display& display, const X11WindowInfo& format, ColourRef colour) {
  PixelFormat pixels(display.get(), static_cast<Visual*>(format.visual), format.depth,
                     format.colormap);
  return pixels.Pixel(colour);
}

// ---- bitmaps ----

namespace {

// The memory canvas, drawing with the pen, brush, font and mode of the canvas it stands behind.
MemoryCanvas& Styled(MemoryCanvas& inner, const PaintCanvas& outer) {
  inner.Pen = outer.Pen;
  inner.Brush = outer.Brush;
  if (inner.Font.Name != outer.Font.Name) inner.Font.Name = outer.Font.Name;
  inner.Font.Bold = outer.Font.Bold;
  inner.Font.Size = outer.Font.Size;
  inner.Font.Color = outer.Font.Color;
  inner.CopyMode = outer.CopyMode;
  return inner;
}

}  // namespace

MemoryCanvas& X11BitmapCanvas::Inner() {
  return Styled(*surface_, *this);
}

void X11BitmapCanvas::Resize(int width, int height) {
  pixels_.SetWidth(width);
  pixels_.SetHeight(height);
}

void X11BitmapCanvas::CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) {
  if (auto* cell = dynamic_cast<X11BitmapCanvas*>(&source)) {
    Inner().CopyRect(dest, *cell->surface_, src);
    return;
  }
  auto* window = dynamic_cast<X11WindowCanvas*>(&source);
  if (!window) throw std::invalid_argument("CopyRect needs a canvas of the X11 backend");
  MemoryCanvas& inner = Inner();
  const auto block =
      PlanCopy(dest, src, window->Width(), window->Height(), inner.Width(), inner.Height());
  if (!block) return;
  const auto colours =
      window->ReadPixels(block->src_left, block->src_top, block->Width(), block->Height());
  for (int y = 0; y < block->Height(); ++y) {
    for (int j = 0; j < block->Width(); ++j) {
      const auto at = static_cast<std::size_t>(y * block->Width() + SourceColumn(*block, j));
      SetMemoryPixel(inner, block->dest_left + j, block->dest_top + y, colours[at]);
    }
  }
}

void X11BitmapCanvas::Draw(int x, int y, CanvasBitmap& bitmap) {
  auto* image = dynamic_cast<X11Bitmap*>(&bitmap);
  if (!image) throw std::invalid_argument("Draw needs a bitmap of the X11 backend");
  CopyRect(Rect{x, y, x + image->Width(), y + image->Height()}, image->Surface(),
           Rect{0, 0, image->Width(), image->Height()});
}

// ---- the window ----

namespace {

struct CellSlot {
  Pixmap page = 0;
  int x = 0, y = 0;
  int lit_left = 0, lit_right = 0;                    // the cell's columns that are not all black
  const std::vector<std::uint8_t>* pixels = nullptr;  // the memory backend's, column by column
};

}  // namespace

struct X11WindowCanvas::Server {
  Server(Display* d, ::Window w, const X11WindowInfo& format)
      : display(d),
        window(w),
        visual(static_cast<Visual*>(format.visual)),
        depth(format.depth),
        pixels(d, visual, format.depth, format.colormap) {
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    // Copies within the window report the parts whose source something covered, to paint again.
    values.graphics_exposures = True;
    self_gc = XCreateGC(display, window, GCGraphicsExposures, &values);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    ForgetCells();
    XFreeGC(display, self_gc);
    XFreeGC(display, gc);
  }

  // Sends what the batch holds: the moves, then the fills a colour at a time, then the cells.
  void Send() {
    if (batch.Empty()) return;
    for (PendingMove m : batch.Moves()) {
      // Black columns at the strip's sides stay as they are: black moves onto black.
      while (m.left < m.right && !lit[static_cast<std::size_t>(m.left)])
        ++m.left;
      while (m.right > m.left && !lit[static_cast<std::size_t>(m.right - 1)])
        --m.right;
      if (m.left == m.right || m.down >= height) continue;  // nothing to see moves
      CopyWithin(exposing ? self_gc : gc, Rect{m.left, 0, m.right, height - m.down}, 0, m.down);
    }
    const std::vector<PendingPaint>& paints = batch.Paints();
    for (const PendingPaint& p : paints) {
      if (p.fill && p.lit_left == p.lit_right && p.dest.Top == 0 && p.dest.Bottom == height) {
        Lit(p.dest.Left, p.dest.Right, false);  // black from top to bottom
      }
      Lit(p.lit_left, p.lit_right, true);
    }
    fill_pixels.clear();
    for (const PendingPaint& p : paints) {
      if (p.fill && std::find(fill_pixels.begin(), fill_pixels.end(), p.value) == fill_pixels.end())
        fill_pixels.push_back(p.value);
    }
    for (const unsigned long pixel : fill_pixels) {
      rects.clear();
      for (const PendingPaint& p : paints) {
        if (!p.fill || p.value != pixel) continue;
        rects.push_back(XRectangle{static_cast<short>(p.dest.Left), static_cast<short>(p.dest.Top),
                                   static_cast<unsigned short>(p.dest.Right - p.dest.Left),
                                   static_cast<unsigned short>(p.dest.Bottom - p.dest.Top)});
      }
      XSetForeground(display, gc, pixel);
      XFillRectangles(display, window, gc, rects.data(), static_cast<int>(rects.size()));
    }
    for (const PendingPaint& p : paints) {
      if (p.fill) continue;
      XCopyArea(display, p.value, window, gc, p.dest.Left - p.origin_x, p.dest.Top - p.origin_y,
                static_cast<unsigned>(p.dest.Right - p.dest.Left),
                static_cast<unsigned>(p.dest.Bottom - p.dest.Top), p.dest.Left, p.dest.Top);
    }
    batch.Clear();
  }

  // Copies `source` within the window by (dx, dy), and notes it: it may carry a loss on.
  void CopyWithin(GC with, const Rect& source, int dx, int dy) {
    XCopyArea(display, window, window, with, source.Left, source.Top,
              static_cast<unsigned>(source.Right - source.Left),
              static_cast<unsigned>(source.Bottom - source.Top), source.Left + dx, source.Top + dy);
    // The copy's own number: a change of the GC may have gone out just before it.
    lost.Copied(NextRequest(display) - 1, source, dx, dy);
  }

  // Text's pixels, in one colour.
  void DrawPoints(const std::vector<XPoint>& points, unsigned long pixel) {
    for (const XPoint& p : points)
      Lit(p.x, p.x + 1, true);
    XSetForeground(display, gc, pixel);
    XDrawPoints(display, window, gc, const_cast<XPoint*>(points.data()),
                static_cast<int>(points.size()), CoordModeOrigin);
  }

  // Marks columns as perhaps holding pixels that are not black, or as black all through.
  void Lit(int left, int right, bool value) {
    for (int x = std::max(left, 0); x < std::min(right, static_cast<int>(lit.size())); ++x)
      lit[static_cast<std::size_t>(x)] = value;
  }

  void ForgetCells() {
    Send();  // the batch may copy from them
    for (const Shelf& shelf : shelves) {
      for (const Pixmap page : shelf.pages)
        XFreePixmap(display, page);
    }
    shelves.clear();
    cells.Clear();
    cell_bytes = 0;
  }

  // A place for a new cell of the given size, on a page of cells of that size.
  CellSlot NewSlot(int width, int height) {
    auto shelf = std::find_if(shelves.begin(), shelves.end(), [&](const Shelf& s) {
      return s.width == width && s.height == height;
    });
    if (shelf == shelves.end()) {
      shelves.push_back(Shelf{width,
                              height,
                              std::max(1, kPageWidth / width),
                              std::max(1, kPageHeight / height),
                              0,
                              {}});
      shelf = shelves.end() - 1;
    }
    const int per_page = shelf->across * shelf->down;
    const int index = shelf->used % per_page;
    if (index == 0) {
      const std::size_t bytes = static_cast<std::size_t>(shelf->across * width) *
                                static_cast<std::size_t>(shelf->down * height) *
                                kBytesPerCachedPixel;
      if (cell_bytes + bytes > kCellCacheBytes && cell_bytes > 0) {
        ForgetCells();
        return NewSlot(width, height);
      }
      shelf->pages.push_back(
          XCreatePixmap(display, window, static_cast<unsigned>(shelf->across * width),
                        static_cast<unsigned>(shelf->down * height), static_cast<unsigned>(depth)));
      cell_bytes += bytes;
    }
    ++shelf->used;
    return CellSlot{shelf->pages.back(), index % shelf->across * width,
                    index / shelf->across * height};
  }

  // Pixel values of a memory backend's colour indices.
  const std::vector<unsigned long>& IndexPixels(const ColourTable& table) {
    while (index_pixels.size() < table.Size()) {
      index_pixels.push_back(
          pixels.Pixel(table.ColourAt(static_cast<std::uint8_t>(index_pixels.size()))));
    }
    return index_pixels;
  }

  // Sends a block of a memory canvas to a drawable.
  template <typename Source>  // a memory canvas or a frame copy
  void PutMemory(Drawable target, const Source& from, const CopyBlock& block) {
    const auto& lookup = IndexPixels(from.Backend().colours);
    PixelImage image(display, visual, depth, block.Width(), block.Height());
    row.resize(static_cast<std::size_t>(block.Width()));
    for (int y = 0; y < block.Height(); ++y) {
      from.ReadRow(block.src_top + y, block.src_left, block.src_left + block.Width(), row.data());
      const std::uint8_t* source = row.data();
      for (int j = 0; j < block.Width(); ++j) {
        image.Set(j, y, lookup[source[SourceColumn(block, j)]]);
      }
    }
    Put(target, image, block);
  }

  // Sends a block of colours (row by row, in source order) to a drawable.
  void PutColours(Drawable target, const std::vector<ColourRef>& colours, const CopyBlock& block) {
    PixelImage image(display, visual, depth, block.Width(), block.Height());
    for (int y = 0; y < block.Height(); ++y) {
      for (int j = 0; j < block.Width(); ++j) {
        image.Set(
            j, y,
            pixels.Pixel(
                colours[static_cast<std::size_t>(y * block.Width() + SourceColumn(block, j))]));
      }
    }
    Put(target, image, block);
  }

  void Put(Drawable target, const PixelImage& image, const CopyBlock& block) {
    XPutImage(display, target, gc, image.get(), 0, 0, block.dest_left, block.dest_top,
              static_cast<unsigned>(block.Width()), static_cast<unsigned>(block.Height()));
  }

  // Where the server keeps a composed cell, sent once.
  CellSlot CellPixmap(const ComposedCell& cell, MemoryBackend& memory) {
    if (const CellSlot* known = cells.Find(cell)) return *known;
    CellSlot slot = NewSlot(cell.width, cell.height);
    const auto& lookup = IndexPixels(memory.colours);
    const std::vector<std::uint8_t>& pixels = memory.cells.Pixels(cell);  // kept for good
    slot.pixels = &pixels;
    PixelImage image(display, visual, depth, cell.width, cell.height);
    slot.lit_left = cell.width;
    for (int x = 0; x < cell.width; ++x) {
      const std::uint8_t* column = pixels.data() + static_cast<std::ptrdiff_t>(x) * cell.height;
      for (int y = 0; y < cell.height; ++y) {
        image.Set(x, y, lookup[column[y]]);
        if (column[y] != 0) {  // colour index 0 is black
          slot.lit_left = std::min(slot.lit_left, x);
          slot.lit_right = x + 1;
        }
      }
    }
    CopyBlock whole;
    whole.i1 = cell.width;
    whole.y1 = cell.height;
    whole.dest_left = slot.x;
    whole.dest_top = slot.y;
    Put(slot.page, image, whole);
    cells.Add(cell, slot);
    return slot;
  }

  Display* display;
  ::Window window;
  Visual* visual;
  int depth;
  GC gc{};
  GC self_gc{};
  bool exposing = true;  // scrolls use self_gc
  PixelFormat pixels;
  std::vector<unsigned long> index_pixels;
  struct Shelf {  // the pages of cells of one size
    int width, height;
    int across, down;  // cells on a page
    int used;          // cells placed so far
    std::vector<Pixmap> pages;
  };
  std::vector<Shelf> shelves;
  CellMap<CellSlot> cells;
  std::size_t cell_bytes = 0;  // of the pages
  int height = 0;              // the window's, for the batch's moves
  DrawBatch batch;
  std::vector<unsigned long> fill_pixels;
  std::vector<XRectangle> rects;
  // Per column of the window as the server has it: whether a pixel may be other than black.
  std::vector<bool> lit;
  std::vector<std::uint8_t> row;  // one row of a memory canvas
  LostAreas lost;                 // what the server lost of the window, to paint again
};

X11WindowCanvas::X11WindowCanvas(X11Display& display, XWindowId window, const X11WindowInfo& format,
                                 MemoryBackend& memory)
    : server_(std::make_unique<Server>(display.get(), window, format)),
      window_(window),
      memory_(&memory),
      frame_(memory),
      width_(format.width),
      height_(format.height) {
  frame_.Resize(width_, height_);
  frame_lit_.assign(static_cast<std::size_t>(std::max(width_, 0)), false);
  server_->height = height_;
  server_->batch.SetSize(width_, height_);
  server_->lit.assign(static_cast<std::size_t>(std::max(width_, 0)), true);  // not known yet
}

X11WindowCanvas::~X11WindowCanvas() = default;

void X11WindowCanvas::SetSize(int width, int height) {
  Flush();
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  frame_.Resize(width_, height_);
  frame_lit_.resize(static_cast<std::size_t>(width_), false);  // new columns are black
  server_->height = height_;
  server_->batch.SetSize(width_, height_);
  server_->lit.assign(static_cast<std::size_t>(width_), true);
}

void X11WindowCanvas::Flush() {
  server_->Send();
}

template <typename Run>
void X11WindowCanvas::ForLitRuns(int left, int right, Run run) const {
  for (int x = left; x < right;) {
    if (!frame_lit_[static_cast<std::size_t>(x)]) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < right && frame_lit_[static_cast<std::size_t>(end)])
      ++end;
    run(x, end);
    x = end;
  }
}

void X11WindowCanvas::Repaint(const Rect& area) {
  const Rect dest{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, width_),
                  std::min(area.Bottom, height_)};
  if (!black_background_) {
    RepaintColumns(dest);
    return;
  }
  ForLitRuns(dest.Left, dest.Right, [&](int left, int right) {
    RepaintColumns(Rect{left, dest.Top, right, dest.Bottom});
  });
}

void X11WindowCanvas::Lost(const Rect& area, unsigned long serial) {
  server_->lost.Lost(area, serial);
}

std::optional<Rect> X11WindowCanvas::RepaintLost() {
  Display* d = server_->display;
  std::optional<Rect> area;
  if (!seen_) {  // what it lost is painted with the rest once seen
    if (const auto lost = server_->lost.Take(width_, height_)) KeptBack(*lost);
  } else if (!server_->lost.Empty() || stale_) {
    Flush();  // copies held back go out after the losses, and may carry them on
    area = server_->lost.Take(width_, height_);
    const auto stale = std::exchange(stale_, std::nullopt);
    if (stale) RepaintStale(*stale);
    // A loss inside what was just painted needs nothing more.
    if (area && !(stale && Intersection(*area, *stale) == *area)) Repaint(*area);
    if (stale) area = area ? Bounds(*area, *stale) : *stale;
  }
  // A loss still to be read is reported with a request the server handled after those it
  // answered for so far; one read but not yet handed over may be older.
  if (XEventsQueued(d, QueuedAlready) == 0) server_->lost.Handled(LastKnownRequestProcessed(d));
  return area;
}

void X11WindowCanvas::RepaintColumns(const Rect& area) {
  const auto block = PlanCopy(area, area, width_, height_, width_, height_);
  if (!block) return;
  Flush();
  server_->Lit(block->dest_left, block->dest_left + block->Width(), true);
  server_->PutMemory(window_, frame_, *block);
}

void X11WindowCanvas::SetObscured(bool obscured) {
  server_->exposing = obscured;
}

void X11WindowCanvas::SetBlackBackground(bool black) {
  black_background_ = black;
  if (black) server_->lit.assign(server_->lit.size(), false);
}

void X11WindowCanvas::SetSeen(bool seen) {
  if (seen == seen_) return;
  if (!seen) Flush();  // what was drawn while it was seen
  seen_ = seen;
}

bool X11WindowCanvas::KeptBack(const Rect& area) {
  if (seen_) return false;
  const Rect inside = Intersection(area, Rect{0, 0, width_, height_});
  if (!IsEmpty(inside)) stale_ = stale_ ? Bounds(*stale_, inside) : inside;
  return true;
}

void X11WindowCanvas::RepaintStale(const Rect& area) {
  const Rect dest = Intersection(area, Rect{0, 0, width_, height_});
  // A column that the server holds black and the frame holds black is the same on both.
  const auto differs = [&](int x) {
    const auto at = static_cast<std::size_t>(x);
    return server_->lit[at] || frame_lit_[at];
  };
  for (int x = dest.Left; x < dest.Right;) {
    if (!differs(x)) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < dest.Right && differs(end))
      ++end;
    RepaintColumns(Rect{x, dest.Top, end, dest.Bottom});
    x = end;
  }
}

MemoryCanvas& X11WindowCanvas::StyledFrame() {
  return Styled(frame_.Pixels(), *this);
}

void X11WindowCanvas::FrameLit(int left, int right, bool lit) {
  for (int x = std::max(left, 0); x < std::min(right, width_); ++x)
    frame_lit_[static_cast<std::size_t>(x)] = lit;
}

void X11WindowCanvas::MoveFrameColumns(int left, int right, int top, int down) {
  if (frame_.HoldsCells()) {  // squares move as one, black or not
    frame_.MoveColumns(left, right, top, down);
    return;
  }
  ForLitRuns(left, right, [&](int l, int r) { frame_.MoveColumns(l, r, top, down); });
}

void X11WindowCanvas::Hold(const PendingPaint& paint) {
  if (server_->batch.AddPaint(paint)) return;
  Flush();
  server_->batch.AddPaint(paint);
}

unsigned long X11WindowCanvas::PixelOf(ColourRef colour) {
  return server_->pixels.Pixel(colour);
}

std::size_t X11WindowCanvas::CachedCells() const {
  return server_->cells.Size();
}

void X11WindowCanvas::Fill(int left, int top, int right, int bottom, ColourRef colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  frame_.Fill(Rect{left, top, right, bottom}, colour);
  const bool black = colour == kBlack;
  if (!black || (top == 0 && bottom == height_)) FrameLit(left, right, !black);
  if (KeptBack(Rect{left, top, right, bottom})) return;
  Hold(PendingPaint{Rect{left, top, right, bottom}, true, PixelOf(colour), 0, 0, black ? 0 : left,
                    black ? 0 : right});
}

void X11WindowCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  RectangleFills(Pen, Brush, x1, y1, x2, y2,
                 [this](int l, int t, int r, int b, ColourRef c) { Fill(l, t, r, b, c); });
}

void X11WindowCanvas::FillRect(const Rect& rect) {
  FillRectFills(Brush, rect,
                [this](int l, int t, int r, int b, ColourRef c) { Fill(l, t, r, b, c); });
}

void X11WindowCanvas::DrawCell(int x, int y, const ComposedCell& cell) {
  if (cell.font < 0) {
    Fill(x, y, x + cell.width, y + cell.height, kBlack);
    return;
  }
  const Rect dest{std::max(x, 0), std::max(y, 0), std::min(x + cell.width, width_),
                  std::min(y + cell.height, height_)};
  if (dest.Left >= dest.Right || dest.Top >= dest.Bottom) return;
  if (KeptBack(dest)) {  // the cell's pixels, without sending them to the server
    frame_.Cell(x, y, cell.width, cell.height, memory_->cells.Pixels(cell).data());
    FrameLit(dest.Left, dest.Right, true);
    return;
  }
  const CellSlot slot = server_->CellPixmap(cell, *memory_);
  frame_.Cell(x, y, cell.width, cell.height, slot.pixels->data());
  const int lit_left = std::max(dest.Left, x + slot.lit_left);
  const int lit_right = std::min(dest.Right, x + slot.lit_right);
  FrameLit(lit_left, lit_right, true);
  Hold(PendingPaint{dest, false, slot.page, x - slot.x, y - slot.y, lit_left, lit_right});
}

void X11WindowCanvas::CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) {
  if (auto* cell = dynamic_cast<X11BitmapCanvas*>(&source)) {
    MemoryCanvas& pixels = cell->Pixels();
    if (&pixels.Backend() != memory_) {
      throw std::invalid_argument("CopyRect needs a bitmap of this window's backend");
    }
    const int w = pixels.Width(), h = pixels.Height();
    const ComposedCell* composed = pixels.Composed();
    if (composed && IsWhole(src, w, h) &&
        IsWhole(Rect{0, 0, dest.Right - dest.Left, dest.Bottom - dest.Top}, w, h)) {
      DrawCell(dest.Left, dest.Top, *composed);
      return;
    }
    frame_.Pixels().CopyRect(dest, pixels, src);
    if (const auto block = PlanCopy(dest, src, w, h, width_, height_)) {
      FrameLit(block->dest_left, block->dest_left + block->Width(), true);
      if (KeptBack(BlockArea(*block))) return;
      Flush();
      server_->Lit(block->dest_left, block->dest_left + block->Width(), true);
      server_->PutMemory(window_, pixels, *block);
    }
    return;
  }
  auto* window = dynamic_cast<X11WindowCanvas*>(&source);
  if (!window) throw std::invalid_argument("CopyRect needs a canvas of the X11 backend");
  const auto block = PlanCopy(dest, src, window->width_, window->height_, width_, height_);
  if (!block) return;
  if (window == this && IsColumnMove(*block, height_)) {
    const int left = block->dest_left, right = block->dest_left + block->Width();
    const int down = block->dest_top - block->src_top;
    MoveFrameColumns(left, right, block->src_top, down);
    if (KeptBack(Rect{left, 0, right, height_})) return;
    if (server_->batch.AddMove(left, right, down)) return;
    Flush();
    server_->batch.AddMove(left, right, down);
    return;
  }
  frame_.Pixels().CopyRect(dest, window->frame_.Pixels(), src);
  FrameLit(block->dest_left, block->dest_left + block->Width(), true);
  if (KeptBack(BlockArea(*block))) return;
  Flush();
  window->Flush();
  server_->Lit(block->dest_left, block->dest_left + block->Width(), true);
  if (window == this && !block->mirrored) {
    server_->CopyWithin(server_->self_gc,
                        Rect{block->src_left, block->src_top, block->src_left + block->Width(),
                             block->src_top + block->Height()},
                        block->dest_left - block->src_left, block->dest_top - block->src_top);
    return;
  }
  const auto colours =
      window->ReadPixels(block->src_left, block->src_top, block->Width(), block->Height());
  server_->PutColours(window_, colours, *block);
}

void X11WindowCanvas::Draw(int x, int y, CanvasBitmap& bitmap) {
  auto* image = dynamic_cast<X11Bitmap*>(&bitmap);
  if (!image) throw std::invalid_argument("Draw needs a bitmap of the X11 backend");
  CopyRect(Rect{x, y, x + image->Width(), y + image->Height()}, image->Surface(),
           Rect{0, 0, image->Width(), image->Height()});
}

void X11WindowCanvas::TextOut(int x, int y, std::string_view text) {
  StyledFrame().TextOut(x, y, text);
  std::vector<XPoint> points;
  int pen = x;
  for (const char ch : text) {
    const GlyphMask& mask =
        memory_->glyphs.Glyph(Font.Name, Font.Bold, Font.Size, static_cast<std::uint8_t>(ch));
    AddMaskPoints(mask, pen + mask.left, y + mask.top, width_, height_, points);
    pen += mask.advance;
  }
  if (points.empty()) return;
  for (const XPoint& p : points)
    FrameLit(p.x, p.x + 1, true);
  if (KeptBack(PointsArea(points))) return;
  Flush();
  server_->DrawPoints(points, PixelOf(Font.Color));
}

void X11WindowCanvas::GlyphOut(const Rect& box, char32_t code, std::u32string_view set) {
  StyledFrame().GlyphOut(box, code, set);
  const GlyphMask& mask = memory_->glyphs.SetGlyph(Font.Name, Font.Bold, Font.Size, code, set,
                                                   box.Right - box.Left, box.Bottom - box.Top);
  std::vector<XPoint> points;
  AddMaskPoints(mask, box.Left + mask.left, box.Top + mask.top, width_, height_, points);
  if (points.empty()) return;
  for (const XPoint& p : points)
    FrameLit(p.x, p.x + 1, true);
  if (KeptBack(PointsArea(points))) return;
  Flush();
  server_->DrawPoints(points, PixelOf(Font.Color));
}

bool X11WindowCanvas::HasGlyphs(std::u32string_view characters) {
  return StyledFrame().HasGlyphs(characters);
}

std::vector<ColourRef> X11WindowCanvas::ReadPixels(int left, int top, int width, int height) {
  std::vector<ColourRef> colours(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                 kBlack);
  if (width <= 0 || height <= 0) return colours;
  Flush();
  XImage* image = XGetImage(server_->display, window_, left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return colours;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      colours[static_cast<std::size_t>(y * width + x)] =
          server_->pixels.Colour(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return colours;
}

}  // namespace cirrel
