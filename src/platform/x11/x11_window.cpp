/*
 * Manages one window the run draws in: its own override-redirect saver window on a monitor, a
 * preview child inside a host window, or a daemon's given window (or the root) drawn into
 * directly. The constructor fixes the screen area and starting size, and Canvas() makes or
 * attaches the window lazily on first use. Show() maps an own window, waits for its MapNotify, and
 * then, for a window that reads input, takes the focus, selects raw input on the root and starts
 * watching the monitors. The loop hands each event to Handle(). Input goes to SaverEvents, map and
 * visibility changes update what the canvas is told about being seen, and exposed areas are kept
 * for RepaintExposed(). Resizes of the watched window and RandR changes wait as flags until
 * TakeResize() and TakeScreenChange() read them.
 */
#include "platform/x11/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

namespace cirrel {

namespace {

// Show polls for the MapNotify in 50 ms steps until this much time has passed, then goes on and
// reads viewability from a query instead.
constexpr std::chrono::milliseconds kMapWait{10000};  // the server maps at once; this is a guard
// CheckErrors prints at most this many refused requests per host; later ones go unprinted, though
// errors about its own window still end it through Gone.
constexpr int kErrorsShown = 3;
// Selected on a saver window only when the server lacks XInput 2; with it, raw events on the root
// bring the same keys, buttons and moves.
constexpr long kInputEvents = KeyPressMask | ButtonPressMask | PointerMotionMask;
// Structure for destroy, map and unmap; visibility for covered_ and the seen state; exposure for
// the areas the canvas must repaint.
constexpr long kSaverEvents = StructureNotifyMask | VisibilityChangeMask | ExposureMask;
// A daemon's window or the root: its size and what the server loses of it.
constexpr long kForeignEvents = StructureNotifyMask | ExposureMask;

// A key press as the window rules read it: the key's unshifted symbol and the modifiers held.
KeyStroke KeyStrokeOf(Display* d, unsigned keycode, unsigned modifiers) {
  // Column 0 of group 0 is the unshifted symbol, so Shift+Tab still counts as tab; Mod1 is read as
  // Alt.
  return {.tab = XkbKeycodeToKeysym(d, static_cast<KeyCode>(keycode), 0, 0) == XK_Tab,
          .ctrl = (modifiers & ControlMask) != 0,
          .alt = (modifiers & Mod1Mask) != 0};
}

// The modifiers held now, for input that comes without them.
unsigned HeldModifiers(Display* d) {
  XkbStateRec state{};
  // If the state cannot be read, no modifiers are reported, so a raw key press then counts as one
  // without Ctrl or Alt.
  if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return 0;
  return state.mods;
}

// The opcode of the X input extension when the server speaks version 2 of it, whose raw events
// reach a client whatever window has the focus and whoever holds a grab.
std::optional<int> RawInputOpcode(Display* d) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  // The client announces 2.1; the server writes back the version it supports, and anything below
  // major 2 means no raw events.
  int major = 2, minor = 1;
  if (XIQueryVersion(d, &major, &minor) != Success || major < 2) return std::nullopt;
  return opcode;
}

// Buttons 4 to 7 are the wheel's turns.
MouseButton MouseButtonOf(unsigned button) {
  // Buttons 1 to 3 and 8 upward are presses; for example button 5 is a wheel turn.
  return button >= 4 && button <= 7 ? MouseButton::kWheel : MouseButton::kPress;
}

}  // namespace

// The native objects, kept out of the header.
struct X11WindowHost::Native {
  explicit Native(Display* d) : display(d) {
    // Interned once per host; DescribeWindow advertises these protocols and Handle matches
    // incoming client messages against them.
    wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    net_wm_ping = XInternAtom(d, "_NET_WM_PING", False);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    // The blank cursor is made only on first need, so it is freed only if it was made.
    if (blank_cursor != None) XFreeCursor(display, blank_cursor);
  }

