// The recording's LZW coder: for the same pixels it writes the very bytes of giflib's own coder,
// and giflib decodes them back to the pixels.

#include "platform/memory/gif_lzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace cirrel {
namespace {

// giflib's output callback: UserData is the vector handed to EGifOpen, and returning the full
// length tells giflib that every byte was written.
int Append(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

// A one-image GIF of the pixels, coded by giflib or by GifLzwEncoder.
std::vector<std::uint8_t> OneImage(const std::vector<std::uint8_t>& pixels, int width, int bits,
                                   bool ours) {
  std::vector<std::uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, Append, &error);
  EXPECT_NE(gif, nullptr);
  // The palette is all black because only its size matters here: it sets the header's colour
  // resolution, while the test compares bytes and indices, never colours.
  std::vector<GifColorType> colours(1u << bits, GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  const int height = static_cast<int>(pixels.size()) / width;
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, bits, 0, map), GIF_OK);
  GifFreeMapObject(map);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  if (ours) {
    std::vector<std::uint8_t> blocks;
    // GIF codes start at two bits, so the one-bit stream is coded with two-bit roots, as giflib
    // does for it.
    GifLzwEncoder(std::max(2, bits)).Encode(pixels.data(), pixels.size(), blocks);
    bool first = true;
    // Walks the sub-blocks by their count byte: a block of n data bytes starts with n, so the next
    // one begins n + 1 further on, and each block goes to giflib unchanged.
    for (std::size_t at = 0; at < blocks.size(); at += blocks[at] + 1u) {
      const int put =
          first ? EGifPutCode(gif, bits, &blocks[at]) : EGifPutCodeNext(gif, &blocks[at]);
      EXPECT_EQ(put, GIF_OK);
      first = false;
    }
    // A null block ends the image data. The encoder writes no terminator of its own, so without
    // this the file would be cut short.
    EXPECT_EQ(EGifPutCodeNext(gif, nullptr), GIF_OK);
  } else {
    // giflib codes the whole image in one call with its own LZW coder. The copy exists because
    // EGifPutLine takes a non-const buffer.
    std::vector<std::uint8_t> copy = pixels;
    EXPECT_EQ(EGifPutLine(gif, copy.data(), static_cast<int>(copy.size())), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  return file;
}

// The read cursor that Take advances over an encoded file.
struct Reader {
  const std::vector<std::uint8_t>* file;
  std::size_t at = 0;
};

// giflib's input callback: it gives up to `length` bytes from the cursor, fewer at the end of the
// file, and returns how many it gave.
int Take(GifFileType* gif, GifByteType* bytes, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const auto left = static_cast<int>(reader->file->size() - reader->at);
  const int n = std::min(length, left);
  std::copy_n(reader->file->begin() + static_cast<std::ptrdiff_t>(reader->at), n, bytes);
  reader->at += static_cast<std::size_t>(n);
  return n;
}

// Decodes a file with giflib and returns the raster of its single image, width times height
// indices.
std::vector<std::uint8_t> Decoded(const std::vector<std::uint8_t>& file) {
  Reader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, Take, &error);
  EXPECT_NE(gif, nullptr);
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 1);
  const SavedImage& image = gif->SavedImages[0];
  const auto size = static_cast<std::size_t>(image.ImageDesc.Width * image.ImageDesc.Height);
  std::vector<std::uint8_t> pixels(image.RasterBits, image.RasterBits + size);
  DGifCloseFile(gif, &error);
  return pixels;
}

// One case: `bits` is the colour depth, every pixel is an index below 2^bits, and the height is
// the pixel count divided by `width`.
struct Stream {
  std::string name;
  int bits;
  int width;
  std::vector<std::uint8_t> pixels;
};

// Runs of `still` broken by short stretches of other pixels, as the recording's frames are.
std::vector<std::uint8_t> MostlyStill(std::size_t size, std::uint8_t still, int symbols,
                                      unsigned seed) {
  // Seeded, so the same call always gives the same pixels. Each pass adds a run of 0 to 299
  // `still` pixels, then 0 to 23 pixels below `symbols`. The last pass overshoots, and resize
  // trims the result to `size`.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels;
  while (pixels.size() < size) {
    pixels.insert(pixels.end(), random() % 300, still);
    const auto stretch = random() % 24;
    for (unsigned i = 0; i < stretch; ++i)
      pixels.push_back(static_cast<std::uint8_t>(random() % symbols));
  }
  pixels.resize(size);
  return pixels;
}

std::vector<std::uint8_t> Noise(std::size_t size, int symbols, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(size);
  for (auto& p : pixels)
    p = static_cast<std::uint8_t>(random() % symbols);
  return pixels;
}

