#pragma once

// A run's display of one window that its caller made and drives: the benchmarks', the soak run's
// and the fuzz targets'. Its wait hands the run to `next`, which ticks it or sends it input, and
// the run goes on while `next` says so; a preview takes the size given once its rain is made, as
// a preview takes its host's.

#include <functional>
#include <optional>
#include <utility>

#include "platform/window.h"
#include "saver/saver_run.h"

namespace cirrel {

class OneWindowDisplay : public SaverDisplay {
 public:
  using Step = std::function<bool(SaverRun&)>;

  explicit OneWindowDisplay(SaverWindowHost& host, Step next = {},
                            std::optional<ScreenSize> placed = std::nullopt)
      : host_(host), next_(std::move(next)), placed_(placed) {}

  void Open(SaverRun& run) override { run.Add(host_, 0); }
  void Place() override {
    if (placed_) host_.SetBounds(0, 0, placed_->Width, placed_->Height);
  }
  void Show() override {}
  bool Wait(SaverRun& run) override { return next_ && next_(run); }
  void Present() override {}

 private:
  SaverWindowHost& host_;
  Step next_;
  std::optional<ScreenSize> placed_;
};

}  // namespace cirrel
