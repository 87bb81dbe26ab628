/*
 * Writes an animated GIF through giflib, looping for ever, from frames of a memory canvas whose
 * pixels are colour indices stored column by column. The constructor creates the file, writes the
 * screen descriptor with the palette plus one transparent index, and sizes the per-column buffers.
 * AddFrame maps any new canvas colours to palette entries, then writes the first frame whole and
 * opaque, and each later one as the bounding box of its changes against previous_, with unchanged
 * pixels transparent. Frames are coded by GifLzwEncoder and handed to giflib as ready sub-blocks;
 * Close finishes the file, and the destructor closes it when Close was not reached.
 */
#include "platform/memory/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace cirrel {

namespace {

// The first index below n where a and b differ, or n; eight bytes at a time.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i])
    ++i;
  return i;
}

// One past the last index where a and b differ, or 0.
std::size_t EndOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  // Scans down from n in steps of 8 to the last word that differs, then byte by byte inside it; n
  // below 8 goes straight to the byte loop.
  std::size_t i = n;
  for (; i >= 8; i -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i - 8, sizeof x);
    std::memcpy(&y, b + i - 8, sizeof y);
    if (x != y) break;
  }
  while (i > 0 && a[i - 1] == b[i - 1])
    --i;
  return i;
}

// Bits per entry of the colour map: the palette and one more entry, the index that leaves a
// pixel as the frame before had it.
int ColourBits(std::size_t palette_size) {
  // The transparent index is palette_size itself, so 255 colours use all 256 entries of an 8-bit
  // map.
  if (palette_size == 0 || palette_size > 255) throw std::invalid_argument("GIF palette size");
  int bits = 1;
  // Example: 16 colours need 17 entries, so 5 bits (32 entries).
  while ((std::size_t{1} << bits) < palette_size + 1)
    ++bits;
  return bits;
}

[[noreturn]] void OutsidePalette() {
  throw std::logic_error("a frame holds a colour outside the palette");
}

// A failed write or close says why in the system's words (a full disk, say); other failures in
// the library's.
[[noreturn]] void Fail(const std::string& what, int code) {
  // errno is read first, before building the message can change it.
  const int system_error = errno;
  const bool io = code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_CLOSE_FAILED;
  const char* reason = io && system_error != 0 ? std::strerror(system_error) : GifErrorString(code);
  throw std::runtime_error(what + ": " + (reason ? reason : "unknown error"));
}

}  // namespace

