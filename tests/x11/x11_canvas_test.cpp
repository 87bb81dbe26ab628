// The X11 canvas against the memory canvas: the same drawing on both gives the same pixels.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/memory/memory_canvas.h"
#include "platform/x11/x11_canvas.h"
#include "x11_test_support.h"

// After the test framework, whose names Xlib's macros would clash with.
#include <X11/Xutil.h>

namespace cirrel::test {

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A window canvas and the bitmaps that go with it.
struct Surfaces {
  virtual ~Surfaces() = default;
  virtual PaintCanvas& Window() = 0;
  virtual std::unique_ptr<CanvasBitmap> NewBitmap() = 0;
};

struct MemorySurfaces : Surfaces {
  MemorySurfaces() : window(backend) { window.Resize(kWidth, kHeight); }
  PaintCanvas& Window() override { return window; }
  std::unique_ptr<CanvasBitmap> NewBitmap() override {
    return std::make_unique<MemoryBitmap>(backend);
  }
  MemoryBackend backend;
  MemoryCanvas window;
};

struct X11Surfaces : Surfaces {
  X11Surfaces(X11Display& display, ::Window target)
      : window(display, target, *display.QueryWindow(target), backend) {}
  PaintCanvas& Window() override { return window; }
  std::unique_ptr<CanvasBitmap> NewBitmap() override {
    return std::make_unique<X11Bitmap>(backend);
  }
  MemoryBackend backend;
  X11WindowCanvas window;
};

using Script = std::function<void(Surfaces&)>;

void Paint(PaintCanvas& canvas, ColourRef colour, int x1, int y1, int x2, int y2) {
  canvas.Pen.Style = PenStyle::kClear;
  canvas.Brush.Style = BrushStyle::kSolid;
  canvas.Brush.Color = colour;
  canvas.Rectangle(x1, y1, x2, y2);
}

// A cell as the rain composes it: black, one glyph, perhaps mirrored.
CanvasBitmap& Cell(CanvasBitmap& cell, CanvasBitmap& mirror, int size, std::uint8_t glyph,
                   ColourRef colour, bool mirrored) {
  cell.SetWidth(size);
  cell.SetHeight(size);
  mirror.SetWidth(size);
  mirror.SetHeight(size);
  PaintCanvas& c = cell.Canvas();
  c.Font.Name = "Courier New";
  c.Font.Bold = true;
  c.Font.Size = size - 1;
  Paint(c, kBlack, 0, 0, size + 2, size + 2);
  c.Font.Color = colour;
  c.Pen.Style = PenStyle::kSolid;
  c.Brush.Style = BrushStyle::kClear;
  const char text[1] = {static_cast<char>(glyph)};
  c.TextOut(0, -((size - 1) / 4) - 1, std::string_view(text, 1));
  if (!mirrored) return cell;
  mirror.Canvas().CopyRect(Rect{size, 0, 0, size}, c, Rect{0, 0, size, size});
  return mirror;
}

// A pattern of stripes and blocks to copy around.
void Pattern(PaintCanvas& canvas) {
  for (int i = 0; i < 8; ++i) {
    Paint(canvas, RGBColor(static_cast<std::uint8_t>(30 * i), 200, static_cast<std::uint8_t>(i)),
          i * 20, 0, i * 20 + 11, kHeight + 1);
  }
  Paint(canvas, 0x3355FF, 10, 10, 61, 31);
  Paint(canvas, 0xFF00FF, 100, 70, 151, 111);
}

const std::vector<std::pair<std::string, Script>>& Scripts() {
  static const std::vector<std::pair<std::string, Script>> scripts = {
      {"rectangles and fills",
       [](Surfaces& s) {
         PaintCanvas& w = s.Window();
         Paint(w, 0x00FF00, -5, -5, 40, 30);
         Paint(w, 0x0000FF, 150, 100, 400, 400);
         w.Pen.Style = PenStyle::kSolid;
         w.Pen.Color = 0xFFFFFF;
         w.Brush.Color = 0x880088;
         w.Rectangle(50, 40, 90, 80);
         w.Brush.Style = BrushStyle::kClear;
         w.Rectangle(60, 5, 62, 7);
         w.Rectangle(100, 10, 100, 50);
         w.Pen.Style = PenStyle::kClear;
         w.Rectangle(0, 90, 200, 110);  // clear pen and brush: nothing
         w.Brush.Style = BrushStyle::kSolid;
         w.Brush.Color = 0x123456;
         w.FillRect(Rect{-10, 100, 30, 2100});
         w.FillRect(Rect{70, 70, 70, 90});
       }},
      {"text on the window",
       [](Surfaces& s) {
         PaintCanvas& w = s.Window();
         w.Font.Name = "Arial";
         w.Font.Size = 12;
         w.Font.Color = 0x88FF88;
         w.TextOut(-3, -4, "Rain \x80\xe9");
         w.Font.Name = "Courier New";
         w.Font.Bold = true;
         w.Font.Size = 23;
         w.Font.Color = 0x004400;
         w.TextOut(100, 90, "Xy");
       }},
      {"strip moves on the window",
       [](Surfaces& s) {
         PaintCanvas& w = s.Window();
         Pattern(w);
         w.CopyRect(Rect{20, 24, 44, kHeight}, w, Rect{20, 0, 44, kHeight - 24});  // down
         w.CopyRect(Rect{60, 0, 84, kHeight - 10}, w, Rect{60, 10, 84, kHeight});  // up
         w.CopyRect(Rect{5, 50, 45, 70}, w, Rect{15, 50, 55, 70});                 // left
         w.CopyRect(Rect{150, 80, 190, 100}, w, Rect{-20, 0, 20, 20});             // both edges
         w.CopyRect(Rect{130, 0, 90, 40}, w, Rect{100, 0, 140, 40});               // mirrored
         w.CopyRect(Rect{30, 100, -10, 130}, w, Rect{0, 90, 40, 120});  // mirrored, clipped
       }},
      {"columns scrolled as the rain scrolls them",
       [](Surfaces& s) {
         auto cell = s.NewBitmap();
         auto mirror = s.NewBitmap();
         PaintCanvas& w = s.Window();
         Paint(w, kBlack, 0, 0, kWidth + 1, kHeight + 1);  // black all through, as the rain starts
         Pattern(w);
         // Columns 0..6 of 24 pixels (the last one cut at the window's edge): a strip moves one
         // cell down, its top cell turns black, and perhaps takes a new glyph; some columns move
         // twice or three times, neighbours alike or not.
         const int moves[] = {1, 2, 6, 2, 3, 1, 6, 2, 0, 1, 2, 6, 6};
         int n = 0;
         for (const int col : moves) {
           const int x = col * 24;
           w.CopyRect(Rect{x, 24, x + 24, kHeight}, w, Rect{x, 0, x + 24, kHeight - 24});
           Paint(w, kBlack, x, 0, x + 25, 25);
           if (++n % 4 != 0) {
             w.Draw(x, 0,
                    Cell(*cell, *mirror, 24, static_cast<std::uint8_t>('A' + n), 0x008800,
                         n % 3 == 0));
           }
         }
         // A cell painted before its column moves travels with the strip.
         w.Draw(72, 48, Cell(*cell, *mirror, 24, 'Q', 0x88FF88, false));
         w.CopyRect(Rect{72, 24, 96, kHeight}, w, Rect{72, 0, 96, kHeight - 24});
         // A column moved twice with its top left as it was, so the strip carries old pixels.
         w.CopyRect(Rect{100, 40, 124, kHeight}, w, Rect{100, 0, 124, kHeight - 40});
         w.CopyRect(Rect{100, 40, 124, kHeight}, w, Rect{100, 0, 124, kHeight - 40});
         // A fill across two columns, then one of them moves; a cell half over a held one.
         Paint(w, 0x3355FF, 30, 100, 70, 111);
         w.CopyRect(Rect{24, 24, 48, kHeight}, w, Rect{24, 0, 48, kHeight - 24});
         w.Draw(36, 60, Cell(*cell, *mirror, 24, 'Z', 0x88FF88, true));
         w.Draw(24, 72, Cell(*cell, *mirror, 24, 'Y', 0x004400, false));
         // A blank over a glyph, a big fill over held cells, and moves in and past the height.
         w.Draw(0, 96, Cell(*cell, *mirror, 24, 'X', 0x88FF88, false));
         Paint(w, kBlack, 0, 96, 25, 121);
         w.CopyRect(Rect{0, 24, 24, kHeight}, w, Rect{0, 0, 24, kHeight - 24});
         w.CopyRect(Rect{48, 24, 72, kHeight - 24}, w, Rect{48, 0, 72, kHeight - 48});
         w.CopyRect(Rect{120, 200, 144, kHeight + 200}, w, Rect{120, 0, 144, kHeight});
         Paint(w, 0x00FF00, 120, 0, 145, 25);
         w.CopyRect(Rect{120, 24, 144, kHeight}, w, Rect{120, 0, 144, kHeight - 24});
         // A black top cell over a column with glyphs below, sent before the column moves on.
         Paint(w, kBlack, 48, 0, 73, 25);
         w.Font.Color = 0x88FF88;
         w.TextOut(130, 100, "k");
         w.CopyRect(Rect{48, 24, 72, kHeight}, w, Rect{48, 0, 72, kHeight - 24});
       }},
      {"finished cells, again and again",
       [](Surfaces& s) {
         auto cell = s.NewBitmap();
         auto mirror = s.NewBitmap();
         PaintCanvas& w = s.Window();
         const std::vector<ColourRef> greens = {0x004400, 0x008800, 0x55BB55, 0x88FF88};
         int n = 0;
         for (int row = -1; row < 6; ++row) {
           for (int col = -1; col < 8; ++col, ++n) {
             // Each glyph and colour comes mirrored and not (n and n + 20).
             const auto glyph = static_cast<std::uint8_t>("AB0\xe9%"[n % 5]);
             w.Draw(col * 24 + 3, row * 24 - 5,
                    Cell(*cell, *mirror, 24, glyph, greens[n % 4], n % 3 != 0));
           }
         }
         Cell(*cell, *mirror, 24, ' ', 0x88FF88, true);
         w.Draw(48, 48, *mirror);
       }},
      {"a cell changed after it was finished",
       [](Surfaces& s) {
         auto cell = s.NewBitmap();
         auto mirror = s.NewBitmap();
         PaintCanvas& w = s.Window();
         CanvasBitmap& a = Cell(*cell, *mirror, 36, 'W', 0x88FF88, false);
         w.Draw(0, 0, a);
         Paint(a.Canvas(), 0x0000FF, 5, 5, 15, 15);  // part of it: no longer a plain cell
         w.Draw(40, 0, a);
         a.Canvas().TextOut(10, 10, "x");
         w.Draw(80, 0, a);
         CanvasBitmap& b = Cell(*cell, *mirror, 36, 'W', 0x88FF88, false);  // the first again
         w.Draw(120, 0, b);
         CanvasBitmap& m = Cell(*cell, *mirror, 36, 'W', 0x88FF88, true);
         m.Canvas().CopyRect(Rect{36, 0, 0, 36}, m.Canvas(), Rect{0, 0, 36, 36});  // unmirror
         w.Draw(0, 40, m);
         m.Canvas().CopyRect(Rect{0, 0, 18, 18}, cell->Canvas(), Rect{18, 18, 36, 36});
         w.Draw(40, 40, m);
         cell->SetWidth(20);  // a resize keeps the pixels that stay
         w.Draw(80, 40, *cell);
         Paint(cell->Canvas(), 0x00FFFF, 0, 0, 200, 200);  // one colour all over
         w.Draw(120, 40, *cell);
       }},
      {"bitmaps and the window copied both ways",
       [](Surfaces& s) {
         PaintCanvas& w = s.Window();
         Pattern(w);
         auto grab = s.NewBitmap();
         grab->SetWidth(50);
         grab->SetHeight(40);
         grab->Canvas().CopyRect(Rect{0, 0, 50, 40}, w, Rect{130, 90, 180, 130});
         grab->Canvas().CopyRect(Rect{50, 20, 20, 40}, w, Rect{0, 0, 30, 20});
         w.CopyRect(Rect{0, 60, 50, 100}, grab->Canvas(), Rect{0, 0, 50, 40});
         w.CopyRect(Rect{120, 10, 80, 40}, grab->Canvas(), Rect{5, 5, 45, 35});
         w.CopyRect(Rect{-10, -10, 20, 20}, grab->Canvas(), Rect{-5, -5, 25, 25});
         w.Draw(140, 100, *grab);
       }},
  };
  return scripts;
}

class X11CanvasTest : public ::testing::Test {
 protected:
  Xvfb server;
  XClient client{server.Name()};
  X11Display display{server.Name()};
};

}  // namespace

