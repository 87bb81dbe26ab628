#include "platform/wayland/damage_canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define CIRREL_SHUFFLE_BANDS 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cirrel {

namespace {

constexpr int kBand = LineMask::kLineWidth;  // columns copied together: one line of the image
// A drawing over more than this share of the surface (the first tick's clear) counts as changing
// all of it: comparing its pixels would cost more than writing them once.
constexpr int kWholeShare = 4;

Rect Ordered(int x1, int y1, int x2, int y2) {
  return Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

Rect Clipped(const MemoryCanvas& canvas, const Rect& area) {
  return Rect{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, canvas.Width()),
              std::min(area.Bottom, canvas.Height())};
}

// Sixteen bytes, compared a vector at a time.
using Sixteen = std::uint8_t __attribute__((vector_size(16)));

Sixteen LoadSixteen(const std::uint8_t* from) {
  Sixteen v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// Bit i set where byte i of the sixteen is not 0.
std::uint32_t NonZeroBytes(Sixteen v) {
#if defined(__SSE2__)
  __m128i bytes;
  std::memcpy(&bytes, &v, sizeof bytes);
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
  return ~static_cast<std::uint32_t>(zero) & 0xFFFFu;
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i)
    bits |= static_cast<std::uint32_t>(v[i] != 0) << i;
  return bits;
#endif
}

}  // namespace

template <typename Now, typename Was>
void DamageCanvas::MarkChanged(int left, int right, int top, int count, Now now, Was was) {
  // For each band, the rows where any of its columns differ: sixty-four rows at a time, sixteen
  // bytes a step, straight into the mask, with no array of rows in between.
  for (int band = left / kBand; band * kBand < right; ++band) {
    const int first = std::max(left, band * kBand), last = std::min(right, (band + 1) * kBand);
    for (int y = 0; y < count; y += 64) {
      const int rows = std::min(64, count - y);
      std::uint64_t bits = 0;
      int i = 0;
      for (; i + 16 <= rows; i += 16) {
        Sixteen any{};
        for (int x = first; x < last; ++x)
          any |= LoadSixteen(now(x) + y + i) ^ LoadSixteen(was(x) + y + i);
        bits |= std::uint64_t{NonZeroBytes(any)} << i;
      }
      for (; i + 8 <= rows; i += 8) {  // a cell's last rows, say
        std::uint64_t any = 0;
        for (int x = first; x < last; ++x) {
          std::uint64_t a = 0, b = 0;
          std::memcpy(&a, now(x) + y + i, 8);
          std::memcpy(&b, was(x) + y + i, 8);
          any |= a ^ b;
        }
        std::uint8_t bytes[8];
        std::memcpy(bytes, &any, 8);
        for (int k = 0; k < 8; ++k)
          bits |= std::uint64_t{bytes[k] != 0} << (i + k);
      }
      for (; i < rows; ++i) {
        std::uint8_t any = 0;
        for (int x = first; x < last; ++x)
          any |= static_cast<std::uint8_t>(now(x)[y + i] ^ was(x)[y + i]);
        bits |= std::uint64_t{any != 0} << i;
      }
      lines_.MarkBits(band, top + y, bits);
    }
  }
}

template <typename Op>
void DamageCanvas::Noting(Rect area, Op draw) {
  damage_.Add(area);
  const Rect r = Clipped(*this, area);
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w <= 0 || h <= 0) {
    draw();
    return;
  }
  const int first_band = r.Left / kBand, last_band = (r.Right - 1) / kBand;
  if (std::int64_t{w} * h * kWholeShare > std::int64_t{Width()} * Height()) {
    draw();
    for (int band = first_band; band <= last_band; ++band)
      lines_.Mark(band, r.Top, r.Bottom);
    return;
  }
  const std::ptrdiff_t height = Height();
  const auto rows = static_cast<std::size_t>(h);
  before_.resize(static_cast<std::size_t>(w) * rows);
  const std::uint8_t* columns = ColumnPixels();
  for (int x = r.Left; x < r.Right; ++x)
    std::memcpy(before_.data() + (x - r.Left) * h, columns + x * height + r.Top, rows);
  draw();
  columns = ColumnPixels();
  MarkChanged(
      r.Left, r.Right, r.Top, h, [&](int x) { return columns + x * height + r.Top; },
      [&](int x) { return before_.data() + (x - r.Left) * h; });
}

