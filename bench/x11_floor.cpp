// The least an X server can do to show the rain: the saver's frames, drawn on the memory canvas,
// sent to a window through MIT-SHM in one of two ways, every 30 ms until the program is ended:
//   changed   only the pixels that changed, as rectangles of 24-pixel strips (the first-use cell
//             width) over the rows that changed in them, runs of less than a cell apart joined
//   frame     the whole frame
// bench/x11_cpu.sh (FLOOR=1) runs it beside the saver to compare the X server's CPU for each.
//   build/linux/bench/cirrel_x11_floor changed|frame      (on $DISPLAY, until SIGTERM)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_rain.h"
#include "platform/colour.h"

namespace {

constexpr int kStrip = 24;          // pixels across
constexpr int kJoin = 24;           // unchanged rows that still join two runs
constexpr long kTickNs = 30000000;  // the first-use timer

// A window over the whole screen, and an image of its size in shared memory.
class ShmWindow {
 public:
  ShmWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_ || !XShmQueryExtension(display_))
      throw std::runtime_error("no display with MIT-SHM");
    const int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display_, screen);
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display_, window_);
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    image_ =
        XShmCreateImage(display_, DefaultVisual(display_, screen),
                        static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr,
                        &segment_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    if (!image_ || image_->bits_per_pixel != 32) throw std::runtime_error("needs a 32-bit visual");
    segment_.shmid =
        shmget(IPC_PRIVATE,
               static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height_),
               IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = True;
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both have let go of it
  }
  ShmWindow(const ShmWindow&) = delete;
  ShmWindow& operator=(const ShmWindow&) = delete;
  ~ShmWindow() {
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Row(int y) const {
    return reinterpret_cast<std::uint32_t*>(image_->data + static_cast<std::ptrdiff_t>(y) *
                                                               image_->bytes_per_line);
  }
  void Put(int left, int top, int width, int height) {
    XShmPutImage(display_, window_, gc_, image_, left, top, left, top, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
  }
  // The server has read the image: it may change again.
  void Sync() { XSync(display_, False); }

 private:
  Display* display_;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  int width_ = 0;
  int height_ = 0;
};

// The saver on the memory canvas at the first-use settings, from its start.
class Rain : public cirrel::bench::BenchRain {
 public:
  Rain(int width, int height)
      : cirrel::bench::BenchRain(width, height, {}, cirrel::RunMode::kSaver, 0) {}
  // A colour index's pixel in the window's 0x00RRGGBB.
  std::uint32_t Pixel(std::uint8_t index) const {
    const cirrel::ColourRef c = Backend().colours.ColourAt(index);
    return (std::uint32_t{cirrel::RedOf(c)} << 16) | (std::uint32_t{cirrel::GreenOf(c)} << 8) |
           cirrel::BlueOf(c);
  }
};

// Writes columns left..right-1, rows top..bottom-1 of the frame into the image and sends them.
void Send(const Rain& rain, ShmWindow& window, int left, int right, int top, int bottom) {
  const cirrel::MemoryCanvas& surface = rain.Surface();
  const std::uint8_t* columns = surface.ColumnPixels();
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = window.Row(y);
    for (int x = left; x < right; ++x)
      row[x] = rain.Pixel(columns[static_cast<std::ptrdiff_t>(x) * surface.Height() + y]);
  }
  window.Put(left, top, right - left, bottom - top);
}

bool RowChanged(const std::uint8_t* before, const std::uint8_t* after, int height, int left,
                int right, int y) {
  for (int x = left; x < right; ++x) {
    const auto at = static_cast<std::ptrdiff_t>(x) * height + y;
    if (before[at] != after[at]) return true;
  }
  return false;
}

// Sends each strip's runs of changed rows; `shown` is the frame the window shows.
void SendChanges(const Rain& rain, ShmWindow& window, std::vector<std::uint8_t>& shown) {
  const cirrel::MemoryCanvas& surface = rain.Surface();
  const std::uint8_t* now = surface.ColumnPixels();
  const int width = surface.Width(), height = surface.Height();
  for (int left = 0; left < width; left += kStrip) {
    const int right = std::min(width, left + kStrip);
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y) {
      if (!RowChanged(shown.data(), now, height, left, right, y)) continue;
      if (first >= 0 && y - last > kJoin) {
        Send(rain, window, left, right, first, last + 1);
        first = -1;
      }
      if (first < 0) first = y;
      last = y;
    }
    if (first >= 0) Send(rain, window, left, right, first, last + 1);
  }
  std::memcpy(shown.data(), now, shown.size());
}

void NextTick(timespec& due) {
  due.tv_nsec += kTickNs;
  if (due.tv_nsec >= 1000000000) {
    due.tv_nsec -= 1000000000;
    ++due.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

volatile sig_atomic_t g_stop = 0;

// The bench ends it with SIGTERM: the loop ends and the settings folder goes with the rain.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { g_stop = 1; };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "changed" && mode != "frame") {
    std::fprintf(stderr, "usage: cirrel_x11_floor changed|frame\n");
    return 2;
  }
  try {
    ShmWindow window;
    Rain rain(window.Width(), window.Height());
    std::vector<std::uint8_t> shown(
        static_cast<std::size_t>(window.Width()) * static_cast<std::size_t>(window.Height()), 0);
    Send(rain, window, 0, window.Width(), 0, window.Height());  // the window starts black
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    StopOnSignals();
    while (!g_stop) {
      rain.Tick();
      if (mode == "frame") {
        Send(rain, window, 0, window.Width(), 0, window.Height());
      } else {
        SendChanges(rain, window, shown);
      }
      window.Sync();
      NextTick(due);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cirrel_x11_floor: %s\n", e.what());
    return 1;
  }
}
