#pragma once

// The rain of one window: its grid of glyphs, the falling streams, the shock wave and the flash,
// set up from RainSettings and moved on by Tick. It draws only through the canvas of its host and
// draws its random numbers only from the generator it is given; its state is its own, and what a
// caller sees of it is the plain-data RainState.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/window.h"
#include "saver/glyph_sets.h"
#include "saver/rain_colours.h"
#include "saver/random.h"
#include "saver/run_mode.h"
#include "settings/rain_settings.h"

namespace cirrel {

// How a cell is drawn: its shade, and whether the grid keeps its glyph (the shock's rings only
// show).
enum class PaintKind : std::uint8_t {
  kBlank = 0,
  kDim = 1,
  kTrail = 2,
  kHead = 3,
  kShock = 4,
  kShockErase = 5,
};

// The numbers are what the grid dump prints for a stream.
enum class StreamKind : std::uint8_t {
  kEraser = 0,
  kTracer = 3,
};

inline constexpr int kMaxColumns = 202;
inline constexpr int kMaxRows = 152;
inline constexpr int kStreamSlots = 258;
inline constexpr std::int16_t kColMaxCap = 200;
inline constexpr std::int16_t kRowMaxCap = 150;
inline constexpr std::int16_t kLastStreamIndex = 256;

// A tracer or eraser: the row its head was drawn at last, in its column.
struct RainStream {
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  StreamKind kind = StreamKind::kEraser;

  friend bool operator==(const RainStream&, const RainStream&) = default;
};

// A square ring of bright glyphs growing from (col, row), and the ring that blanks behind it.
struct RainShock {
  bool live = false;
  bool growing = false;
  std::int16_t col = 0;
  std::int16_t row = 0;
  std::int16_t radius = 0;        // the next bright ring
  std::int16_t erase_radius = 0;  // the next blanking ring; below 0 while it waits

  friend bool operator==(const RainShock&, const RainShock&) = default;
};

// Everything the animation carries from one tick to the next, as plain data: what the grid dump
// prints, and what a saved state restores. A new rain's state is all zero.
struct RainState {
  std::int16_t col_max = 0;  // the last column and row of the grid in use
  std::int16_t row_max = 0;
  // The glyph byte of each cell, column first; 32 is empty. The shock's rings are not in it.
  std::array<std::array<std::uint8_t, kMaxRows>, kMaxColumns> glyphs{};
  // Whether a scroll of the column brings a new glyph in at its top.
  std::array<bool, kColMaxCap + 1> column_feed{};
  std::array<RainStream, kStreamSlots> streams{};
  std::int16_t stream_top = 0;  // the index of the last live stream; -1 for none
  RainShock shock;
  std::int32_t flash_clock = 0;  // milliseconds of ticks since the flash last turned
  bool flash_on = false;         // the heads drawn in the flash shade
  bool custom_now = false;       // the custom characters are being picked
  bool needs_clear = false;      // the next tick first blacks the screen

  friend bool operator==(const RainState&, const RainState&) = default;
};

class Rain {
 public:
  Rain(RunMode mode, SaverWindowHost& host, RandomGenerator& random);
  Rain(const Rain&) = delete;
  Rain& operator=(const Rain&) = delete;

  // Takes the settings and starts the rain from an empty grid on a black screen; once more on a
  // rain that runs, it starts over and keeps its bitmaps. Settings that were not read (the
  // reading stopped before them) leave what the rain had; a failed drawing while reading the
  // mirroring ends the reading there, as a bad stored value would.
  void Load(const RainSettings& settings);
  // Blacks the screen, empties the grid, draws every column's feed and ends streams and shock.
  void Reset();

  // One step of the animation: flicker, scroll, feed, streams, shock, flash.
  void Tick();
  // The steps of a tick, in its order, for a caller that plays them one by one.
  void FlickerCells(std::int32_t count);
  void ScrollColumns(std::int32_t count);
  void ScrollColumn(std::int32_t column);
  void SpawnStream(std::int32_t level, StreamKind kind);
  void AdvanceStreams();
  void StepShock();

  // Draws a glyph in a cell in the shade of its kind; the grid keeps it unless it is a shock's.
  void PaintCell(std::int16_t col, std::int16_t row, std::uint8_t glyph, PaintKind kind);
  // The next glyph as the rain chooses one: the custom text sometimes, else the pool.
  std::uint8_t PickGlyph();

  // The state, and a saved state put back: a state whose grid or streams lie outside the
  // rain's bounds is refused (std::invalid_argument) and the rain stays as it was.
  const RainState& State() const { return state_; }
  void Restore(const RainState& state);

  void SetSleepTime(std::int32_t value);
  void SetFontName(const std::string& value);
  void SetFontBold(bool value);
  // A change of the mirroring starts the rain over.
  void SetFlipped(bool value);

  // The settings in force as they were read (the cell size as stored, the glyph set as asked).
  const RainSettings& Settings() const { return settings_; }
  std::int32_t SleepTime() const { return sleep_time_; }
  bool Flipped() const { return flipped_; }
  const std::string& FontName() const { return font_name_; }
  bool FontBold() const { return font_bold_; }
  // The cell's edge in pixels and the font's size, as drawn.
  std::int32_t CellSize() const { return cell_size_; }
  std::int32_t FontSize() const { return font_size_; }
  // The allowed character classes' glyphs, in table order.
  const std::string& GlyphPool() const { return glyph_pool_; }
  // The chance of a shock in each tick, in 3645.
  std::int32_t ShockChance() const { return shock_chance_; }
  // What is drawn for the grid's bytes (the font's glyphs where no face has the asked set's),
  // and in which shades.
  GlyphSet ShownGlyphSet() const { return glyph_set_; }
  const RainShades& Shades() const { return shades_; }
  RunMode Mode() const { return mode_; }
  // The off-screen cells a glyph is composed in (and mirrored into); none before the first load.
  CanvasBitmap* GlyphBitmap() { return glyph_bitmap_.get(); }
  CanvasBitmap* MirrorBitmap() { return mirror_bitmap_.get(); }
  // Where in its cell a glyph set's characters are fitted: the whole cell but a gap of an eighth
  // of it below, so that rows never touch.
  Rect GlyphBox() const { return Rect{0, 0, cell_size_, cell_size_ - cell_size_ / 8}; }

 private:
  void ApplySettings(const RainSettings& settings);
  void SetUp();
  void BuildGlyphPool();
  void DrawGlyph(PaintCanvas& cell, int y, std::uint8_t glyph);
  void PaintRing(std::int32_t radius, PaintKind kind);
  bool StepStream(RainStream& stream);
  std::int32_t Random(std::int32_t n) { return random_.Random(n); }
  PaintCanvas& WindowCanvas() { return host_.Canvas(); }

  RunMode mode_;
  SaverWindowHost& host_;
  RandomGenerator& random_;
  RainState state_;
  RainSettings settings_;
  std::unique_ptr<CanvasBitmap> glyph_bitmap_;
  std::unique_ptr<CanvasBitmap> mirror_bitmap_;
  std::int32_t sleep_time_ = 0;
  bool flipped_ = false;
  std::string font_name_;
  bool font_bold_ = false;
  std::int32_t cell_size_ = 0;
  std::int32_t font_size_ = 0;
  std::int32_t shock_chance_ = 0;
  std::string glyph_pool_;
  GlyphSet glyph_set_ = GlyphSet::kFont;
  RainShades shades_;
};

}  // namespace cirrel
