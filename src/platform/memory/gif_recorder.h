#pragma once

// Records frames of a memory canvas as an animated GIF. Each frame after the first encodes only
// the rectangle that changed since the one before.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/memory/memory_canvas.h"

namespace cirrel {

class GifRecorder {
 public:
  // Writes to path; the palette holds the only colours a frame may use (at most 256).
  GifRecorder(const std::string& path, int width, int height, std::vector<TColor> palette,
              int delay_centiseconds);
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;
  ~GifRecorder();

  void AddFrame(const MemoryCanvas& canvas);
  // Finishes the file; raises when it could not be written whole.
  void Close();

 private:
  struct File;
  std::uint8_t GifIndex(const MemoryCanvas& canvas, std::uint8_t canvas_index);

  std::unique_ptr<File> file_;
  int width_;
  int height_;
  std::vector<TColor> palette_;
  int delay_;
  std::vector<std::uint8_t> previous_;
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> line_;
  std::uint8_t transparent_ = 0;
  std::vector<std::int16_t> index_map_;  // canvas colour index to GIF index, -1 unknown
  bool first_ = true;
};

}  // namespace cirrel
