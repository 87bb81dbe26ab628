// Reading the stored settings and setting up the rain: LoadSettings, ResetRain and the setters.

#include <algorithm>

#include "platform/display_scale.h"
#include "saver/saver_form.h"
#include "settings/rain_settings.h"
#include "settings/schema.h"

namespace cirrel {

TSaverForm::TSaverForm(RunMode mode, SaverServices services) : FMode(mode), services_(services) {}

void TSaverForm::LoadSettings() {
  SetSleepTime(50);
  FFlashClock = 0;
  ApplySettings(ReadRainSettings(services_.registry));
  SetUpRain();
}

void TSaverForm::ApplySettings(const RainSettings& s) {
  FFirstUse = s.first_use;
  FGlyphSet = s.glyph_set;
  FShades = RainShadesFor(s.rain_colour);
  FTracers = s.tracers;
  FErasers = s.erasers;
  FDensity = s.density;
  FScrolling = s.scrolling;
  FShocks = s.shocks;
  FCustomSubtle = s.custom_subtle;
  FCustomOften = s.custom_often;
  FCellSize = s.cell_size;
  FCustomText = s.custom_text;
  // The setters only for what was read: an unread "FontMirror" leaves the rain as it is.
  if (WasRead(s, value::Speed)) SetSleepTime(s.sleep_time_ms);
  if (WasRead(s, value::FontName)) SetCirrelFontName(s.font_name);
  if (WasRead(s, value::FontBold)) SetCirrelFontBold(s.font_bold);
  if (WasRead(s, value::FontMirror)) {
    try {
      SetFlipped(s.mirrored);
    } catch (...) {
      // A failed drawing ends the stored settings' reading as a bad value does.
      if (s.first_use) throw;
      return;
    }
  }
  FFontFlash = s.font_flash;
  FTextA1 = s.classes[0];
  FTextA2 = s.classes[1];
  FTextA3 = s.classes[2];
  FTextA4 = s.classes[3];
  FTextA5 = s.classes[4];
  FTextA6 = s.classes[5];
  FTextA7 = s.classes[6];
  FIdle = s.idle;
}

void TSaverForm::SetUpRain() {
  if (FCellSize == 0) FCellSize = kCellSizeWhenUnread;
  FCustomNow = FCustomOften > 5 && FTextA7;
  BuildGlyphPool();
  if (FMode == rmPreview) {
    FCellSize = 5;
    SetSleepTime(300);
  }
  FCellSize = ScaledCellEdge(FCellSize, services_.host.Scale());
  const TScreenSize screen = services_.host.Screen();
  std::int32_t col_max = screen.Width / FCellSize;
  std::int32_t row_max = screen.Height / FCellSize;
  if (FMode == rmPreview) {
    col_max = 32;
    row_max = 24;
  }
  FColMax = static_cast<std::int16_t>(std::min<std::int32_t>(col_max, kColMaxCap));
  FRowMax = static_cast<std::int16_t>(std::min<std::int32_t>(row_max, kRowMaxCap));
  FStreamTop = -1;
  FFontSize = FCellSize - 1;
  FShockChance = 5 * FShocks * FShocks * FShocks;

  if (!FGlyphBitmap) FGlyphBitmap = services_.host.NewBitmap();
  FGlyphBitmap->SetWidth(FCellSize);
  FGlyphBitmap->SetHeight(FCellSize);
  FGlyphBitmap->SetMonochrome(false);
  SetCirrelFontName(FCirrelFontName);
  SetCirrelFontBold(FCirrelFontBold);
  FGlyphBitmap->Canvas().Font.Size = FFontSize;
  FGlyphBitmap->Canvas().Brush.Color = clBlack;
  // A set that no installed face draws would be a screen of boxes: the font's own glyphs instead.
  if (FGlyphSet != GlyphSet::kFont &&
      !FGlyphBitmap->Canvas().HasGlyphs(GlyphSetCharacters(FGlyphSet))) {
    FGlyphSet = GlyphSet::kFont;
  }

  if (!FMirrorBitmap) FMirrorBitmap = services_.host.NewBitmap();
  FMirrorBitmap->SetWidth(FCellSize);
  FMirrorBitmap->SetHeight(FCellSize);
  FMirrorBitmap->SetMonochrome(false);

  FNeedsClear = true;
  ResetRain();
  services_.random.Randomize();
}

void TSaverForm::ResetRain() {
  TCanvas& canvas = WindowCanvas();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = clBlack;
  canvas.Pen.Style = TPenStyle::psClear;
  const TScreenSize screen = services_.host.Screen();
  canvas.Rectangle(0, 0, screen.Width + 1, screen.Height + 1);
  for (int col = 0; col <= kColMaxCap; ++col) {
    FColumnFeed[static_cast<std::size_t>(col)] = Random(3) == 0;
    auto& column = FGlyphs[static_cast<std::size_t>(col)];
    std::fill(column.begin(), column.begin() + kRowMaxCap + 1, std::uint8_t{32});
  }
  FShockLive = false;
  FShockGrowing = false;
  FStreamTop = -1;
}

void TSaverForm::SetSleepTime(std::int32_t value) {
  TTimer& timer = services_.host.Timer();
  timer.SetEnabled(false);
  timer.SetInterval(static_cast<std::uint32_t>(value));
  FSleepTime = value;
  timer.SetEnabled(true);
}

void TSaverForm::SetCirrelFontName(const std::string& value) {
  FCirrelFontName = value;
  if (FGlyphBitmap) FGlyphBitmap->Canvas().Font.Name = value;
}

void TSaverForm::SetCirrelFontBold(bool value) {
  FCirrelFontBold = value;
  if (FGlyphBitmap) FGlyphBitmap->Canvas().Font.Bold = value;
}

void TSaverForm::SetFlipped(bool value) {
  if (value == FFlipped) return;
  FFlipped = value;
  ResetRain();
}

}  // namespace cirrel
