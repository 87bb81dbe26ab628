#include "platform/memory/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace cirrel {

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  const char* reason = GifErrorString(code);
  throw std::runtime_error(what + ": " + (reason ? reason : "unknown error"));
}

}  // namespace

struct GifRecorder::File {
  GifFileType* gif = nullptr;
  ~File() {
    if (gif) {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  }
};

GifRecorder::GifRecorder(const std::string& path, int width, int height,
                         std::vector<TColor> palette, int delay_centiseconds)
    : file_(std::make_unique<File>()),
      width_(width),
      height_(height),
      palette_(std::move(palette)),
      delay_(delay_centiseconds),
      index_map_(256, -1) {
  // One more entry than the palette: the index that leaves a pixel as the frame before had it.
  if (palette_.empty() || palette_.size() > 255) throw std::invalid_argument("GIF palette size");
  transparent_ = static_cast<std::uint8_t>(palette_.size());
  // A new file, never one that is already there; the umask decides its mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  int error = 0;
  file_->gif = EGifOpenFileHandle(fd, &error);
  if (!file_->gif) {
    ::close(fd);
    Fail("cannot write " + path, error);
  }
  int bits = 1;
  while ((1u << bits) < palette_.size() + 1) ++bits;
  std::vector<GifColorType> colours(1u << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    colours[i] = GifColorType{RedOf(palette_[i]), GreenOf(palette_[i]), BlueOf(palette_[i])};
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  EGifSetGifVersion(file_->gif, true);
  const int put = EGifPutScreenDesc(file_->gif, width_, height_, bits, 0, map);
  GifFreeMapObject(map);
  if (put == GIF_ERROR) Fail("cannot write the GIF header", file_->gif->Error);
  // Loop for ever.
  const unsigned char netscape[] = "NETSCAPE2.0";
  const unsigned char loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(file_->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(file_->gif, 11, netscape) == GIF_ERROR ||
      EGifPutExtensionBlock(file_->gif, 3, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(file_->gif) == GIF_ERROR) {
    Fail("cannot write the GIF header", file_->gif->Error);
  }
  const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  previous_.assign(pixels, 0);
  current_.assign(pixels, 0);
}

GifRecorder::~GifRecorder() = default;

std::uint8_t GifRecorder::GifIndex(const MemoryCanvas& canvas, std::uint8_t canvas_index) {
  auto& mapped = index_map_[canvas_index];
  if (mapped < 0) {
    const TColor colour = canvas.Backend().colours.ColourAt(canvas_index);
    const auto found = std::find(palette_.begin(), palette_.end(), colour);
    if (found == palette_.end()) throw std::logic_error("a frame holds a colour outside the palette");
    mapped = static_cast<std::int16_t>(found - palette_.begin());
  }
  return static_cast<std::uint8_t>(mapped);
}

void GifRecorder::AddFrame(const MemoryCanvas& canvas) {
  if (canvas.Width() != width_ || canvas.Height() != height_) {
    throw std::invalid_argument("a GIF frame must have the size of the recording");
  }
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = current_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    canvas.ReadRow(y, row);
    for (int x = 0; x < width_; ++x) row[x] = GifIndex(canvas, row[x]);
  }
  // The rectangle that changed; the first frame is whole.
  int left = 0, top = 0, right = width_, bottom = height_;
  if (!first_) {
    left = width_;
    top = height_;
    right = bottom = 0;
    for (int y = 0; y < height_; ++y) {
      const auto row = static_cast<std::ptrdiff_t>(y) * width_;
      for (int x = 0; x < width_; ++x) {
        if (current_[static_cast<std::size_t>(row + x)] != previous_[static_cast<std::size_t>(row + x)]) {
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
        }
      }
    }
    if (right <= left) {  // nothing changed: one unchanged pixel keeps the frame's delay
      left = top = 0;
      right = bottom = 1;
    }
  }
  const bool first = first_;
  first_ = false;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_;
  control.TransparentColor = first ? NO_TRANSPARENT_COLOR : transparent_;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  GifFileType* gif = file_->gif;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
      EGifPutImageDesc(gif, left, top, right - left, bottom - top, false, nullptr) == GIF_ERROR) {
    Fail("cannot write a GIF frame", gif->Error);
  }
  // Unchanged pixels go out as the transparent index: long runs of one code that pack small.
  line_.resize(static_cast<std::size_t>(width_));
  for (int y = top; y < bottom; ++y) {
    const auto at = static_cast<std::ptrdiff_t>(y) * width_ + left;
    const std::uint8_t* now = current_.data() + at;
    const std::uint8_t* before = previous_.data() + at;
    for (int x = 0; x < right - left; ++x) {
      line_[static_cast<std::size_t>(x)] = (!first && now[x] == before[x]) ? transparent_ : now[x];
    }
    if (EGifPutLine(gif, line_.data(), right - left) == GIF_ERROR) {
      Fail("cannot write a GIF frame", gif->Error);
    }
  }
  previous_.swap(current_);
  // current_ is rebuilt whole from the canvas by the next frame.
}

void GifRecorder::Close() {
  GifFileType* gif = file_->gif;
  file_->gif = nullptr;
  int error = 0;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail("cannot finish the GIF", error);
}

}  // namespace cirrel
