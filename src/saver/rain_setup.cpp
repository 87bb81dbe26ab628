// Setting up the rain from its settings: Load, Reset, the setters and a saved state put back.

#include <algorithm>
#include <stdexcept>

#include "platform/display_scale.h"
#include "saver/rain.h"
#include "settings/schema.h"

namespace cirrel {

Rain::Rain(RunMode mode, SaverWindowHost& host, RandomGenerator& random)
    : mode_(mode), host_(host), random_(random) {}

// The sleep time is set to 50 ms first, so a load whose settings did not include the speed runs at
// 50 ms.
void Rain::Load(const RainSettings& settings) {
  SetSleepTime(50);
  state_.flash_clock = 0;
  ApplySettings(settings);
  SetUp();
}

void Rain::ApplySettings(const RainSettings& s) {
  // Every value is taken as read, a new one included with no line here; the four that change what
  // is drawn go through their setters, and only when they were read: an unread "FontMirror" leaves
  // the rain as it is.
  const RainSettings before = settings_;
  // Every field is copied, then the four that go through setters are put back to their previous
  // values, so that only those that were read change below.
  settings_ = s;
  settings_.sleep_time_ms = before.sleep_time_ms;
  settings_.font_name = before.font_name;
  settings_.font_bold = before.font_bold;
  settings_.mirrored = before.mirrored;
  // The glyph set, colour and cell size are taken whether read or not; SetUp may later change the
  // glyph set and cell size.
  glyph_set_ = s.glyph_set;
  shades_ = RainShadesFor(s.rain_colour);
  cell_size_ = s.cell_size;
  if (WasRead(s, value::Speed)) {
    settings_.sleep_time_ms = s.sleep_time_ms;
    SetSleepTime(s.sleep_time_ms);
  }
  if (WasRead(s, value::FontName)) {
    settings_.font_name = s.font_name;
    SetFontName(s.font_name);
  }
  if (WasRead(s, value::FontBold)) {
    settings_.font_bold = s.font_bold;
    SetFontBold(s.font_bold);
  }
  if (WasRead(s, value::FontMirror)) {
    settings_.mirrored = s.mirrored;
    try {
      // SetFlipped starts the rain over when the mirroring changes, and that drawing can throw.
      SetFlipped(s.mirrored);
    } catch (...) {
      // A failed drawing ends the stored settings' reading as a bad value does: the values after
      // "FontMirror" stay as they were.
      if (s.first_use) throw;
      settings_.font_flash = before.font_flash;
      settings_.classes = before.classes;
      settings_.idle = before.idle;
      return;
    }
  }
}

void Rain::SetUp() {
  if (cell_size_ == 0) cell_size_ = kCellSizeWhenUnread;
  // The custom characters are picked only when custom_often is above 5 and the class at index 6 is
  // allowed.
  state_.custom_now = settings_.custom_often > 5 && settings_.classes[6];
  BuildGlyphPool();
  // The preview's own cell size and speed replace the settings before the cell is scaled.
  if (mode_ == RunMode::kPreview) {
    cell_size_ = 5;
    SetSleepTime(300);
  }
  cell_size_ = ScaledCellEdge(cell_size_, host_.Scale());
  const ScreenSize screen = host_.Screen();
  // The counts come from the scaled cell: a 1920 by 1080 screen with a 12-pixel cell gives 160 and
  // 90, and anything past 200 columns or 150 rows is capped.
  std::int32_t col_max = screen.Width / cell_size_;
  std::int32_t row_max = screen.Height / cell_size_;
  if (mode_ == RunMode::kPreview) {
    col_max = 32;
    row_max = 24;
  }
  state_.col_max = static_cast<std::int16_t>(std::min<std::int32_t>(col_max, kColMaxCap));
  state_.row_max = static_cast<std::int16_t>(std::min<std::int32_t>(row_max, kRowMaxCap));
  state_.stream_top = -1;
  font_size_ = cell_size_ - 1;
  // The chance grows with the cube of shocks: 3 gives 135 and 9 gives 3645, the full scale of
  // ShockChance.
  shock_chance_ = 5 * settings_.shocks * settings_.shocks * settings_.shocks;

  // Both bitmaps are created on the first load only and resized on each later one.
  if (!glyph_bitmap_) glyph_bitmap_ = host_.NewBitmap();
  glyph_bitmap_->SetWidth(cell_size_);
  glyph_bitmap_->SetHeight(cell_size_);
  glyph_bitmap_->SetMonochrome(false);
  // Re-applied because a font name or weight set before the bitmap existed was only stored.
  SetFontName(font_name_);
  SetFontBold(font_bold_);
  glyph_bitmap_->Canvas().Font.Size = font_size_;
  glyph_bitmap_->Canvas().Brush.Color = kBlack;
  // A set that no installed face draws would be a screen of boxes: the font's own glyphs instead.
  if (glyph_set_ != GlyphSet::kFont &&
      !glyph_bitmap_->Canvas().HasGlyphs(GlyphSetCharacters(glyph_set_))) {
    glyph_set_ = GlyphSet::kFont;
  }

  if (!mirror_bitmap_) mirror_bitmap_ = host_.NewBitmap();
  mirror_bitmap_->SetWidth(cell_size_);
  mirror_bitmap_->SetHeight(cell_size_);
  mirror_bitmap_->SetMonochrome(false);

  // Reset draws each column's feed from the generator's current state; Randomize comes after it,
  // so the reseed governs the ticks rather than the feeds.
  state_.needs_clear = true;
  Reset();
  random_.Randomize();
}

void Rain::Reset() {
  PaintCanvas& canvas = WindowCanvas();
  canvas.Brush.Style = BrushStyle::kSolid;
  canvas.Brush.Color = kBlack;
  canvas.Pen.Style = PenStyle::kClear;
  const ScreenSize screen = host_.Screen();
  canvas.Rectangle(0, 0, screen.Width + 1, screen.Height + 1);
  // Every column up to the cap is cleared, not just those of the current grid, so a later larger
  // grid starts empty too.
  for (int col = 0; col <= kColMaxCap; ++col) {
    state_.column_feed[static_cast<std::size_t>(col)] = Random(3) == 0;
    auto& column = state_.glyphs[static_cast<std::size_t>(col)];
    std::fill(column.begin(), column.begin() + kRowMaxCap + 1, std::uint8_t{32});
  }
  state_.shock.live = false;
  state_.shock.growing = false;
  state_.stream_top = -1;
}

void Rain::Restore(const RainState& state) {
  const auto refuse = [](const char* what) {
    throw std::invalid_argument(std::string("rain state: ") + what);
  };
  // All checks run before the assignment, so a refused state leaves the rain untouched; only the
  // streams up to stream_top are checked.
  if (state.col_max < 0 || state.col_max > kColMaxCap) refuse("column count out of range");
  if (state.row_max < 0 || state.row_max > kRowMaxCap) refuse("row count out of range");
  if (state.stream_top < -1 || state.stream_top > kLastStreamIndex) refuse("stream count");
  for (int i = 0; i <= state.stream_top; ++i) {
    const RainStream& stream = state.streams[static_cast<std::size_t>(i)];
    if (stream.col > state.col_max || stream.row > state.row_max) refuse("stream off the grid");
    if (stream.kind != StreamKind::kEraser && stream.kind != StreamKind::kTracer) {
      refuse("stream kind");
    }
  }
  state_ = state;
}

void Rain::SetSleepTime(std::int32_t value) {
  AnimationTimer& timer = host_.Timer();
  // The timer is stopped while its interval changes and started again afterwards.
  timer.SetEnabled(false);
  timer.SetInterval(static_cast<std::uint32_t>(value));
  sleep_time_ = value;
  timer.SetEnabled(true);
}

void Rain::SetFontName(const std::string& value) {
  font_name_ = value;
  if (glyph_bitmap_) glyph_bitmap_->Canvas().Font.Name = value;
}

void Rain::SetFontBold(bool value) {
  font_bold_ = value;
  if (glyph_bitmap_) glyph_bitmap_->Canvas().Font.Bold = value;
}

void Rain::SetFlipped(bool value) {
  // Setting the same value does nothing, so a load that reads an unchanged mirroring does not
  // start the rain over.
  if (value == flipped_) return;
  flipped_ = value;
  Reset();
}

}  // namespace cirrel
