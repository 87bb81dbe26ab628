// One step of the animation, run by each timer message.

#include "saver/saver_form.h"

namespace cirrel {

namespace {

constexpr int kClearedSquare = 2100;     // pixels blacked out across and down by the first tick
constexpr std::int32_t kFlashPeriod = 1000;  // milliseconds of SleepTime per flash toggle

}  // namespace

void TSaverForm::Timer1Timer() {
  if (FNeedsClear) {
    FNeedsClear = false;
    TCanvas& canvas = WindowCanvas();
    canvas.Brush.Color = clBlack;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(TRect{0, 0, kClearedSquare, kClearedSquare});
  }
  FlickerCells(Random(FColMax + 1));
  ScrollColumns(Random((FScrolling * FScrolling * FColMax + 24) / 25));
  const bool feed = Random(10) < FDensity + 1;
  const auto column = Random(FColMax + 1);
  FColumnFeed[static_cast<std::size_t>(column)] = feed;
  SpawnStream(FTracers, skTracer);
  SpawnStream(FErasers, skEraser);
  AdvanceStreams();
  StepShock();
  FFlashClock += FSleepTime;
  if (FFlashClock > kFlashPeriod) {
    FFlashClock -= kFlashPeriod;
    FFlashOn = !FFlashOn;
  }
}

}  // namespace cirrel
