#pragma once

// Records frames of a memory canvas as an animated GIF. Each frame after the first encodes only
// the rectangle that changed since the one before, with the pixels that did not change inside it
// left transparent: long runs that the coder crosses cheaply.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/memory/gif_lzw.h"
#include "platform/memory/memory_canvas.h"

namespace cirrel {

class GifRecorder {
 public:
  // Writes to path, a new file; the palette holds the only colours a frame may use (at most 255).
  // Raises std::system_error when the file cannot be made, std::runtime_error when the GIF cannot
  // be started in it.
  GifRecorder(const std::string& path, int width, int height, std::vector<ColourRef> palette,
              int delay_centiseconds);
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;
  ~GifRecorder();

  void AddFrame(const MemoryCanvas& canvas);
  // Finishes the file; raises when it could not be written whole.
  void Close();

 private:
  struct File;
  // Maps the canvas colours that are new since the last frame to the palette.
  void MapColours(const MemoryCanvas& canvas);
  // Finds, column by column, the rows that differ from the frame before; their bounds.
  Rect FindChanges(const std::uint8_t* now);
  // The frame's area in GIF indices, unchanged pixels transparent; takes the changes into
  // previous_.
  void TakeChanges(const std::uint8_t* now, const Rect& area);
  void TakeWhole(const std::uint8_t* now);
  void WriteImage(const Rect& area, bool first);

  std::unique_ptr<File> file_;
  int width_;
  int height_;
  std::vector<ColourRef> palette_;
  int delay_;
  GifLzwEncoder coder_;
  // The frame before, as canvas colour indices column by column (the canvas's own layout).
  std::vector<std::uint8_t> previous_;
  // Per column, the rows [top, bottom) that hold its changes (top == bottom: none).
  std::vector<int> change_top_;
  std::vector<int> change_bottom_;
  // The area to write, row by row, and its coded data.
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> blocks_;
  std::uint8_t transparent_ = 0;
  // Canvas colour index to GIF index (-1: not in the palette), known for the first mapped_.
  std::vector<std::int16_t> index_map_;
  std::size_t mapped_ = 0;
  bool first_ = true;
};

}  // namespace cirrel
