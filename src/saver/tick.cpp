// One step of the animation, run by each timer message.

#include "saver/rain.h"

namespace cirrel {

namespace {

constexpr int kClearedSquare = 2100;         // pixels blacked out across and down by the first tick
constexpr std::int32_t kFlashPeriod = 1000;  // milliseconds of SleepTime per flash toggle

}  // namespace

void Rain::Tick() {
  if (state_.needs_clear) {
    state_.needs_clear = false;
    PaintCanvas& canvas = WindowCanvas();
    canvas.Brush.Color = kBlack;
    canvas.Brush.Style = BrushStyle::kSolid;
    canvas.FillRect(Rect{0, 0, kClearedSquare, kClearedSquare});
  }
  FlickerCells(Random(state_.col_max + 1));
  const std::int32_t scrolling = settings_.scrolling;
  ScrollColumns(Random((scrolling * scrolling * state_.col_max + 24) / 25));
  const bool feed = Random(10) < settings_.density + 1;
  const auto column = Random(state_.col_max + 1);
  state_.column_feed[static_cast<std::size_t>(column)] = feed;
  SpawnStream(settings_.tracers, StreamKind::kTracer);
  SpawnStream(settings_.erasers, StreamKind::kEraser);
  AdvanceStreams();
  StepShock();
  state_.flash_clock += sleep_time_;
  if (state_.flash_clock > kFlashPeriod) {
    state_.flash_clock -= kFlashPeriod;
    state_.flash_on = !state_.flash_on;
  }
}

}  // namespace cirrel