// Every pixel count is a multiple of its width, so OneImage's height covers all the pixels. For
// example, 999 * 40 alternating pixels give 40 rows.
std::vector<Stream> Streams() {
  std::vector<Stream> streams = {
      {"one pixel", 3, 1, {5}},
      {"one pixel, two-bit codes", 1, 1, {1}},
      {"one long run", 3, 1000, std::vector<std::uint8_t>(400000, 5)},
      {"two runs of different pixels", 3, 100, {}},
      {"noise fills the table again and again", 3, 1000, Noise(300000, 8, 1)},
      {"noise of four pixels", 2, 640, Noise(64000, 4, 2)},
      {"noise of 256 pixels", 8, 640, Noise(64000, 256, 3)},
      {"still runs with changes", 3, 1024, MostlyStill(1024 * 768, 5, 5, 4)},
      {"still runs of pixel 0", 3, 512, MostlyStill(512 * 300, 0, 6, 5)},
      {"still runs, 32 pixels", 5, 700, MostlyStill(700 * 500, 31, 32, 6)},
      {"alternating pixels", 3, 999, {}},
  };
  // The two streams built by loops are reached by their places in the list, 3 and 10. Reordering
  // the list breaks this.
  auto& two_runs = streams[3].pixels;
  two_runs.assign(5000, 2);
  two_runs.insert(two_runs.end(), 5000, 3);
  auto& alternating = streams[10].pixels;
  for (int i = 0; i < 999 * 40; ++i)
    alternating.push_back(static_cast<std::uint8_t>(i % 2 * 4));
  return streams;
}

TEST(GifLzw, WritesGiflibsBytesAndDecodesToThePixels) {
  for (const Stream& s : Streams()) {
    SCOPED_TRACE(s.name);
    const auto ours = OneImage(s.pixels, s.width, s.bits, true);
    const auto theirs = OneImage(s.pixels, s.width, s.bits, false);
    // Comparing sizes first shows the two lengths when the bytes differ.
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
    EXPECT_TRUE(Decoded(ours) == s.pixels);
  }
}

// Encoding the first image again after a different one must give the same bytes, and the second
// image must match a fresh coder. This shows each Encode starts from a new table.
TEST(GifLzw, OneCoderServesManyImages) {
  GifLzwEncoder coder(3);
  const auto first = MostlyStill(20000, 7, 8, 9);
  const auto second = Noise(20000, 8, 10);
  std::vector<std::uint8_t> a, b, again;
  coder.Encode(first.data(), first.size(), a);
  coder.Encode(second.data(), second.size(), b);
  coder.Encode(first.data(), first.size(), again);
  EXPECT_TRUE(a == again) << "nothing of one image's table leaks into the next";
  std::vector<std::uint8_t> fresh;
  GifLzwEncoder(3).Encode(second.data(), second.size(), fresh);
  EXPECT_TRUE(b == fresh);
}

TEST(GifLzw, SubBlocksHoldAtMost255Bytes) {
  const auto pixels = Noise(50000, 8, 11);
  std::vector<std::uint8_t> blocks;
  GifLzwEncoder(3).Encode(pixels.data(), pixels.size(), blocks);
  std::size_t at = 0, data = 0;
  while (at < blocks.size()) {
    // A zero count would read as the image's terminator, so every block the encoder emits holds at
    // least one byte.
    ASSERT_GT(blocks[at], 0) << "an empty block would end the image early";
    data += blocks[at];
    at += blocks[at] + 1u;
  }
  EXPECT_EQ(at, blocks.size());
  // The count bytes are the non-data bytes, and there must be ceil(data / 255) of them, so every
  // block but the last is full. For example, 600 data bytes need (600 + 254) / 255 = 3 blocks.
  EXPECT_EQ(blocks.size() - data, (data + 254) / 255);
}

TEST(GifLzw, RefusesPixelsBeyondItsCodeSizeAndBadSizes) {
  const std::vector<std::uint8_t> pixels = {0, 1, 4};
  std::vector<std::uint8_t> out;
  // Index 4 needs three bits, one more than a two-bit code size allows.
  EXPECT_THROW(GifLzwEncoder(2).Encode(pixels.data(), pixels.size(), out), std::invalid_argument);
  // Code sizes of 1 and 9 are refused when the coder is built, before any pixels are given.
  EXPECT_THROW(GifLzwEncoder(1), std::invalid_argument);
  EXPECT_THROW(GifLzwEncoder(9), std::invalid_argument);
}

}  // namespace
}  // namespace cirrel
