#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>

namespace cirrel {

namespace {

constexpr int kGrabTries = 40;  // about two seconds of retries
constexpr std::chrono::milliseconds kGrabRetry{50};
constexpr std::chrono::milliseconds kMapWait{10000};  // the server maps at once; this is a guard
constexpr int kErrorsShown = 3;
constexpr unsigned kPointerEvents = ButtonPressMask | PointerMotionMask;
constexpr long kSaverEvents =
    KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask | VisibilityChangeMask;

// Tab with neither Ctrl nor Alt is the form's focus key, as in the Windows build: it never reaches
// the form as a key press.
bool IsFocusTab(XKeyEvent& key) {
  return XLookupKeysym(&key, 0) == XK_Tab && (key.state & (ControlMask | Mod1Mask)) == 0;
}

// Buttons 4 to 7 are the wheel's turns, not button presses.
bool IsWheel(unsigned button) {
  return button >= 4 && button <= 7;
}

}  // namespace

// The native objects, kept out of the header.
struct X11WindowHost::Native {
  explicit Native(Display* d) : display(d) {
    wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    net_wm_ping = XInternAtom(d, "_NET_WM_PING", False);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (blank_cursor != None) XFreeCursor(display, blank_cursor);
  }

  Cursor BlankCursor(::Window window) {
    if (blank_cursor == None) {
      const char bits[1] = {0};
      const Pixmap empty = XCreateBitmapFromData(display, window, bits, 1, 1);
      XColor black{};
      blank_cursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
      XFreePixmap(display, empty);
    }
    return blank_cursor;
  }