  Cursor BlankCursor(::Window window) {
    if (blank_cursor == None) {
      // A single zero bit serves as both source and mask, giving a 1×1 cursor with nothing drawn;
      // the pixmap can be freed at once because the server keeps the cursor.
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
  // Set only for saver windows, and only when the server speaks XInput 2.
  std::optional<int> raw_input;  // the input extension's opcode, where the saver reads raw input
  bool watches_monitors = false;
  // Set by Show through WatchMonitors; Configured checks for it only once watches_monitors is
  // true.
  std::optional<int> randr_event;  // RandR's screen change, while the monitors are watched
};

X11WindowHost::X11WindowHost(X11Display& display, X11HostSetup setup, X11SaverPlace place)
    : display_(display),
      setup_(std::move(setup)),
      place_(std::move(place)),
      memory_(kFontDpi),
      native_(std::make_unique<Native>(display.get())) {
  Display* d = display_.get();
  // Only saver windows try raw input; preview and daemon windows never read it.
  if (setup_.kind == X11WindowKind::kSaver) native_->raw_input = RawInputOpcode(d);
  if (setup_.kind == X11WindowKind::kDaemon) {
    // The daemon's screen is the size of the given window, or of the root when none was given,
    // placed at origin 0,0.
    watched_ = setup_.foreign != 0 ? setup_.foreign : display_.Root();
    if (const auto info = display_.QueryWindow(watched_)) {
      screen_ = MonitorInfo{Rect{0, 0, info->width, info->height}};
    }
  } else if (setup_.kind == X11WindowKind::kSaver && place_.area) {
    // A saver window made for one monitor takes that monitor's area from its place.
    screen_ = *place_.area;
  } else {
    // A preview watches its host for resizes, and a saver without an area watches nothing; both
    // start from the primary area, with the default screen's size passed along.
    watched_ = setup_.kind == X11WindowKind::kPreview ? setup_.foreign : 0;
    screen_ = PrimaryArea(QueryMonitors(display_), DisplayWidth(d, DefaultScreen(d)),
                          DisplayHeight(d, DefaultScreen(d)));
  }
  // The first size is the whole area; SetBounds narrows it later for saver and preview windows.
  width_ = screen_.area.Right - screen_.area.Left;
  height_ = screen_.area.Bottom - screen_.area.Top;
}

X11WindowHost::~X11WindowHost() {
  Display* d = display_.get();
  // The canvas goes first because it draws on the window; only an own window not already gone is
  // destroyed, and the sync followed by TakeErrors drains any errors this raises.
  canvas_.reset();
  if (OwnsWindow() && window_ != 0 && !gone_) XDestroyWindow(d, window_);
  native_.reset();
  XSync(d, False);
  display_.TakeErrors();
}

std::unique_ptr<CanvasBitmap> X11WindowHost::NewBitmap() {
  return std::make_unique<X11Bitmap>(memory_);
}

ScreenSize X11WindowHost::Screen() const {
  return ScreenSize{screen_.area.Right - screen_.area.Left, screen_.area.Bottom - screen_.area.Top};
}

int X11WindowHost::Height() const {
  return height_;
}

std::optional<ScreenSize> X11WindowHost::ForeignSize() {
  const auto info = display_.QueryWindow(setup_.foreign);
  // Nothing is returned when the host window cannot be queried.
  if (!info) return std::nullopt;
  return ScreenSize{info->width, info->height};
}

PaintCanvas& X11WindowHost::Canvas() {
  // The first call makes or attaches the window, so every caller, Show included, gets a window
  // that exists.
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
  // The message names the window id, for example "window 123 does not exist".
  if (!info) throw X11WindowError(what + " " + std::to_string(watched_) + " does not exist");
  return *info;
}

void X11WindowHost::AttachToForeignWindow() {
  const X11WindowInfo info = ForeignWindow("window");
  // The canvas takes the foreign window's own depth, visual and colormap, and its current viewable
  // state.
  window_ = watched_;
  // Whether it is covered too; the root counts as uncovered whatever lies on it.
  XSelectInput(display_.get(), watched_, kForeignEvents | VisibilityChangeMask);
  canvas_ = std::make_unique<X11WindowCanvas>(display_, window_, info, memory_);
  viewable_ = info.viewable;
  ShowSeen();
}

void X11WindowHost::CreateOwnWindow() {
  Display* d = display_.get();
  const bool preview = setup_.kind == X11WindowKind::kPreview;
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
  attributes.background_pixel = PixelValue(display_, format, kBlack);  // the form's colour
  // Override-redirect keeps a window manager from placing or decorating the saver windows; the
  // preview is a child of its host and does not ask for it.
  attributes.override_redirect = preview ? False : True;
  // Without raw input the saver's input comes as the window's own events.
  attributes.event_mask = preview ? kForeignEvents | VisibilityChangeMask
                                  : kSaverEvents | (native_->raw_input ? 0 : kInputEvents);
  const unsigned long mask =
      CWBackPixel | CWBorderPixel | CWEventMask | CWColormap | CWOverrideRedirect;
  const ::Window parent = preview ? watched_ : display_.Root();
  // Saver bounds are relative to the monitor, so its origin is added: bounds at 0,0 on a monitor
  // at 1920,0 put the window at 1920,0. Preview bounds are relative to the host.
  const int x = preview ? left_ : left_ + screen_.area.Left;
  const int y = preview ? top_ : top_ + screen_.area.Top;
  // X refuses a width or height of zero, so an empty host still gets a 1×1 window.
  window_ = XCreateWindow(d, parent, x, y, static_cast<unsigned>(std::max(1, width_)),
                          static_cast<unsigned>(std::max(1, height_)), 0, format.depth, InputOutput,
                          static_cast<Visual*>(format.visual), mask, &attributes);
  // Only the host's structure events are asked for, so Configured can see its resizes.
  if (preview) XSelectInput(d, watched_, StructureNotifyMask);
  DescribeWindow();
  canvas_ = std::make_unique<X11WindowCanvas>(display_, window_, format, memory_);
  canvas_->SetBlackBackground(true);
  // The window is not yet mapped, so it counts as unseen until Show's Remapped query.
  viewable_ = false;  // until it is shown
  ShowSeen();
  ApplyCursor();
}

void X11WindowHost::DescribeWindow() {
  Display* d = display_.get();
  // The title goes out both as the legacy name and as UTF-8 _NET_WM_NAME.
  XStoreName(d, window_, setup_.title.c_str());
  XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(setup_.title.data()),
                  static_cast<int>(setup_.title.size()));
  XClassHint class_hint{const_cast<char*>("cirrel"), const_cast<char*>("Cirrel")};
  XSetClassHint(d, window_, &class_hint);
  std::array<Atom, 2> protocols = {native_->wm_delete, native_->net_wm_ping};
  // These protocols let a window manager send the delete and ping messages that Handle answers.
  XSetWMProtocols(d, window_, protocols.data(), static_cast<int>(protocols.size()));
  // Xlib passes 32-bit format property data as longs, hence the long.
  const long pid = ::getpid();
  XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  if (setup_.kind == X11WindowKind::kSaver) {
    std::array<Atom, 2> state = {XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False),
                                 XInternAtom(d, "_NET_WM_STATE_ABOVE", False)};
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(state.data()),
                    static_cast<int>(state.size()));
  }
}

