#pragma once

// The saver window on Win32: a borderless top-most pop-up over the primary display, or the
// preview's disabled child of the host window. Window messages become the form's events.

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "platform/win32/gdi_canvas.h"
#include "platform/win32/handles.h"
#include "platform/win32/palette_win32.h"
#include "platform/window.h"
#include "startup/run_mode.h"

namespace cirrel {
class TSaverForm;
}

namespace cirrel::win32 {

// The window's animation timer: a SetTimer timer of the window once it exists.
class WindowTimer : public TTimer {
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
  // preview_parent is the host window's handle in rmPreview, else 0.
  Win32SaverHost(RunMode mode, std::uintptr_t preview_parent);
  Win32SaverHost(const Win32SaverHost&) = delete;
  Win32SaverHost& operator=(const Win32SaverHost&) = delete;
  ~Win32SaverHost() override;

  // The form that receives the window's events; it must outlive the window.
  void Attach(TSaverForm& form) { form_ = &form; }

  TCanvas& Canvas() override;
  std::unique_ptr<TBitmap> NewBitmap() override;
  TScreenSize Screen() const override;
  void SetBounds(int left, int top, int width, int height) override;
  int Height() const override { return height_; }
  int ShowCursor(bool show) override;
  void SetCapture(bool capture) override;
  void Terminate() override;
  TTimer& Timer() override { return timer_; }
  PaletteDevice& Palette() override { return palette_; }

  // Shows the window (the form's FormShow first), runs the message loop until the quit message,
  // destroys the window and returns the exit code. An error raised by an event handler ends
  // the loop and is raised again here.
  int Run();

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
  TSaverForm* form_ = nullptr;
  int dpi_;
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