  Display* display;
  Atom wm_protocols, wm_delete, net_wm_ping;
  Cursor blank_cursor = None;
};

X11WindowHost::X11WindowHost(X11Display& display, X11HostSetup setup, X11SaverPlace place)
    : display_(display),
      setup_(std::move(setup)),
      place_(std::move(place)),
      memory_(kFontDpi),
      native_(std::make_unique<Native>(display.get())) {
  Display* d = display_.get();
  if (setup_.kind == X11WindowKind::Daemon) {
    watched_ = setup_.foreign != 0 ? setup_.foreign : display_.Root();
    if (const auto info = display_.QueryWindow(watched_)) {
      screen_ = MonitorArea{0, 0, info->width, info->height, false};
    }
  } else if (setup_.kind == X11WindowKind::Saver && place_.area) {
    screen_ = *place_.area;
  } else {
    watched_ = setup_.kind == X11WindowKind::Preview ? setup_.foreign : 0;
    screen_ = PrimaryArea(QueryMonitors(display_), DisplayWidth(d, DefaultScreen(d)),
                          DisplayHeight(d, DefaultScreen(d)));
  }
  width_ = screen_.width;
  height_ = screen_.height;
}

X11WindowHost::~X11WindowHost() {
  Display* d = display_.get();
  canvas_.reset();
  if (keyboard_grabbed_) XUngrabKeyboard(d, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(d, CurrentTime);
  if (OwnsWindow() && window_ != 0 && !gone_) XDestroyWindow(d, window_);
  native_.reset();
  XSync(d, False);
  display_.TakeErrors();
}

std::unique_ptr<TBitmap> X11WindowHost::NewBitmap() {
  return std::make_unique<X11Bitmap>(memory_);
}

TScreenSize X11WindowHost::Screen() const {
  return TScreenSize{screen_.width, screen_.height};
}

int X11WindowHost::Height() const {
  return height_;
}

std::optional<TScreenSize> X11WindowHost::ForeignSize() {
  const auto info = display_.QueryWindow(setup_.foreign);
  if (!info) return std::nullopt;
  return TScreenSize{info->width, info->height};
}

TCanvas& X11WindowHost::Canvas() {
  if (!canvas_) {
    if (OwnsWindow()) {
      CreateOwnWindow();
    } else {
      AttachToForeignWindow();
    }
  }
  return *canvas_;
}

X11WindowInfo X11WindowHost::ForeignWindow(const std::string& what) {
  const auto info = display_.QueryWindow(watched_);
  if (!info) throw X11WindowError(what + " " + std::to_string(watched_) + " does not exist");
  return *info;
}

void X11WindowHost::AttachToForeignWindow() {
  const X11WindowInfo info = ForeignWindow("window");
  window_ = watched_;
  if (watched_ != display_.Root()) XSelectInput(display_.get(), watched_, StructureNotifyMask);
  canvas_ = std::make_unique<X11WindowCanvas>(display_, window_, info, memory_);
}

void X11WindowHost::CreateOwnWindow() {
  Display* d = display_.get();
  const bool preview = setup_.kind == X11WindowKind::Preview;
  X11WindowInfo format;
  if (preview) {
    format = ForeignWindow("the preview host window");  // the child draws as its host does
  } else {
    format.depth = DefaultDepth(d, DefaultScreen(d));
    format.visual = DefaultVisual(d, DefaultScreen(d));
    format.colormap = DefaultColormap(d, DefaultScreen(d));
  }
  format.width = width_;
  format.height = height_;
  XSetWindowAttributes attributes{};
  attributes.colormap = format.colormap;
  attributes.border_pixel = 0;
  attributes.background_pixel = PixelValue(display_, format, clBlack);  // the form's colour
  attributes.override_redirect = preview ? False : True;
  attributes.event_mask = preview ? StructureNotifyMask : kSaverEvents;
  const unsigned long mask =
      CWBackPixel | CWBorderPixel | CWEventMask | CWColormap | CWOverrideRedirect;
  const ::Window parent = preview ? watched_ : display_.Root();
  const int x = preview ? left_ : left_ + screen_.x;
  const int y = preview ? top_ : top_ + screen_.y;
  window_ = XCreateWindow(d, parent, x, y, static_cast<unsigned>(std::max(1, width_)),
                          static_cast<unsigned>(std::max(1, height_)), 0, format.depth, InputOutput,
                          static_cast<Visual*>(format.visual), mask, &attributes);
  if (preview) XSelectInput(d, watched_, StructureNotifyMask);
  DescribeWindow();
  canvas_ = std::make_unique<X11WindowCanvas>(display_, window_, format, memory_);
  ApplyCursor();
}

void X11WindowHost::DescribeWindow() {
  Display* d = display_.get();
  XStoreName(d, window_, setup_.title.c_str());
  XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(setup_.title.data()),
                  static_cast<int>(setup_.title.size()));
  XClassHint class_hint{const_cast<char*>("cirrel"), const_cast<char*>("Cirrel")};
  XSetClassHint(d, window_, &class_hint);
  std::array<Atom, 2> protocols = {native_->wm_delete, native_->net_wm_ping};
  XSetWMProtocols(d, window_, protocols.data(), static_cast<int>(protocols.size()));
  const long pid = ::getpid();
  XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  if (setup_.kind == X11WindowKind::Saver) {
    std::array<Atom, 2> state = {XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False),
                                 XInternAtom(d, "_NET_WM_STATE_ABOVE", False)};
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(state.data()),
                    static_cast<int>(state.size()));
  }
}

void X11WindowHost::SetBounds(int left, int top, int width, int height) {
  if (setup_.kind == X11WindowKind::Daemon) return;  // the daemon's window keeps its place
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  if (window_ == 0) return;
  const int x = setup_.kind == X11WindowKind::Saver ? left + screen_.x : left;
  const int y = setup_.kind == X11WindowKind::Saver ? top + screen_.y : top;
  XMoveResizeWindow(display_.get(), window_, x, y, static_cast<unsigned>(std::max(1, width_)),
                    static_cast<unsigned>(std::max(1, height_)));
  canvas_->SetSize(width_, height_);
}