void X11WindowHost::SetBounds(int left, int top, int width, int height) {
  // The daemon's size changes only through Follow.
  if (setup_.kind == X11WindowKind::kDaemon) return;  // the daemon's window keeps its place
  left_ = left;
  top_ = top;
  // Negative sizes are stored as 0, while the server still gets at least 1.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Before the window exists only the stored bounds change; CreateOwnWindow uses them later.
  if (window_ == 0) return;
  const int x = setup_.kind == X11WindowKind::kSaver ? left + screen_.area.Left : left;
  const int y = setup_.kind == X11WindowKind::kSaver ? top + screen_.area.Top : top;
  XMoveResizeWindow(display_.get(), window_, x, y, static_cast<unsigned>(std::max(1, width_)),
                    static_cast<unsigned>(std::max(1, height_)));
  canvas_->SetSize(width_, height_);
}

int X11WindowHost::ShowCursor(bool show) {
  // The cursor is hidden while the count is negative: one ShowCursor(false) from 0 gives -1 and
  // the blank cursor, and a later ShowCursor(true) brings back 0 and the default cursor.
  cursor_count_ += show ? 1 : -1;
  ApplyCursor();
  return cursor_count_;
}

void X11WindowHost::ApplyCursor() {
  // Nothing is sent before the window exists or after it is gone; CreateOwnWindow applies the
  // count once the window is made.
  if (!TakesInput() || window_ == 0 || gone_) return;
  Display* d = display_.get();
  const Cursor cursor = cursor_count_ < 0 ? native_->BlankCursor(window_) : None;
  if (cursor != None) {
    XDefineCursor(d, window_, cursor);
  } else {
    XUndefineCursor(d, window_);
  }
}

void X11WindowHost::SetCapture(bool) {
  // Nothing to take: the saver reads every move of the pointer (raw input on the root window, or
  // its windows' own events over the whole screen) and holds no grab, so that a screen locker
  // started after it can take the keyboard and the pointer.
}

void X11WindowHost::ReadRawInput() {
  if (!native_->raw_input) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawMotion);
  XISetMask(bits, XI_Motion);  // a pointer moved by warping or by a test device sends no raw event
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  // Selected on the root for all master devices, so the events arrive whichever window has the
  // focus.
  XISelectEvents(display_.get(), display_.Root(), &mask, 1);
}