TEST_F(X11CanvasTest, DrawsWhatTheMemoryCanvasDraws) {
  for (const auto& [name, script] : Scripts()) {
    const Window target = client.CreateWindow(kWidth, kHeight);
    MemorySurfaces memory;
    X11Surfaces x11(display, target);
    script(memory);
    script(x11);
    x11.window.Flush();
    XSync(display.get(), False);
    EXPECT_TRUE(display.TakeErrors().empty()) << name;
    std::vector<ColourRef> expected;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        expected.push_back(memory.window.Pixel(x, y));
    }
    EXPECT_GT(CountNonBlack(expected), 0u) << name;
    const FrameDiff diff = Compare(expected, client.Pixels(target, 0, 0, kWidth, kHeight), kWidth);
    EXPECT_EQ(diff.differing, 0u) << name << ": " << Describe(diff);
    client.Destroy(target);
  }
}

// The rain's scroll of three neighbouring columns, each moved twice and fed a new glyph each
// time, reaches the server as one strip copy and the six cells: no fills, which the cells cover.
TEST_F(X11CanvasTest, NeighbouringColumnsScrolledAlikeGoOutAsOneCopy) {
  const Window target = client.CreateWindow(kWidth, kHeight);
  MemoryBackend backend;
  X11WindowCanvas window(display, target, *display.QueryWindow(target), backend);
  X11Bitmap cell(backend), mirror(backend);
  Pattern(window);
  window.Flush();
  unsigned long before_flush = 0;
  for (const int pass : {0, 1}) {
    for (const int col : {2, 3, 4}) {
      const int x = col * 24;
      window.CopyRect(Rect{x, 24, x + 24, kHeight}, window, Rect{x, 0, x + 24, kHeight - 24});
      Paint(window, kBlack, x, 0, x + 25, 25);
      window.Draw(
          x, 0,
          Cell(cell, mirror, 24, static_cast<std::uint8_t>('a' + pass + col), 0x008800, false));
    }
    before_flush = NextRequest(display.get());  // the cells' pixmaps are made by now
  }
  window.Flush();
  EXPECT_EQ(NextRequest(display.get()) - before_flush, 7u);
}

