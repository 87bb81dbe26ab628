// Reading the stored settings and setting up the rain: LoadSettings, ResetRain and the setters.

#include <algorithm>

#include "platform/display_scale.h"
#include "saver/saver_form.h"
#include "settings/schema.h"

namespace cirrel {

TSaverForm::TSaverForm(RunMode mode, SaverServices services) : FMode(mode), services_(services) {}

void TSaverForm::LoadSettings() {
  SetSleepTime(50);
  FFirstUse = true;
  FFlashClock = 0;
  FGlyphSet = GlyphSet::kFont;
  FShades = RainShades{};
  ReadStoredSettings();
  if (FFirstUse) ApplyFirstUseDefaults();
  SetUpRain();
}

void TSaverForm::ReadStoredSettings() {
  const auto reg = services_.registry.Create();
  if (!reg->OpenKey(kSettingsKey, false)) return;
  ReadGlyphsAndColour(*reg);
  try {
    FFirstUse = reg->ReadBool(value::FirstUse);
    if (FFirstUse) return;
    SetSleepTime(SleepTimeForSpeed(reg->ReadInteger(value::Speed)));
    FTracers = SaverStreamLevel(reg->ReadInteger(value::Tracers));
    FErasers = SaverStreamLevel(reg->ReadInteger(value::Erasers));
    FDensity = SaverEffectLevel(reg->ReadInteger(value::Density));
    FScrolling = SaverEffectLevel(reg->ReadInteger(value::Scrolling));
    FShocks = SaverEffectLevel(reg->ReadInteger(value::Shocks));
    FCustomSubtle = SaverCustomSubtle(reg->ReadInteger(value::CustomSubtle));
    FCustomOften = SaverCustomOften(reg->ReadInteger(value::CustomOften));
    FCellSize = SaverCellSize(reg->ReadInteger(value::CellSize));
    FCustomText = reg->ReadString(value::CustomText);
    if (FCustomText.empty()) FCustomText = kDefaultCustomText;
    std::string font = reg->ReadString(value::FontName);
    if (font.empty()) font = kDefaultFontName;
    SetCirrelFontName(font);
    SetCirrelFontBold(reg->ReadBool(value::FontBold));
    SetFlipped(reg->ReadBool(value::FontMirror));
    FFontFlash = reg->ReadBool(value::FontFlash);
    FTextA1 = reg->ReadBool(value::TextA1);
    FTextA2 = reg->ReadBool(value::TextA2);
    FTextA3 = reg->ReadBool(value::TextA3);
    FTextA4 = reg->ReadBool(value::TextA4);
    FTextA5 = reg->ReadBool(value::TextA5);
    FTextA6 = reg->ReadBool(value::TextA6);
    FTextA7 = reg->ReadBool(value::TextA7);
    FIdle = reg->ReadBool(value::Idle);
  } catch (...) {
    // The first bad value ends the reading; what was read before it stays in force.
  }
}

void TSaverForm::ReadGlyphsAndColour(TRegistry& reg) {
  // Each on its own: a value missing or of another type is the default, and stops nothing.
  const auto dword = [&reg](const char* name) -> std::int32_t {
    try {
      return reg.ReadInteger(name);
    } catch (const ERegistryException&) {
      return 0;
    }
  };
  FGlyphSet = GlyphSetFromStored(dword(value::GlyphSet));
  FShades = RainShadesFor(static_cast<std::uint32_t>(dword(value::RainColour)));
}

void TSaverForm::ApplyFirstUseDefaults() {
  FCellSize = CellSizes[3];
  SetFlipped(true);
  FFontFlash = true;
  SetCirrelFontName(kDefaultFontName);
  SetCirrelFontBold(true);
  FTracers = 4;
  FErasers = 3;
  FDensity = 7;
  FScrolling = 5;
  FShocks = 0;
  SetSleepTime(50);
  FCustomOften = 3;
  FCustomSubtle = 9;
  FCustomText = kDefaultCustomText;
  FTextA1 = true;
  FTextA2 = true;
  FTextA3 = true;
  FTextA4 = false;
  FTextA5 = true;
  FTextA6 = true;
  FTextA7 = false;
  FIdle = true;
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