void X11WindowHost::DispatchRawInput(void* raw, SaverEvents& events) {
  XGenericEventCookie& cookie = static_cast<XEvent*>(raw)->xcookie;
  Display* d = display_.get();
  // Events from other extensions are ignored; the payload is freed below only when XGetEventData
  // succeeded.
  if (!native_->raw_input || cookie.extension != *native_->raw_input) return;
  if (!XGetEventData(d, &cookie)) return;
  // Key and button cases read the payload as a raw event; the Motion case reads it as a device
  // event instead.
  const auto& input = *static_cast<const XIRawEvent*>(cookie.data);
  switch (cookie.evtype) {
    case XI_Motion: {
      const auto& motion = *static_cast<const XIDeviceEvent*>(cookie.data);
      events.MouseMove(static_cast<int>(motion.root_x), static_cast<int>(motion.root_y));
      break;
    }
    case XI_RawKeyPress:
      events.KeyDown(KeyStrokeOf(d, static_cast<unsigned>(input.detail), HeldModifiers(d)));
      break;
    case XI_RawButtonPress:
      events.MouseDown(MouseButtonOf(static_cast<unsigned>(input.detail)));
      break;
    case XI_RawMotion: {
      ::Window root = 0, child = 0;
      int x = 0, y = 0, window_x = 0, window_y = 0;
      unsigned modifiers = 0;
      // A raw motion carries device deltas rather than a place, so the pointer's position on the
      // root is queried.
      if (XQueryPointer(d, display_.Root(), &root, &child, &x, &y, &window_x, &window_y,
                        &modifiers)) {
        events.MouseMove(x, y);
      }
      break;
    }
    default:
      break;
  }
  XFreeEventData(d, &cookie);
}