TEST_F(X11CanvasTest, AFinishedCellIsSentToTheServerOnce) {
  const Window target = client.CreateWindow(kWidth, kHeight);
  MemoryBackend backend;
  X11WindowCanvas window(display, target, *display.QueryWindow(target), backend);
  X11Bitmap cell(backend), mirror(backend);
  for (int i = 0; i < 20; ++i)
    window.Draw(i * 8, 0, Cell(cell, mirror, 24, 'K', 0x88FF88, true));
  EXPECT_EQ(window.CachedCells(), 1u);
  window.Draw(0, 30, Cell(cell, mirror, 24, 'K', 0x88FF88, false));
  window.Draw(0, 60, Cell(cell, mirror, 24, 'K', 0x008800, true));
  window.Draw(0, 90, Cell(cell, mirror, 24, ' ', 0x008800, true));
  Paint(cell.Canvas(), kBlack, 0, 0, 30, 30);
  window.Draw(30, 90, cell);  // blank cells are fills
  EXPECT_EQ(window.CachedCells(), 4u);
}

// More cells than the server's cell memory holds: it is emptied and the cells it held are sent
// again when drawn again, never drawn from a pixmap that was freed.
TEST_F(X11CanvasTest, CellsAreSentAgainOnceTheServerCellMemoryIsFull) {
  const Window target = client.CreateWindow(kWidth, kHeight);
  MemorySurfaces memory;
  X11Surfaces x11(display, target);
  const ColourRef colours[] = {0x88FF88, 0x008800, 0x00CC00};
  std::size_t drawn = 0;
  for (Surfaces* surfaces : std::initializer_list<Surfaces*>{&memory, &x11}) {
    const auto cell = surfaces->NewBitmap(), mirror = surfaces->NewBitmap();
    // 90-pixel cells take about 32 KB each on the server: 1338 of them are over 40 MB.
    for (int glyph = 33; glyph < 256; ++glyph) {
      for (const ColourRef colour : colours) {
        for (const bool mirrored : {false, true}) {
          surfaces->Window().Draw(
              0, 0, Cell(*cell, *mirror, 90, static_cast<std::uint8_t>(glyph), colour, mirrored));
          drawn += surfaces == &x11;
        }
      }
    }
    surfaces->Window().Draw(0, 0, Cell(*cell, *mirror, 90, 'K', colours[0], true));
    surfaces->Window().Draw(90, 0, Cell(*cell, *mirror, 90, '#', colours[1], false));
  }
  EXPECT_LT(x11.window.CachedCells(), drawn) << "the server's cell memory was emptied on the way";
  x11.window.Flush();
  XSync(display.get(), False);
  EXPECT_TRUE(display.TakeErrors().empty());
  std::vector<ColourRef> expected;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      expected.push_back(memory.window.Pixel(x, y));
  }
  EXPECT_GT(CountNonBlack(expected), 0u);
  const FrameDiff diff = Compare(expected, client.Pixels(target, 0, 0, kWidth, kHeight), kWidth);
  EXPECT_EQ(diff.differing, 0u) << Describe(diff);
}

}  // namespace cirrel::test

