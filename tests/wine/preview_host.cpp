// A stand-in for the system's preview host: a borderless window at a fixed place on the screen
// that prints its handle in decimal, then answers lines on its input:
//   child   prints "child STYLE LEFT TOP WIDTH HEIGHT" of its first child window (style in hex,
//           place relative to the host), or "child none"
//   close   closes the window, which ends the program
//
//   preview_host.exe [LEFT TOP WIDTH HEIGHT]      (default 40 40 200 150)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr COLORREF kHostColour = RGB(255, 0, 255);  // no colour of the rain

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcA(window, message, wparam, lparam);
}

void DescribeChild(HWND host) {
  const HWND child = ::GetWindow(host, GW_CHILD);
  if (child == nullptr) {
    std::printf("child none\n");
  } else {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&rect), 2);
    std::printf("child %08lx %ld %ld %ld %ld\n",
                static_cast<unsigned long>(::GetWindowLongA(child, GWL_STYLE)), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int place[4] = {40, 40, 200, 150};
  for (int i = 0; i < 4 && i + 1 < argc; ++i)
    place[i] = std::stoi(argv[i + 1]);

  WNDCLASSA window_class{};
  window_class.lpfnWndProc = HostProc;
  window_class.hInstance = ::GetModuleHandleA(nullptr);
  window_class.hbrBackground = ::CreateSolidBrush(kHostColour);
  window_class.lpszClassName = "CirrelPreviewHost";
  ::RegisterClassA(&window_class);
  const HWND window = ::CreateWindowExA(
      0, window_class.lpszClassName, "Preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
      place[0], place[1], place[2], place[3], nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 2;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  std::fflush(stdout);

  std::thread input([window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.rfind("close", 0) == 0) break;
      if (line.rfind("child", 0) == 0) DescribeChild(window);
    }
    ::PostMessageA(window, WM_CLOSE, 0, 0);
  });

  MSG message{};
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  input.join();
  return 0;
}
