#include "platform/win32/saver_host.h"

#include <windowsx.h>

#include <stdexcept>

#include "platform/display_scale.h"
#include "saver/saver_window.h"

namespace cirrel::win32 {

namespace {

constexpr const char* kWindowClass = "TSaverForm";
constexpr const char* kCaption = "SaverForm";
constexpr UINT_PTR kTimerId = 1;
// The preview's style: WS_CHILD | WS_VISIBLE | WS_DISABLED and bit 0x80, replacing the rest.
constexpr DWORD kPreviewStyle = 0x58000080;
constexpr int kIconResource = 1;

void RegisterWindowClass(WNDPROC procedure) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExA(instance, kWindowClass, &existing)) return;
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_OWNDC;  // one device context for the window's life: the palette stays
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
  window_class.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kWindowClass;
  if (::RegisterClassExA(&window_class) == 0) throw std::runtime_error("Error creating window");
}

// The window's dpi where the system gives one per window (Windows 10 1607 and later), else the
// screen's.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const HMODULE user32 = ::GetModuleHandleA("user32.dll");
  const FARPROC proc = user32 ? ::GetProcAddress(user32, "GetDpiForWindow") : nullptr;
  if (proc != nullptr && window != nullptr) {
    const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(proc));
    const UINT dpi = get_dpi(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

// A key press as the window rules read it: whether it is Tab, and Ctrl and Alt as held now.
KeyStroke KeyStrokeOf(WPARAM key) {
  return {.tab = key == VK_TAB,
          .ctrl = ::GetKeyState(VK_CONTROL) < 0,
          .alt = ::GetKeyState(VK_MENU) < 0};
}

}  // namespace

void WindowTimer::Attach(HWND window) {
  window_ = window;
  Apply();
}

void WindowTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Apply();
}

void WindowTimer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Apply();
}

void WindowTimer::Apply() {
  if (window_ == nullptr) return;
  if (enabled_ && interval_ > 0) {
    ::SetTimer(window_, kTimerId, interval_, nullptr);
  } else {
    ::KillTimer(window_, kTimerId);
  }
}

Win32SaverHost::Win32SaverHost(RunMode mode, std::uintptr_t preview_parent,
                               std::optional<RECT> area)
    : mode_(mode),
      preview_parent_(preview_parent),
      area_(mode == RunMode::kPreview ? std::nullopt : area),
      canvas_(kFontDpi),
      palette_([this] { return dc_.get(); }) {
  RegisterWindowClass(&Win32SaverHost::WindowProc);
}

void Win32SaverHost::Attach(SaverEvents& events, bool rain, bool ticks, bool companion) {
  events_ = &events;
  rain_ = rain;
  ticks_ = ticks;
  companion_ = companion;
}

Win32SaverHost::~Win32SaverHost() {
  events_ = nullptr;
  DestroyWindow();
}

PaintCanvas& Win32SaverHost::Canvas() {
  EnsureWindow();
  return canvas_;
}

std::unique_ptr<CanvasBitmap> Win32SaverHost::NewBitmap() {
  return std::make_unique<DibBitmap>(kFontDpi);
}

ScreenSize Win32SaverHost::Screen() const {
  if (area_) return ScreenSize{area_->right - area_->left, area_->bottom - area_->top};
  return ScreenSize{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

double Win32SaverHost::Scale() const {
  // The window's own dpi needs the window; making it is what the first drawing would do.
  return ScaleForDpi(WindowDpi(const_cast<Win32SaverHost*>(this)->EnsureWindow()));
}

void Win32SaverHost::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (window_) {
    const int x = area_ ? left + area_->left : left;
    const int y = area_ ? top + area_->top : top;
    ::SetWindowPos(window_.get(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

int Win32SaverHost::ShowCursor(bool show) {
  return ::ShowCursor(show ? TRUE : FALSE);
}

void Win32SaverHost::SetCapture(bool capture) {
  // The preview and the run's other windows leave the mouse to the host and to the first window.
  if (mode_ == RunMode::kPreview || companion_) return;
  if (capture) {
    ::SetCapture(EnsureWindow());
  } else {
    ::ReleaseCapture();
  }
}

void Win32SaverHost::Terminate() {
  ::PostQuitMessage(0);
}

HWND Win32SaverHost::EnsureWindow() {
  if (window_) return window_.get();
  if (created_) throw std::runtime_error("The saver window has been destroyed");
  created_ = true;
  const bool preview = mode_ == RunMode::kPreview;
  const DWORD style = preview ? kPreviewStyle : WS_POPUP;
  const DWORD ex_style = preview ? 0 : WS_EX_TOPMOST;
  const HWND parent = preview ? reinterpret_cast<HWND>(preview_parent_) : nullptr;
  const int x = area_ ? left_ + area_->left : left_;
  const int y = area_ ? top_ + area_->top : top_;
  const HWND window =
      ::CreateWindowExA(ex_style, kWindowClass, kCaption, style, x, y, width_, height_, parent,
                        nullptr, ::GetModuleHandleA(nullptr), this);
  if (window == nullptr) throw std::runtime_error("Error creating window");
  window_.reset(window);
  dc_ = WindowDc(window);
  canvas_.Attach(dc_.get());
  timer_.Attach(window);
  return window;
}

void Win32SaverHost::DestroyWindow() {
  window_.reset();
}

void Win32SaverHost::Show() {
  if (area_ && !rain_) {  // a black window: the size of its monitor
    width_ = area_->right - area_->left;
    height_ = area_->bottom - area_->top;
  }
  const HWND window = EnsureWindow();
  if (mode_ != RunMode::kPreview) {
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
  }
  ::UpdateWindow(window);
}

void Win32SaverHost::Finish() {
  // Destroying the window while the form still exists closes the form once more.
  DestroyWindow();
  if (failure_) std::rethrow_exception(failure_);
}

LRESULT CALLBACK Win32SaverHost::WindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<Win32SaverHost*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (host == nullptr) return ::DefWindowProcA(window, message, wparam, lparam);
  return host->OnMessage(window, message, wparam, lparam);
}

LRESULT Win32SaverHost::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (events_ != nullptr && !failure_) {
    // An error must not unwind through the system's frames: it ends the loop and is raised
    // again when the loop has ended.
    try {
      Dispatch(message, wparam, lparam);
    } catch (...) {
      failure_ = std::current_exception();
      ::PostQuitMessage(1);
    }
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    timer_.Attach(nullptr);
    canvas_.Attach(nullptr);
    dc_.Release();
    (void)window_.release();
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

void Win32SaverHost::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      events_->CloseOrDestroy();
      break;
    case WM_TIMER:
      if (wparam == kTimerId && ticks_) events_->Tick();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && !companion_ && rain_) events_->Activate();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      events_->KeyDown(KeyStrokeOf(wparam));
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      // The wheel comes as WM_MOUSEWHEEL, no button message: nothing to report.
      events_->MouseDown(MouseButton::kPress);
      break;
    case WM_MOUSEMOVE: {
      // Screen coordinates: the pointer may cross from one saver window to another.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (mode_ != RunMode::kPreview) ::ClientToScreen(window_.get(), &at);
      events_->MouseMove(at.x, at.y);
      break;
    }
    default:
      break;
  }
}

}  // namespace cirrel::win32