struct GifRecorder::File {
  GifFileType* gif = nullptr;
  // Closes a file that Close did not finish, including when the constructor throws after the GIF
  // was opened.
  ~File() {
    if (gif) {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  }
};

GifRecorder::GifRecorder(const std::string& path, int width, int height,
                         std::vector<ColourRef> palette, int delay_centiseconds)
    : file_(std::make_unique<File>()),
      width_(width),
      height_(height),
      palette_(std::move(palette)),
      delay_(delay_centiseconds),
      coder_(std::max(2, ColourBits(palette_.size()))),
      index_map_(256, -1) {
  transparent_ = static_cast<std::uint8_t>(palette_.size());
  // A new file, never one that is already there; the umask decides its mode.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid())
    throw std::system_error(errno, std::generic_category(), "cannot create the file");
  int error = 0;
  file_->gif = EGifOpenFileHandle(fd.get(), &error);
  if (!file_->gif) Fail("cannot start the GIF", error);
  // Released only once giflib holds the descriptor; on an earlier failure fd still closes it.
  fd.Release();  // the GIF file closes it
  const int bits = ColourBits(palette_.size());
  // Entries past the palette, the transparent one among them, are black.
  std::vector<GifColorType> colours(1u << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    colours[i] = GifColorType{RedOf(palette_[i]), GreenOf(palette_[i]), BlueOf(palette_[i])};
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  // Version 89a is needed for the graphics control and application extensions written below.
  EGifSetGifVersion(file_->gif, true);
  // Colour resolution of bits, background index 0, the map as the global colour table.
  const int put = EGifPutScreenDesc(file_->gif, width_, height_, bits, 0, map);
  GifFreeMapObject(map);
  if (put == GIF_ERROR) Fail("cannot write the GIF header", file_->gif->Error);
  // Loop for ever.
  const unsigned char netscape[] = "NETSCAPE2.0";
  // Sub-block id 1, then a 16-bit loop count of 0, low byte first.
  const unsigned char loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(file_->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(file_->gif, 11, netscape) == GIF_ERROR ||
      EGifPutExtensionBlock(file_->gif, 3, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(file_->gif) == GIF_ERROR) {
    Fail("cannot write the GIF header", file_->gif->Error);
  }
  const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // previous_ starts zeroed; the first frame is taken whole and overwrites it.
  previous_.assign(pixels, 0);
  change_top_.assign(static_cast<std::size_t>(width_), 0);
  change_bottom_.assign(static_cast<std::size_t>(width_), 0);
}

GifRecorder::~GifRecorder() = default;

void GifRecorder::MapColours(const MemoryCanvas& canvas) {
  const ColourTable& colours = canvas.Backend().colours;
  // Only indices added to the canvas's colour table since the last call are looked up; earlier
  // ones keep their mapping.
  for (; mapped_ < colours.Size(); ++mapped_) {
    const auto found = std::find(palette_.begin(), palette_.end(),
                                 colours.ColourAt(static_cast<std::uint8_t>(mapped_)));
    index_map_[mapped_] = found == palette_.end()
                              ? std::int16_t{-1}
                              : static_cast<std::int16_t>(found - palette_.begin());
  }
}

Rect GifRecorder::FindChanges(const std::uint8_t* now) {
  Rect area{width_, height_, 0, 0};
  const auto rows = static_cast<std::size_t>(height_);
  for (int x = 0; x < width_; ++x) {
    // Columns are contiguous in the canvas layout, so each is compared as one run of bytes.
    const auto at = static_cast<std::size_t>(x) * rows;
    const std::size_t top = FirstDifference(now + at, previous_.data() + at, rows);
    const std::size_t bottom =
        top == rows ? top : EndOfDifference(now + at, previous_.data() + at, rows);
    change_top_[static_cast<std::size_t>(x)] = static_cast<int>(top);
    change_bottom_[static_cast<std::size_t>(x)] = static_cast<int>(bottom);
    if (top == bottom) continue;
    area.Left = std::min(area.Left, x);
    // x only grows, so the last changed column sets Right.
    area.Right = x + 1;
    area.Top = std::min(area.Top, static_cast<int>(top));
    area.Bottom = std::max(area.Bottom, static_cast<int>(bottom));
  }
  if (area.Right <= area.Left) area = Rect{0, 0, 1, 1};  // one unchanged pixel keeps the delay
  return area;
}

void GifRecorder::TakeChanges(const std::uint8_t* now, const Rect& area) {
  const auto width = static_cast<std::size_t>(area.Right - area.Left);
  // Pixels of the area outside a column's changed rows, and whole columns with no change, stay
  // transparent from this fill.
  image_.assign(width * static_cast<std::size_t>(area.Bottom - area.Top), transparent_);
  const auto rows = static_cast<std::size_t>(height_);
  std::int16_t unknown = 0;  // negative once a pixel's colour is not in the palette
  for (int x = area.Left; x < area.Right; ++x) {
    const auto top = static_cast<std::size_t>(change_top_[static_cast<std::size_t>(x)]);
    const auto bottom = static_cast<std::size_t>(change_bottom_[static_cast<std::size_t>(x)]);
    if (top == bottom) continue;
    const std::uint8_t* column = now + static_cast<std::size_t>(x) * rows;
    std::uint8_t* before = previous_.data() + static_cast<std::size_t>(x) * rows;
    std::uint8_t* out = image_.data() + static_cast<std::size_t>(x - area.Left);
    const auto first_row = static_cast<std::size_t>(area.Top);
    const auto take = [&](std::size_t row) {
      const std::int16_t mapped = index_map_[column[row]];
      // -1 sets the sign bit, so one OR per pixel collects whether any colour fell outside the
      // palette; the check waits until the loop ends.
      unknown |= mapped;
      // Unchanged pixels stay transparent; no branch on which, as the two mix without pattern.
      out[(row - first_row) * width] =
          column[row] != before[row] ? static_cast<std::uint8_t>(mapped) : transparent_;
    };
    std::size_t y = top;
    for (; y + 8 <= bottom; y += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, column + y, sizeof a);
      std::memcpy(&b, before + y, sizeof b);
      // A word that matches previous_ leaves its eight pixels transparent.
      if (a == b) continue;
      for (std::size_t k = y; k < y + 8; ++k)
        take(k);
    }
    for (; y < bottom; ++y)
      take(y);
    // previous_ takes only the changed rows; the rest already match.
    std::memcpy(before + top, column + top, bottom - top);
  }
  if (unknown < 0) OutsidePalette();
}

void GifRecorder::TakeWhole(const std::uint8_t* now) {
  const auto rows = static_cast<std::size_t>(height_);
  const auto columns = static_cast<std::size_t>(width_);
  // Turns the column-by-column canvas pixels into GIF's row-by-row order.
  image_.resize(rows * columns);
  std::int16_t unknown = 0;
  for (std::size_t x = 0; x < columns; ++x) {
    for (std::size_t y = 0; y < rows; ++y) {
      const std::int16_t mapped = index_map_[now[x * rows + y]];
      unknown |= mapped;
      image_[y * columns + x] = static_cast<std::uint8_t>(mapped);
    }
  }
  if (unknown < 0) OutsidePalette();
  std::copy_n(now, rows * columns, previous_.begin());
}

void GifRecorder::WriteImage(const Rect& area, bool first) {
  GraphicsControlBlock control{};
  // Not disposing keeps each frame on screen under the next, so transparent pixels show what
  // earlier frames drew.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_;
  // The first frame has nothing beneath it, so it uses no transparent index.
  control.TransparentColor = first ? NO_TRANSPARENT_COLOR : transparent_;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  GifFileType* gif = file_->gif;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif, area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top,
                       false, nullptr) == GIF_ERROR) {
    Fail("cannot write a GIF frame", gif->Error);
  }
  // The descriptor has written the code size; the coded data goes out block by block.
  blocks_.clear();
  coder_.Encode(image_.data(), image_.size(), blocks_);
  bool any = false;
  // Each block starts with its length byte, which is how the next block is found; the first goes
  // through EGifPutCode and the rest through EGifPutCodeNext.
  for (std::size_t at = 0; at < blocks_.size(); at += blocks_[at] + 1u) {
    const int put = any ? EGifPutCodeNext(gif, &blocks_[at]) : EGifPutCode(gif, 0, &blocks_[at]);
    if (put == GIF_ERROR) Fail("cannot write a GIF frame", gif->Error);
    any = true;
  }
  // A null block ends the image's data.
  if (EGifPutCodeNext(gif, nullptr) == GIF_ERROR) Fail("cannot write a GIF frame", gif->Error);
}

void GifRecorder::AddFrame(const MemoryCanvas& canvas) {
  if (canvas.Width() != width_ || canvas.Height() != height_) {
    throw std::invalid_argument("a GIF frame must have the size of the recording");
  }
  const std::uint8_t* now = canvas.ColumnPixels();
  // Colours are mapped before any pixel is looked up in index_map_.
  MapColours(canvas);
  if (first_) {
    TakeWhole(now);
    WriteImage(Rect{0, 0, width_, height_}, true);
    first_ = false;
    return;
  }
  const Rect area = FindChanges(now);
  TakeChanges(now, area);
  WriteImage(area, false);
}

void GifRecorder::Close() {
  GifFileType* gif = file_->gif;
  // Cleared first so the destructor does not close the file again, even when closing fails.
  file_->gif = nullptr;
  int error = 0;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail("cannot finish the GIF", error);
}

}  // namespace cirrel