namespace cirrel::test {

TEST_F(X11CanvasTest, OnAWindowWithAlphaEveryPixelIsOpaque) {
  Display* d = client.get();
  XVisualInfo info{};
  ASSERT_TRUE(XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) << "no ARGB visual";
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(d, client.Root(), info.visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  const Window target =
      XCreateWindow(d, client.Root(), 0, 0, 40, 30, 0, 32, InputOutput, info.visual,
                    CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  XMapWindow(d, target);
  XSync(d, False);
  MemoryBackend backend;
  X11WindowCanvas window(display, target, *display.QueryWindow(target), backend);
  Paint(window, 0x0000FF, 0, 0, 21, 31);
  Paint(window, kBlack, 20, 0, 41, 31);
  window.Flush();
  XSync(display.get(), False);
  XImage* image = XGetImage(d, target, 0, 0, 40, 30, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long alpha = ~(info.red_mask | info.green_mask | info.blue_mask) & 0xFFFFFFFFul;
  EXPECT_EQ(XGetPixel(image, 5, 5) & alpha, alpha);
  EXPECT_EQ(XGetPixel(image, 30, 5) & alpha, alpha);
  EXPECT_EQ(XGetPixel(image, 5, 5) & info.red_mask, info.red_mask);
  EXPECT_EQ(XGetPixel(image, 30, 5) & info.red_mask, 0ul);
  XDestroyImage(image);
}

}  // namespace cirrel::test

namespace cirrel::test {

// Another window covers the top of the drawing and goes away; a column under it scrolls down a
// cell before the canvas reads of the loss, or while it is covered and again after (the server
// reports the part it could not copy). What is painted again is the uncovered area and where the
// scrolls carried the loss, not the columns down to the bottom, and the window shows the memory
// canvas's pixels.
TEST_F(X11CanvasTest, ALossIsPaintedAgainWhereverScrollsCarriedItAndNoFurther) {
  struct Case {
    std::string name;
    int scrolls_while_covered;
    int scrolls_after;
    Rect painted;
  };
  const Case cases[] = {
      {"scrolled once after it was uncovered", 0, 1, Rect{10, 0, 70, 54}},
      {"scrolled while covered and after", 1, 1, Rect{10, 0, 70, 78}},
  };
  const auto scroll = [](PaintCanvas& w) {  // columns 20 to 43, a 24-pixel cell down
    w.CopyRect(Rect{20, 24, 44, kHeight}, w, Rect{20, 0, 44, kHeight - 24});
  };
  Display* d = display.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Window target = client.CreateWindow(kWidth, kHeight);
    XSelectInput(d, target, ExposureMask);
    MemorySurfaces memory;
    Pattern(memory.window);
    for (int i = 0; i < c.scrolls_while_covered + c.scrolls_after; ++i)
      scroll(memory.window);
    // The X11 canvas's drawing goes out in steps around the cover: each scroll apart.
    X11Surfaces steps(display, target);
    Pattern(steps.window);
    steps.window.Flush();
    XSync(d, False);
    const Window cover = client.CreateWindow(60, 30, 10, 0);
    for (int i = 0; i < c.scrolls_while_covered; ++i) {
      scroll(steps.window);
      steps.window.Flush();
      XSync(d, False);
    }
    client.Destroy(cover);
    for (int i = 0; i < c.scrolls_after; ++i) {
      scroll(steps.window);
      steps.window.Flush();
      XSync(d, False);
    }
    XEvent event;
    const auto is_loss = [](Display*, XEvent* e, XPointer) -> Bool {
      return e->type == Expose || e->type == GraphicsExpose;
    };
    while (XCheckIfEvent(d, &event, is_loss, nullptr)) {
      if (event.type == Expose) {
        const XExposeEvent& e = event.xexpose;
        steps.window.Lost(Rect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial);
      } else {
        const XGraphicsExposeEvent& e = event.xgraphicsexpose;
        steps.window.Lost(Rect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial);
      }
    }
    EXPECT_EQ(steps.window.RepaintLost(), c.painted);
    XSync(d, False);
    EXPECT_TRUE(display.TakeErrors().empty());
    std::vector<ColourRef> expected;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        expected.push_back(memory.window.Pixel(x, y));
    }
    const FrameDiff diff = Compare(expected, client.Pixels(target, 0, 0, kWidth, kHeight), kWidth);
    EXPECT_EQ(diff.differing, 0u) << Describe(diff);
    client.Destroy(target);
  }
}

}  // namespace cirrel::test