void DamageCanvas::NoteMoveInColumns(const Rect& dest, const Rect& src) {
  // The rows the move writes, clipped to the canvas at both ends, as the copy clips them.
  const int lead = std::max({0, -src.Top, -dest.Top});
  const int from = src.Top + lead, to = dest.Top + lead;
  const int rows = std::min({dest.Bottom - dest.Top - lead, Height() - from, Height() - to});
  const int left = std::max(dest.Left, 0), right = std::min(dest.Right, Width());
  if (rows <= 0) return;
  const std::uint8_t* columns = ColumnPixels();
  const std::ptrdiff_t height = Height();
  MarkChanged(
      left, right, to, rows, [&](int x) { return columns + x * height + from; },
      [&](int x) { return columns + x * height + to; });
}

void DamageCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Noting(Ordered(x1, y1, x2, y2), [&] { MemoryCanvas::Rectangle(x1, y1, x2, y2); });
}

void DamageCanvas::FillRect(const Rect& rect) {
  Noting(rect, [&] { MemoryCanvas::FillRect(rect); });
}

void DamageCanvas::CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) {
  if (&source == this && dest.Left == src.Left && dest.Right == src.Right &&
      dest.Bottom - dest.Top == src.Bottom - src.Top) {
    // A strip scrolled within its columns: each row becomes the one it is copied from, so the
    // lines it changes are known before it is copied, without keeping the old pixels.
    damage_.Add(dest);
    NoteMoveInColumns(dest, src);
    MemoryCanvas::CopyRect(dest, source, src);
    return;
  }
  Noting(Ordered(dest.Left, dest.Top, dest.Right, dest.Bottom),  // mirrored: Right < Left
         [&] { MemoryCanvas::CopyRect(dest, source, src); });
}

void DamageCanvas::Draw(int x, int y, CanvasBitmap& bitmap) {
  Noting(Rect{x, y, x + bitmap.Width(), y + bitmap.Height()},
         [&] { MemoryCanvas::Draw(x, y, bitmap); });
}

void DamageCanvas::TextOut(int x, int y, std::string_view text) {
  MemoryCanvas::TextOut(x, y, text);
  damage_.AddAll();  // the rain never writes text on its window; a glyph's extent is not kept
  lines_.MarkAll();
}

void DamageCanvas::GlyphOut(const Rect& box, char32_t code, std::u32string_view set) {
  MemoryCanvas::GlyphOut(box, code, set);
  damage_.AddAll();
  lines_.MarkAll();
}

void DamageCanvas::SetSize(int width, int height) {
  Resize(width, height);
  damage_.SetBounds(Width(), Height());
  damage_.AddAll();
  lines_.SetSize(Width(), Height());
}

DamageList DamageCanvas::TakeDamage() {
  DamageList taken = damage_;
  damage_.Clear();
  lines_.Clear();
  return taken;
}

namespace {

// Canvas colour index to image word.
std::array<std::uint32_t, 256> ImageWords(const MemoryCanvas& canvas) {
  const ColourTable& colours = canvas.Backend().colours;
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < colours.Size(); ++i) {
    const ColourRef c = colours.ColourAt(static_cast<std::uint8_t>(i));
    words[i] = (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
  }
  return words;
}

// Whether the image's lines from `out`, `stride` words apart, start on 16 bytes: they are then
// written past the cache (this program never reads the image, and a line written whole need not
// be read in first).
bool PastCache(const std::uint32_t* out, std::ptrdiff_t stride) {
#if defined(__SSE2__)
  return reinterpret_cast<std::uintptr_t>(out) % 16 == 0 && stride % 4 == 0;
#else
  (void)out;
  (void)stride;
  return false;
#endif
}

// Stores sixteen bytes of a line of the image, past the cache when asked.
void StoreSixteen(std::uint32_t* at, const void* sixteen, bool past_cache) {
#if defined(__SSE2__)
  if (past_cache) {
    __m128i v;
    std::memcpy(&v, sixteen, sizeof v);
    _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
    return;
  }
#else
  (void)past_cache;
#endif
  std::memcpy(at, sixteen, 16);
}

#if CIRREL_SHUFFLE_BANDS
// Whether the processor shuffles bytes by a table (SSSE3), asked once.
bool CanShuffle() {
  static const bool can = __builtin_cpu_supports("ssse3");
  return can;
}

// Rows [top, top + 16 * blocks) of a whole band (16 columns from `from`, `height` bytes apart),
// sixteen rows at a time: the band's columns are read sixteen rows at once and turned into rows
// in registers, and each index becomes its colour's word by four table shuffles, one for each
// byte of the word. Only for colour indices below 16, whose words' bytes `tables` holds.
__attribute__((target("ssse3"))) void ShuffleBandRows(const std::uint8_t* from,
                                                      std::ptrdiff_t height, std::ptrdiff_t top,
                                                      std::ptrdiff_t blocks, const __m128i* tables,
                                                      std::uint32_t* out, std::ptrdiff_t stride) {
  const bool past_cache = PastCache(out, stride);
  for (std::ptrdiff_t block = 0; block < blocks; ++block) {
    const std::ptrdiff_t y = top + 16 * block;
    __m128i v[16];  // column j's sixteen rows, then row k's sixteen columns
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j)
      v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j * height + y));
    // Pairs of columns, then of pairs, and so on: after the four steps v[k] is row k.
    __m128i t[16];