int X11WindowHost::ShowCursor(bool show) {
  cursor_count_ += show ? 1 : -1;
  ApplyCursor();
  return cursor_count_;
}

void X11WindowHost::ApplyCursor() {
  if (!TakesInput() || window_ == 0 || gone_) return;
  Display* d = display_.get();
  const Cursor cursor = cursor_count_ < 0 ? native_->BlankCursor(window_) : None;
  if (cursor != None) {
    XDefineCursor(d, window_, cursor);
  } else {
    XUndefineCursor(d, window_);
  }
  if (pointer_grabbed_) XChangeActivePointerGrab(d, kPointerEvents, cursor, CurrentTime);
}

void X11WindowHost::SetCapture(bool capture) {
  if (!Grabs()) return;
  pointer_wanted_ = capture;
  if (capture) {
    grab_tries_ = 0;
    TryGrabs();
  } else if (pointer_grabbed_) {
    XUngrabPointer(display_.get(), CurrentTime);
    pointer_grabbed_ = false;
  }
}

void X11WindowHost::TryGrabs() {
  if (window_ == 0 || gone_) return;
  Display* d = display_.get();
  if (keyboard_wanted_ && !keyboard_grabbed_) {
    keyboard_grabbed_ =
        XGrabKeyboard(d, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  }
  if (pointer_wanted_ && !pointer_grabbed_) {
    const Cursor cursor = cursor_count_ < 0 ? native_->BlankCursor(window_) : None;
    pointer_grabbed_ = XGrabPointer(d, window_, False, kPointerEvents, GrabModeAsync, GrabModeAsync,
                                    None, cursor, CurrentTime) == GrabSuccess;
  }
  ++grab_tries_;
  next_grab_try_ = std::chrono::steady_clock::now() + kGrabRetry;
}

void X11WindowHost::Show() {
  if (!OwnsWindow()) return;
  Canvas();
  Display* d = display_.get();
  if (setup_.kind == X11WindowKind::Saver) {
    XMapRaised(d, window_);
  } else {
    XMapWindow(d, window_);
  }
  // Wait for the map, leaving every other event queued for the loop.
  const auto deadline = std::chrono::steady_clock::now() + kMapWait;
  XEvent event;
  const auto is_map = [](Display*, XEvent* e, XPointer window) -> Bool {
    return e->type == MapNotify && e->xmap.window == *reinterpret_cast<::Window*>(window);
  };
  ::Window mapped = window_;
  while (!XCheckIfEvent(d, &event, is_map, reinterpret_cast<XPointer>(&mapped))) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    XFlush(d);
    pollfd fd{display_.Fd(), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
  if (Grabs()) {
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    keyboard_wanted_ = true;
    grab_tries_ = 0;
    TryGrabs();
  }
}

void X11WindowHost::SendDrawing() {
  if (canvas_) canvas_->Flush();
}

void X11WindowHost::Run(X11WindowEvents& events, SignalPipe* stop,
                        std::optional<std::int64_t> tick_limit,
                        std::span<X11WindowHost* const> companions) {
  Display* d = display_.get();
  const auto send_drawing = [&] {
    SendDrawing();
    for (X11WindowHost* companion : companions)
      companion->SendDrawing();
  };
  // Whether the last wait saw the connection or the stop pipe readable: only then is a read
  // worth a system call. The first pass looks at both.
  bool x_readable = true;
  bool stop_readable = true;
  while (!quit_) {
    const int mode = x_readable ? QueuedAfterReading : QueuedAlready;
    while (!quit_ && XEventsQueued(d, mode) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      Dispatch(&event, events);
    }
    if (!quit_) CheckErrors(events);
    if (!quit_ && stop && stop_readable && stop->Take()) events.CloseOrDestroy();
    if (quit_) break;
    const bool ticks_allowed = !tick_limit || ticks_run_ < *tick_limit;
    if (ticks_allowed && timer_.TakeDue()) {
      ++ticks_run_;
      events.Tick();
    }
    if (GrabsPending() && std::chrono::steady_clock::now() >= next_grab_try_) TryGrabs();
    send_drawing();
    XFlush(d);
    std::array<pollfd, 2> fds = {pollfd{display_.Fd(), POLLIN, 0},
                                 pollfd{stop ? stop->Fd() : -1, POLLIN, 0}};
    // Events Xlib has already read (while flushing, say) would not wake the poll.
    const auto wait = XEventsQueued(d, QueuedAlready) > 0
                          ? std::optional<std::chrono::milliseconds>(0)
                          : Wait(!tick_limit || ticks_run_ < *tick_limit);
    ::poll(fds.data(), fds.size(), wait ? static_cast<int>(wait->count()) : -1);
    x_readable = fds[0].revents != 0;
    stop_readable = fds[1].revents != 0;
  }
  send_drawing();
  XFlush(d);
}

bool X11WindowHost::GrabsPending() const {
  const bool missing =
      (keyboard_wanted_ && !keyboard_grabbed_) || (pointer_wanted_ && !pointer_grabbed_);
  return missing && grab_tries_ < kGrabTries;
}

std::optional<std::chrono::milliseconds> X11WindowHost::Wait(bool ticks_allowed) const {
  std::optional<std::chrono::milliseconds> wait =
      ticks_allowed ? timer_.TimeUntilDue() : std::nullopt;
  if (GrabsPending()) {
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(
        next_grab_try_ - std::chrono::steady_clock::now());
    const auto retry = std::max(until, std::chrono::milliseconds(0));
    wait = wait ? std::min(*wait, retry) : retry;
  }
  return wait;
}

void X11WindowHost::Dispatch(void* raw, X11WindowEvents& events) {
  XEvent& event = *static_cast<XEvent*>(raw);
  Display* d = display_.get();
  switch (event.type) {
    case KeyPress:
      if (TakesInput() && !IsFocusTab(event.xkey)) events.KeyDown();
      break;
    case ButtonPress:
      if (TakesInput() && !IsWheel(event.xbutton.button)) events.MouseDown();
      break;
    case MotionNotify:
      // Screen coordinates: the pointer may cross from one saver window to another.
      if (TakesInput()) events.MouseMove(event.xmotion.x_root, event.xmotion.y_root);
      break;
    case ClientMessage:
      if (event.xclient.message_type == native_->wm_protocols && event.xclient.format == 32) {
        const auto protocol = static_cast<Atom>(event.xclient.data.l[0]);
        if (protocol == native_->wm_delete) {
          events.CloseOrDestroy();
        } else if (protocol == native_->net_wm_ping) {
          XEvent reply = event;
          reply.xclient.window = display_.Root();
          XSendEvent(d, display_.Root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
                     &reply);
        }
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_ ||
          (watched_ != 0 && event.xdestroywindow.window == watched_)) {
        Gone(events);
      }
      break;
    case VisibilityNotify:
      if (TakesInput() && event.xvisibility.state != VisibilityUnobscured) {
        XRaiseWindow(d, event.xvisibility.window);  // this one or a companion on the display
      }
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    default:
      break;
  }
}

void X11WindowHost::Gone(X11WindowEvents& events) {
  if (gone_) return;
  gone_ = true;
  keyboard_grabbed_ = false;
  pointer_grabbed_ = false;
  events.CloseOrDestroy();
}

void X11WindowHost::CheckErrors(X11WindowEvents& events) {
  for (const X11Error& error : display_.TakeErrors()) {
    const bool ours = error.resource == window_ || (watched_ != 0 && error.resource == watched_);
    if (ours && (error.code == BadWindow || error.code == BadDrawable)) {
      Gone(events);
    } else if (errors_shown_ < kErrorsShown && !gone_) {
      ++errors_shown_;
      std::cerr << "cirrel: the X server refused a request: " << error.text << " (request "
                << error.request << ")\n";
    }
  }
}

}  // namespace cirrel
