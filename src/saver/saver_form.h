#pragma once

// The saver window and the whole state of the rain. It draws only through the canvas of its host
// and reaches the platform only through the services it is given.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/stored/profile.h"
#include "platform/stored/registry.h"
#include "platform/window.h"
#include "saver/glyph_sets.h"
#include "saver/palette.h"
#include "saver/rain_colours.h"
#include "saver/random.h"
#include "saver/run_mode.h"
#include "settings/rain_settings.h"

namespace cirrel {

enum TPaintKind : std::uint8_t {
  pkBlank = 0,
  pkDim = 1,
  pkTrail = 2,
  pkHead = 3,
  pkShock = 4,
  pkShockErase = 5,
};

enum TStreamKind : std::uint8_t {
  skEraser = 0,
  skTracer = 3,
};

inline constexpr int kMaxColumns = 202;
inline constexpr int kMaxRows = 152;
inline constexpr int kStreamSlots = 258;
inline constexpr std::int16_t kColMaxCap = 200;
inline constexpr std::int16_t kRowMaxCap = 150;
inline constexpr std::int16_t kLastStreamIndex = 256;

// What the saver needs besides its window.
struct SaverServices {
  SaverWindowHost& host;
  TRandom& random;
  RegistryFactory& registry;
  ProfileFactory& profiles;
  PaletteUnit& palette;
};

class TSaverForm {
 public:
  TSaverForm(RunMode mode, SaverServices services);
  TSaverForm(const TSaverForm&) = delete;
  TSaverForm& operator=(const TSaverForm&) = delete;

  // Window (saver_window.cpp).
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  void FormKeyDown();
  void FormMouseDown();
  void FormMouseMove(std::int32_t x, std::int32_t y);
  // The system put the pointer at (x, y), the user did not move it there: moves count from there.
  void FormMousePlaced(std::int32_t x, std::int32_t y);
  // WM_CLOSE and WM_DESTROY from the platform's window procedure.
  void WndProcCloseOrDestroy();
  void HideCursor();
  void RestoreCursor();
  void EndSaver();
  void Close();

  // Settings and set-up (rain_setup.cpp).
  void LoadSettings();
  void ResetRain();
  void SetSleepTime(std::int32_t value);
  void SetCirrelFontName(const std::string& value);
  void SetCirrelFontBold(bool value);
  void SetFlipped(bool value);

  // Glyphs (glyph_pool.cpp).
  void BuildGlyphPool();
  std::uint8_t PickGlyph();

  // Drawing one cell (cell_painter.cpp).
  void PaintCell(std::int16_t col, std::int16_t row, std::uint8_t glyph, TPaintKind kind);
  // Where in its cell a glyph set's characters are fitted: the whole cell but a gap of an eighth
  // of it below, so that rows never touch.
  TRect GlyphBox() const { return TRect{0, 0, FCellSize, FCellSize - FCellSize / 8}; }

  // The animation (tick.cpp, streams.cpp, scrolling.cpp, shock.cpp).
  void Timer1Timer();
  void SpawnStream(std::int32_t level, TStreamKind kind);
  void AdvanceStreams();
  void ScrollColumns(std::int32_t count);
  void ScrollColumn(std::int32_t column);
  void FlickerCells(std::int32_t count);
  void StepShock();

  std::int32_t SleepTime() const { return FSleepTime; }
  bool Flipped() const { return FFlipped; }
  const std::string& CirrelFontName() const { return FCirrelFontName; }
  bool CirrelFontBold() const { return FCirrelFontBold; }

  // The rain state. A new form is zero-filled.
  std::int32_t FLastMouseX = 0;
  std::int32_t FLastMouseY = 0;
  std::unique_ptr<TBitmap> FGlyphBitmap;
  std::unique_ptr<TBitmap> FMirrorBitmap;
  std::int16_t FColMax = 0;
  std::int16_t FRowMax = 0;
  std::int16_t FStreamTop = 0;
  std::int16_t FShockRadius = 0;
  std::int16_t FEraseRadius = 0;
  std::int16_t FShockCol = 0;
  std::int16_t FShockRow = 0;
  std::array<std::array<std::uint8_t, kMaxRows>, kMaxColumns> FGlyphs{};
  std::array<std::uint8_t, kStreamSlots> FStreamCol{};
  std::array<std::uint8_t, kStreamSlots> FStreamRow{};
  std::array<std::uint8_t, kStreamSlots> FStreamKind{};
  std::array<bool, kColMaxCap + 1> FColumnFeed{};
  bool FShockGrowing = false;
  bool FShockLive = false;
  bool FFlashOn = false;
  RunMode FMode;
  std::int32_t FSleepTime = 0;
  bool FFlipped = false;
  std::string FCirrelFontName;
  bool FCirrelFontBold = false;
  std::int32_t FCellSize = 0;
  std::int32_t FFontSize = 0;
  std::int32_t FShocks = 0;
  std::int32_t FScrolling = 0;
  std::int32_t FDensity = 0;
  std::int32_t FTracers = 0;
  std::int32_t FErasers = 0;
  std::int32_t FCustomOften = 0;
  std::int32_t FCustomSubtle = 0;
  bool FNeedsClear = false;
  bool FFirstUse = false;
  bool FTextA1 = false;
  bool FTextA2 = false;
  bool FTextA3 = false;
  bool FTextA4 = false;
  bool FTextA5 = false;
  bool FTextA6 = false;
  bool FTextA7 = false;
  bool FCustomNow = false;
  bool FFontFlash = false;
  bool FIdle = false;
  std::string FCustomText;
  std::string FGlyphPool;
  std::int32_t FShockChance = 0;
  std::int32_t FFlashClock = 0;
  // What is drawn for the grid's bytes, and in which shades ("GlyphSet", "RainColour").
  GlyphSet FGlyphSet = GlyphSet::kFont;
  RainShades FShades;

 private:
  void ApplySettings(const RainSettings& settings);
  void DrawGlyph(TCanvas& cell, int y, std::uint8_t glyph);
  void SetUpRain();
  void PaintRing(std::int32_t radius, TPaintKind kind);
  void StepStream(int index, bool& finished);
  std::int32_t Random(std::int32_t n) { return services_.random.Random(n); }
  TCanvas& WindowCanvas() { return services_.host.Canvas(); }

  SaverServices services_;
};

}  // namespace cirrel