#pragma GCC unroll 16
    for (int p = 0; p < 8; ++p) {  // 16-bit elements: columns 2p, 2p + 1 of one row
      t[p] = _mm_unpacklo_epi8(v[2 * p], v[2 * p + 1]);      // rows 0-7
      t[p + 8] = _mm_unpackhi_epi8(v[2 * p], v[2 * p + 1]);  // rows 8-15
    }
#pragma GCC unroll 16
    for (int h = 0; h < 2; ++h) {  // 32-bit elements: columns 4q to 4q + 3 of one row
#pragma GCC unroll 16
      for (int q = 0; q < 4; ++q) {
        const __m128i a = t[8 * h + 2 * q], b = t[8 * h + 2 * q + 1];
        v[8 * h + q] = _mm_unpacklo_epi16(a, b);      // rows 8h + 0-3
        v[8 * h + q + 4] = _mm_unpackhi_epi16(a, b);  // rows 8h + 4-7
      }
    }
#pragma GCC unroll 16
    for (int g = 0; g < 4; ++g) {  // 64-bit elements: columns 8s to 8s + 7 of one row
#pragma GCC unroll 16
      for (int s = 0; s < 2; ++s) {
        const __m128i a = v[4 * g + 2 * s], b = v[4 * g + 2 * s + 1];
        t[4 * g + s] = _mm_unpacklo_epi32(a, b);      // rows 4g + 0-1
        t[4 * g + s + 2] = _mm_unpackhi_epi32(a, b);  // rows 4g + 2-3
      }
    }
#pragma GCC unroll 16
    for (int r = 0; r < 8; ++r) {  // rows 2r and 2r + 1, all sixteen columns
      v[2 * r] = _mm_unpacklo_epi64(t[2 * r], t[2 * r + 1]);
      v[2 * r + 1] = _mm_unpackhi_epi64(t[2 * r], t[2 * r + 1]);
    }
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
      const __m128i b0 = _mm_shuffle_epi8(tables[0], v[k]), b1 = _mm_shuffle_epi8(tables[1], v[k]);
      const __m128i b2 = _mm_shuffle_epi8(tables[2], v[k]), b3 = _mm_shuffle_epi8(tables[3], v[k]);
      const __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
      const __m128i lo23 = _mm_unpacklo_epi8(b2, b3), hi23 = _mm_unpackhi_epi8(b2, b3);
      const __m128i row[4] = {_mm_unpacklo_epi16(lo01, lo23), _mm_unpackhi_epi16(lo01, lo23),
                              _mm_unpacklo_epi16(hi01, hi23), _mm_unpackhi_epi16(hi01, hi23)};
      std::uint32_t* line = out + (y + k) * stride;
#pragma GCC unroll 16
      for (int i = 0; i < 4; ++i)
        StoreSixteen(line + 4 * i, &row[i], past_cache);
    }
  }
}
#endif

// The colour words' bytes as shuffle tables, when every index of the canvas is below 16.
struct ShuffleTables {
  bool usable = false;
#if CIRREL_SHUFFLE_BANDS
  __m128i bytes[4]{};
#endif
};

ShuffleTables TablesOf(const MemoryCanvas& canvas, const std::array<std::uint32_t, 256>& words) {
  ShuffleTables tables;
#if CIRREL_SHUFFLE_BANDS
  if (!CanShuffle() || canvas.Backend().colours.Size() > 16) return tables;
  std::array<std::array<std::uint8_t, 16>, 4> bytes{};
  for (int i = 0; i < 16; ++i) {
    for (int b = 0; b < 4; ++b)
      bytes[b][i] = static_cast<std::uint8_t>(words[i] >> (8 * b));
  }
  for (int b = 0; b < 4; ++b)
    std::memcpy(&tables.bytes[b], bytes[b].data(), 16);
  tables.usable = true;
#else
  (void)canvas;
  (void)words;
#endif
  return tables;
}

