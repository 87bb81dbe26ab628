// The GIF recorder on hand-made frames: each frame's image covers exactly what changed, and the
// decoded frames, laid one over the other, give every canvas state in turn.

#include "platform/memory/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace cirrel::test {
namespace {

// The palette {kBlack, A, B} puts these at indices 1 and 2. Index 3, one past the palette, is the
// transparent index of later frames.
constexpr ColourRef A = 0x0000FF, B = 0x00FF00;
constexpr int W = 37, H = 23;

// Right and bottom are exclusive: Fill(c, B, W - 1, H - 1, W, H) paints one pixel.
void Fill(MemoryCanvas& canvas, ColourRef colour, int left, int top, int right, int bottom) {
  canvas.Brush.Color = colour;
  canvas.FillRect(Rect{left, top, right, bottom});
}

// Row-major order, the same layout as the composited `screen` below.
std::vector<ColourRef> Pixels(const MemoryCanvas& canvas) {
  std::vector<ColourRef> out;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x)
      out.push_back(canvas.Pixel(x, y));
  }
  return out;
}

struct Step {
  std::string name;
  std::function<void(MemoryCanvas&)> change;
  Rect image;  // the area the frame's image must cover
};

TEST(GifRecorder, EachFrameCoversItsChangesAndCompositesToTheCanvas) {
  const std::vector<Step> steps = {
      {"first frame is whole", [](MemoryCanvas& c) { Fill(c, A, 3, 4, 9, 7); }, {0, 0, W, H}},
      {"nothing changed: one transparent pixel", [](MemoryCanvas&) {}, {0, 0, 1, 1}},
      {"one pixel in the far corner",
       [](MemoryCanvas& c) { Fill(c, B, W - 1, H - 1, W, H); },
       {W - 1, H - 1, W, H}},
      {"a pixel painted its own colour again is no change",
       [](MemoryCanvas& c) { Fill(c, A, 5, 5, 6, 6); },
       {0, 0, 1, 1}},
      {"first and last column",
       [](MemoryCanvas& c) {
         Fill(c, B, 0, 10, 1, 12);
         Fill(c, A, W - 1, 2, W, 3);
       },
       {0, 2, W, 12}},
      {"a strip scrolled down by two rows",
       [](MemoryCanvas& c) {
         // Copies rows 0 to H-3 of columns 2 to 11 down two rows. In those columns, only the A
         // block at x 3..8, y 4..6 differs from black. After the move, rows 4 and 5 turn black,
         // rows 7 and 8 turn A, and row 6 stays A, so the changed area is {3, 4, 9, 9}.
         c.CopyRect(Rect{2, 2, 12, H}, c, Rect{2, 0, 12, H - 2});
       },
       {3, 4, 9, 9}},
      {"back to black inside a taller area",
       [](MemoryCanvas& c) {
         // Clearing everything removes the earlier pixels at column 0, the right column and the
         // far corner. Together with B's column from row 0, the changes span the whole canvas.
         Fill(c, kBlack, 0, 0, W, H);
         Fill(c, B, 20, 0, 21, H);
       },
       {0, 0, W, H}},
  };
  TempDir dir;
  const std::string path = dir.Path() + "/frames.gif";
  MemoryBackend backend;
  MemoryCanvas canvas(backend);
  canvas.Resize(W, H);
  std::vector<std::vector<ColourRef>> states;
  {
    // The recorder lives in an inner scope, so the file is closed and released before giflib opens
    // it. Every frame uses a delay of 7.
    GifRecorder recorder(path, W, H, {kBlack, A, B}, 7);
    for (const Step& step : steps) {
      step.change(canvas);
      recorder.AddFrame(canvas);
      // Records the canvas as it stands after each frame, for comparison with the decoded frames
      // laid one over the other.
      states.push_back(Pixels(canvas));
    }
    recorder.Close();
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, static_cast<int>(steps.size()));
  // Starts in a colour outside the palette, so any pixel the first frame fails to cover makes the
  // comparison fail.
  std::vector<ColourRef> screen(W * H, 0x123456);
  for (int i = 0; i < gif->ImageCount; ++i) {
    SCOPED_TRACE(steps[static_cast<std::size_t>(i)].name);
    const SavedImage& frame = gif->SavedImages[i];
    const GifImageDesc& d = frame.ImageDesc;
    const Rect want = steps[static_cast<std::size_t>(i)].image;
    EXPECT_EQ(d.Left, want.Left);
    EXPECT_EQ(d.Top, want.Top);
    EXPECT_EQ(d.Left + d.Width, want.Right);
    EXPECT_EQ(d.Top + d.Height, want.Bottom);
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DelayTime, 7);
    // The first frame is whole and opaque. Later frames use index 3, one past the palette, for
    // unchanged pixels.
    EXPECT_EQ(control.TransparentColor, i == 0 ? NO_TRANSPARENT_COLOR : 3);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = frame.RasterBits[y * d.Width + x];
        // A transparent pixel keeps what earlier frames put there, which is how the decoded frames
        // build up every canvas state.
        if (index == control.TransparentColor) continue;
        ASSERT_LT(index, 3);
        const GifColorType c = gif->SColorMap->Colors[index];
        screen[static_cast<std::size_t>((d.Top + y) * W + d.Left + x)] =
            RGBColor(c.Red, c.Green, c.Blue);
      }
    }
    EXPECT_TRUE(screen == states[static_cast<std::size_t>(i)]);
  }
  DGifCloseFile(gif, &error);
}

TEST(GifRecorder, RefusesAColourOutsideThePalette) {
  TempDir dir;
  MemoryBackend backend;
  MemoryCanvas canvas(backend);
  canvas.Resize(8, 8);
  GifRecorder recorder(dir.Path() + "/out.gif", 8, 8, {kBlack, A}, 4);
  recorder.AddFrame(canvas);
  Fill(canvas, B, 6, 6, 7, 7);
  // The first frame passes with all pixels black. The later frame fails because B, absent from the
  // palette, is a changed pixel.
  EXPECT_THROW(recorder.AddFrame(canvas), std::logic_error) << "a changed pixel of a later frame";
  // A canvas that was never resized to 8 by 8 is refused as a size mismatch.
  EXPECT_THROW(recorder.AddFrame(MemoryCanvas(backend)), std::invalid_argument) << "another size";
}

TEST(GifRecorder, RefusesPalettesItCannotWrite) {
  TempDir dir;
  EXPECT_THROW(GifRecorder(dir.Path() + "/a.gif", 4, 4, {}, 4), std::invalid_argument);
  // With 256 colours, every index is taken and none is left over for transparency.
  EXPECT_THROW(GifRecorder(dir.Path() + "/b.gif", 4, 4, std::vector<ColourRef>(256, kBlack), 4),
               std::invalid_argument)
      << "no index would be left for unchanged pixels";
  const std::string taken = dir.Path() + "/c.gif";
  // Creates c.gif before the recorder is built, so the path is already taken.
  dir.Write("c.gif", "mine");
  EXPECT_THROW(GifRecorder(taken, 4, 4, {kBlack}, 4), std::runtime_error)
      << "an existing file is never written over";
}

}  // namespace
}  // namespace cirrel::test