void X11WindowHost::Show() {
  // Foreign windows are left as they are.
  if (!OwnsWindow()) return;
  Canvas();
  Display* d = display_.get();
  if (setup_.kind == X11WindowKind::kSaver) {
    // A saver window is mapped on top of its siblings.
    XMapRaised(d, window_);
  } else {
    XMapWindow(d, window_);
  }
  // Wait for the map, leaving every other event queued for the loop.
  const auto deadline = std::chrono::steady_clock::now() + kMapWait;
  XEvent event;
  // Matches only this window's MapNotify, so XCheckIfEvent takes that one event out of the queue.
  const auto is_map = [](Display*, XEvent* e, XPointer window) -> Bool {
    return e->type == MapNotify && e->xmap.window == *reinterpret_cast<::Window*>(window);
  };
  ::Window mapped = window_;
  while (!XCheckIfEvent(d, &event, is_map, reinterpret_cast<XPointer>(&mapped))) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    // The map request is flushed before sleeping; poll wakes on display input or after 50 ms.
    XFlush(d);
    pollfd fd{display_.Fd(), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
  // Viewability is asked of the server, so it is right even when the wait ran out.
  Remapped();
  if (ReadsInput()) {
    // Keys typed at the saver go to it, not to the window that had the focus.
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    ReadRawInput();
    // Configured looks for RandR events only after this point.
    native_->randr_event = WatchMonitors(display_);
    native_->watches_monitors = true;
  }
}

void X11WindowHost::SendDrawing() {
  if (canvas_) canvas_->Flush();
}

std::optional<ScreenSize> X11WindowHost::TakeResize() {
  // Reading clears the pending size, so later calls return nothing until the next differing
  // ConfigureNotify.
  return std::exchange(resized_, std::nullopt);
}

bool X11WindowHost::TakeScreenChange() {
  return std::exchange(screen_changed_, false);
}

void X11WindowHost::Follow(ScreenSize size) {
  if (setup_.kind != X11WindowKind::kDaemon) return;
  // Only the daemon follows its window's size, placing the screen at origin 0,0.
  screen_ = MonitorInfo{Rect{0, 0, size.Width, size.Height}};
  width_ = size.Width;
  height_ = size.Height;
  if (canvas_) canvas_->SetSize(width_, height_);
}

void X11WindowHost::Exposed(const Rect& area, unsigned long serial) {
  // The serial goes along with the area so the canvas can place the loss against its own drawing.
  if (canvas_) canvas_->Lost(area, serial);
}

void X11WindowHost::RepaintExposed() {
  // A window that is gone is not repainted.
  if (canvas_ && !gone_) canvas_->RepaintLost();
}

void X11WindowHost::Remapped() {
  const auto info = display_.QueryWindow(window_);
  viewable_ = info && info->viewable;
  ShowSeen();
}

void X11WindowHost::ShowSeen() {
  if (canvas_) canvas_->SetSeen(Seen());
}

void X11WindowHost::Configured(void* raw) {
  XEvent& event = *static_cast<XEvent*>(raw);
  // RandR events are checked first and only set the flag read by TakeScreenChange.
  if (native_->watches_monitors && TakeMonitorEvent(display_, native_->randr_event, &event)) {
    screen_changed_ = true;
    return;
  }
  if (event.type != ConfigureNotify || watched_ == 0 || event.xconfigure.window != watched_) return;
  const ScreenSize size{event.xconfigure.width, event.xconfigure.height};
  const bool differs = size.Width != width_ || size.Height != height_;
  // A resize is noted only when the size differs or one is already pending. On an 800×600 host, a
  // ConfigureNotify at 800×600 notes nothing; 640×480 and then 800×600 before TakeResize leaves
  // 800×600 pending, so the last size wins.
  if (differs || resized_) resized_ = size;
}

void X11WindowHost::Handle(void* raw, SaverEvents& events) {
  XEvent& event = *static_cast<XEvent*>(raw);
  Display* d = display_.get();
  switch (event.type) {
    case GenericEvent:
      if (ReadsInput()) DispatchRawInput(&event, events);
      break;
    case KeyPress:
      if (TakesInput()) events.KeyDown(KeyStrokeOf(d, event.xkey.keycode, event.xkey.state));
      break;
    case ButtonPress:
      if (TakesInput()) events.MouseDown(MouseButtonOf(event.xbutton.button));
      break;
    case MotionNotify:
      // Screen coordinates: the pointer may cross from one saver window to another.
      if (TakesInput()) events.MouseMove(event.xmotion.x_root, event.xmotion.y_root);
      break;
    case ClientMessage:
      // Only 32-bit protocol messages from the window manager are read.
      if (event.xclient.message_type == native_->wm_protocols && event.xclient.format == 32) {
        const auto protocol = static_cast<Atom>(event.xclient.data.l[0]);
        if (protocol == native_->wm_delete) {
          events.CloseOrDestroy();
        } else if (protocol == native_->net_wm_ping) {
          XEvent reply = event;
          // The ping is answered by sending it back to the root with the window field set to the
          // root.
          reply.xclient.window = display_.Root();
          XSendEvent(d, display_.Root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
                     &reply);
        }
      }
      break;
    case DestroyNotify:
      // The run's first window goes with the run; another saver window's loss leaves it be.
      if (Owns(event.xdestroywindow.window) && !place_.companion) Gone(events);
      break;
    case VisibilityNotify: {
      if (!Owns(event.xvisibility.window) || !canvas_) break;
      const int state = event.xvisibility.state;
      // A foreign window's own children (the root's windows) may cover it unreported.
      if (OwnsWindow()) canvas_->SetObscured(state != VisibilityUnobscured);
      // A partly covered window still counts as seen; only full cover changes Seen's input here.
      fully_covered_ = state == VisibilityFullyObscured;
      ShowSeen();
      covered_ = TakesInput() && state != VisibilityUnobscured;  // raised again, within bounds
      break;
    }
    case MapNotify:
    case UnmapNotify:  // the window, or a preview's host
      // The server is asked again, so the seen state follows both the window's and its host's
      // mapping.
      if (Owns(event.type == MapNotify ? event.xmap.window : event.xunmap.window)) Remapped();
      break;
    case MappingNotify:
      // Keeps Xlib's keyboard mapping current after the layout changes.
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    case Expose:
      if (Owns(event.xexpose.window)) {
        const XExposeEvent& e = event.xexpose;
        // X gives origin and size; the rect holds edges, so x 10 with width 20 covers 10 to 30.
        Exposed(Rect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial);
      }
      break;
    case GraphicsExpose:  // a scroll's source that something covered
      if (Owns(event.xgraphicsexpose.drawable)) {
        const XGraphicsExposeEvent& e = event.xgraphicsexpose;
        Exposed(Rect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial);
      }
      break;
    default:
      // RandR events and ConfigureNotify reach Configured through here.
      Configured(&event);
      break;
  }
}

void X11WindowHost::Gone(SaverEvents& events) {
  // The close is reported once, even when a DestroyNotify and a window error both arrive.
  if (gone_) return;
  gone_ = true;
  events.CloseOrDestroy();
}

void X11WindowHost::CheckErrors(SaverEvents& events) {
  for (const X11Error& error : display_.TakeErrors()) {
    // Errors about its own window or the watched one that say the window no longer exists end the
    // run; all other errors are printed, three at most and none once gone.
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