// Rows [top, bottom) of `n` columns from `left`, out of the canvas's column-major indices into the
// row-major image: each row reads a few sequential columns and writes one short run of the image,
// where a column at a time would write a word per image row.
void CopyBand(const MemoryCanvas& canvas, const std::array<std::uint32_t, 256>& words,
              const ShuffleTables& tables, int left, int n, std::ptrdiff_t top,
              std::ptrdiff_t bottom, std::uint32_t* image, int stride) {
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = canvas.Height();
#if CIRREL_SHUFFLE_BANDS
  if (n == kBand && tables.usable && bottom - top >= 16) {
    const std::ptrdiff_t blocks = (bottom - top) / 16;
    ShuffleBandRows(columns + left * height, height, top, blocks, tables.bytes, image + left,
                    stride);
    top += 16 * blocks;
  }
#else
  (void)tables;
#endif
  std::uint32_t* out = image + top * stride + left;
  if (n == kBand) {
    // A whole line is put together in registers, four words at a time, and stored in four wide
    // stores: memory the compositor reads takes fewer, larger writes.
    using Four = std::uint32_t __attribute__((vector_size(16)));
    const std::uint8_t* from = columns + left * height;
    const auto word = [&](int i, std::ptrdiff_t y) { return words[from[i * height + y]]; };
    const bool past_cache = PastCache(out, stride);
    for (std::ptrdiff_t y = top; y < bottom; ++y, out += stride) {
      for (int i = 0; i < kBand; i += 4) {
        const Four four = {word(i, y), word(i + 1, y), word(i + 2, y), word(i + 3, y)};
        StoreSixteen(out + i, &four, past_cache);
      }
    }
    return;
  }
  for (std::ptrdiff_t y = top; y < bottom; ++y, out += stride) {
    for (int i = 0; i < n; ++i)
      out[i] = words[columns[(left + i) * height + y]];
  }
}

// The image's writes past the cache are done before what follows (the commit that hands it to the
// compositor).
void StoresDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void CopyToXrgb(const MemoryCanvas& canvas, const Rect& area, std::uint32_t* image, int stride) {
  const auto words = ImageWords(canvas);
  const ShuffleTables tables = TablesOf(canvas, words);
  const Rect r = Clipped(canvas, area);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int band = r.Left; band < r.Right; band += kBand) {
    CopyBand(canvas, words, tables, band, std::min(kBand, r.Right - band), r.Top, r.Bottom, image,
             stride);
  }
  StoresDone();
}

void CopyLinesToXrgb(const MemoryCanvas& canvas, const LineMask& lines, std::uint32_t* image,
                     int stride) {
  if (lines.Width() != canvas.Width() || lines.Height() != canvas.Height()) {
    CopyToXrgb(canvas, Rect{0, 0, canvas.Width(), canvas.Height()}, image, stride);  // all owed
    return;
  }
  const auto words = ImageWords(canvas);
  const ShuffleTables tables = TablesOf(canvas, words);
  const int width = canvas.Width();
  const std::uint8_t* columns = canvas.ColumnPixels();
  const std::ptrdiff_t height = canvas.Height();
  // A run's rows lie in a cache line or two of each of its band's sixteen columns, far apart in
  // the canvas and cold by the time a frame is drawn (the tick was a while ago, the compositor has
  // been through the caches since): each run's lines are asked for kPrefetchRuns runs before it
  // is copied, so that their loads overlap the copying of the runs before it.
  struct Run {
    int band, top, bottom;
  };
  constexpr std::size_t kPrefetchRuns = 8;
  std::array<Run, kPrefetchRuns> pending{};
  std::size_t count = 0;
  const auto copy = [&](const Run& run) {
    const int left = run.band * kBand;
    CopyBand(canvas, words, tables, left, std::min(kBand, width - left), run.top, run.bottom, image,
             stride);
  };
  lines.ForEachRun([&](int band, int top, int bottom) {
    const int left = band * kBand, right = std::min(width, left + kBand);
    for (int x = left; x < right; ++x) {
      const std::uint8_t* column = columns + x * height;
      __builtin_prefetch(column + top);
      __builtin_prefetch(column + bottom - 1);
    }
    Run& slot = pending[count % kPrefetchRuns];
    if (count >= kPrefetchRuns) copy(slot);
    slot = Run{band, top, bottom};
    ++count;
  });
  for (std::size_t i = count > kPrefetchRuns ? count - kPrefetchRuns : 0; i < count; ++i)
    copy(pending[i % kPrefetchRuns]);
  StoresDone();
}

}  // namespace cirrel
