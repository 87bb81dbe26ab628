#pragma once

// The saver window on Win32: a borderless top-most pop-up over one monitor (the primary display
// by default) or over the span of them all, or the preview's disabled child of the host window.
// Window messages become the form's events. Its rain is drawn at the window's dpi / 96.

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/win32/gdi_canvas.h"
#include "platform/win32/handles.h"
#include "platform/win32/palette_win32.h"
#include "platform/window.h"
#include "saver/run_mode.h"
#include "saver/saver_events.h"

namespace cirrel::win32 {

// The window's animation timer: a SetTimer timer of the window once it exists.
class WindowTimer : public AnimationTimer {
 public:
  void Attach(HWND window);
  void SetEnabled(bool enabled) override;
  void SetInterval(std::uint32_t milliseconds) override;
  bool Enabled() const override { return enabled_; }
  std::uint32_t Interval() const override { return interval_; }

 private:
  void Apply();

  HWND window_ = nullptr;
  bool enabled_ = true;
  std::uint32_t interval_ = 300;
};

class Win32SaverHost : public SaverWindowHost {
 public:
  // preview_parent is the host window's handle in RunMode::kPreview, else 0. A full-screen window
  // covers `area` (screen coordinates) when given, else the primary display.
  Win32SaverHost(RunMode mode, std::uintptr_t preview_parent,
                 std::optional<RECT> area = std::nullopt);
  Win32SaverHost(const Win32SaverHost&) = delete;
  Win32SaverHost& operator=(const Win32SaverHost&) = delete;
  ~Win32SaverHost() override;

  // Where the window's messages go: its keys, buttons, moves, close messages and the system's
  // activation, and its timer messages when `ticks` (the one timer of the run), to `events`,
  // which must outlive the window. `rain`: a rain draws in the window (else it is a black one).
  // A companion (another window of the run) takes neither the mouse capture nor the activation.
  void Attach(SaverEvents& events, bool rain, bool ticks, bool companion = false);

  PaintCanvas& Canvas() override;
  std::unique_ptr<CanvasBitmap> NewBitmap() override;
  ScreenSize Screen() const override;
  // The window's dpi / 96 (GetDpiForWindow where the system has it, else the screen's dpi); the
  // window is made first when it does not exist yet.
  double Scale() const override;
  void SetBounds(int left, int top, int width, int height) override;
  int Height() const override { return height_; }
  int ShowCursor(bool show) override;
  void SetCapture(bool capture) override;
  void Terminate() override;
  AnimationTimer& Timer() override { return timer_; }
  PaletteDevice& Palette() override { return palette_; }

  // Shows the window; full screen, it comes to the front and takes the keyboard.
  void Show();
  // Destroys the window; raises again an error that an event handler raised.
  void Finish();

  HWND Handle() const { return window_.get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  HWND EnsureWindow();
  void DestroyWindow();

  bool created_ = false;

  RunMode mode_;
  std::uintptr_t preview_parent_;
  std::optional<RECT> area_;
  bool rain_ = false;              // a rain draws in the window
  SaverEvents* events_ = nullptr;  // takes its messages
  bool ticks_ = false;
  bool companion_ = false;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  Window window_;
  WindowDc dc_;
  GdiCanvas canvas_;
  WindowTimer timer_;
  GdiPaletteDevice palette_;
  std::exception_ptr failure_;
};

}  // namespace cirrel::win32
