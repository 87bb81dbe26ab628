/*
 * Support code for the X11 tests: it starts child processes with a changed environment and their
 * output caught in files, runs a private Xvfb server, gives an Xlib client that finds, moves, maps
 * and queries the saver's windows, and draws expected frames on a memory canvas to compare with
 * pixels read back from the server. Many of its waits go through WaitUntil, which checks a
 * condition every 20 ms until a time limit. Process and Xvfb own their child process and reap it
 * on destruction. PollsWithTimeLimit reads the kernel's view of a blocked process to tell whether
 * its poll has a time limit.
 */
#include "x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/settings_file.h"

// The process's own environment: Environment copies it for children, and Xvfb is started with it
// unchanged.
extern char** environ;

namespace cirrel::test {

namespace {

// The pointers point into the strings' own buffers and end with a null, as posix_spawn wants for
// argv and envp, so `texts` must stay alive and unchanged until the spawn call returns.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An empty value removes the variable rather than setting it empty; for example
// {"WAYLAND_DISPLAY", ""} unsets it. Entries without '=' are dropped, and the result is sorted by
// name because it comes from a std::map.
std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : vars)
    texts.push_back(name + "=" + value);
  return texts;
}

// Follows the shell's rule: a normal exit gives its status, and a death by signal gives 128 plus
// the signal, so SIGKILL (9) gives 137. Any other status gives -1.
int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A file that cannot be opened reads as "", the same as an empty file.
std::string ReadFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The instance name of the window's class, or "".
std::string ClassNameOf(Display* display, Window window) {
  // XGetClassHint returns zero when the window has no class hint or no longer exists; the error
  // handler installed by XClient keeps the second case from ending the process.
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return "";
  std::string name = hint.res_name ? hint.res_name : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

// The saver's windows carry this class.
bool IsSaverWindow(Display* display, Window window) {
  return ClassNameOf(display, window) == "cirrel";
}

// Scales each channel to 8 bits using the image's masks. For a 5-bit mask 0xF800 (shift 11) and a
// field value of 31, the result is 31 << 3 = 248; wider fields keep their top 8 bits, and a zero
// mask gives 0.
ColourRef ColourOf(const XImage* image, unsigned long pixel) {
  const auto channel = [pixel](unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
  };
  return RGBColor(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
}

// Installed by XClient so that requests on vanished windows simply fail, instead of reaching
// Xlib's default handler, which ends the process.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

// The condition is checked before the deadline, so a limit of 0 still checks once;
// Process::Running depends on that.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// True only if every check over the span finds the condition true. A single false ends the wait
// early. A change that comes and goes between two 20 ms checks goes unseen.
bool KeepsHolding(const std::function<bool()>& holds, std::chrono::milliseconds span) {
  return !WaitUntil([&] { return !holds(); }, span);
}

namespace {

// Whether the process is blocked in its loop's poll, and whether with a time limit. The loop
// watches the display and the signal pipe; a wait on one descriptor alone is not the loop's (the
// display library waiting for a reply, say).
std::optional<bool> PollsWithTimeLimit(pid_t pid) {
  // The system call the process is blocked in and its arguments, as the kernel shows them.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  // /proc/<pid>/syscall holds the call number in decimal, then its arguments in hex. For a thread
  // that is running, there is no number to read, so the extraction fails and the result is
  // "unknown". For getpid() the file describes the main thread.
  long number = -1;
  std::array<unsigned long long, 3> args{};
  if (!(in >> number >> std::hex >> args[0] >> args[1] >> args[2])) return std::nullopt;
  // For both poll and ppoll the second argument is the descriptor count; fewer than two cannot be
  // the loop's wait.
  if (args[1] < 2) return std::nullopt;  // the count of descriptors
  // For poll the third argument is the timeout in ms. Its 64-bit text for -1 casts back to -1,
  // meaning no limit.
  if (number == SYS_poll) return static_cast<int>(args[2]) >= 0;
  // For ppoll the third argument points to a timespec, and a null pointer means no limit.
  if (number == SYS_ppoll) return args[2] != 0;  // a time limit given
  return std::nullopt;
}

}  // namespace

// False when the state is unknown, so only a seen unlimited poll on two or more descriptors
// counts.
bool WaitsForEventsOnly(pid_t pid) {
  const auto limited = PollsWithTimeLimit(pid);
  return limited && !*limited;
}

// An unknown state counts as "no time limit".
bool WaitsWithTimeLimit(pid_t pid) {
  return PollsWithTimeLimit(pid).value_or(false);
}

// ---- processes ----

Process::Process(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& env) {
  // The child reads from /dev/null and writes stdout and stderr to files in output_, which Out and
  // Err read back at any time.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string out = output_.Path() + "/out", err = output_.Path() + "/err";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Mutable copies, because Pointers hands out non-const char pointers into them; they must
  // outlive posix_spawnp.
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = Environment(env);
  const auto arg_pointers = Pointers(args);
  const auto var_pointers = Pointers(vars);
  const int failed = posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(),
                                  var_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // Failure throws, so a Process that exists always has a started child.
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

// Kills a child that is still running and reaps it for up to 5 s, so no zombie outlives the test.
Process::~Process() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Wait(5s);
  }
}

// Wait(0ms) makes a single non-blocking waitpid check.
bool Process::Running() {
  return !Wait(0ms);
}

// The exit code is cached because waitpid can reap a child only once; later calls return the
// cache. nullopt means the child was still running when the limit passed.
std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
  if (code_) return code_;
  WaitUntil(
      [this] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) code_ = CodeOf(status);
        return code_.has_value();
      },
      limit);
  return code_;
}

// After reaping, the pid may belong to another process, so no signal is sent.
void Process::Signal(int signal) {
  if (!code_) ::kill(pid_, signal);
}

std::string Process::Out() const {
  return ReadFile(output_.Path() + "/out");
}
std::string Process::Err() const {
  return ReadFile(output_.Path() + "/err");
}

// -1 when the tool has not finished within 30 s; the Process destructor then kills it. Only
// DISPLAY is changed in the tool's environment.
int RunTool(const std::string& display, const std::vector<std::string>& argv) {
  Process tool(argv, {{"DISPLAY", display}});
  return tool.Wait(30s).value_or(-1);
}

bool SplitIntoTwoMonitors(const std::string& display) {
  const auto monitor = [&](const std::string& name, const std::string& place,
                           const std::string& output) {
    // xrandr's geometry is width/mm x height/mm plus an offset, so this gives two 1280x720
    // monitors side by side at x 0 and x 1280.
    return RunTool(display, {"xrandr", "--setmonitor", name, "1280/338x720/190" + place, output});
  };
  // The second monitor is not attempted if the first fails.
  return monitor("left", "+0+0", "screen") == 0 && monitor("right", "+1280+0", "none") == 0;
}

std::string CirrelPath() {
  return CIRREL_BINARY;
}

// The empty values make Environment remove XSCREENSAVER_WINDOW and WAYLAND_DISPLAY from the
// child's environment.
std::vector<std::pair<std::string, std::string>> SaverEnv::Vars() const {
  return {{"DISPLAY", display},
          {"CIRREL_CONFIG_DIR", settings.Path()},
          {"XDG_RUNTIME_DIR", runtime.Path()},
          {"XSCREENSAVER_WINDOW", ""},
          {"WAYLAND_DISPLAY", ""}};  // the X11 program, also inside a Wayland session
}

// ---- Xvfb ----

Xvfb::Xvfb(const std::string& screen) {
  // With -displayfd, Xvfb picks a free display number and writes it, ending with a newline, to the
  // pipe's write end, which the child inherits.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  const auto pointers = Pointers(args);
  const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  // Reads in 100 ms polls for up to 30 s until a newline arrives; "99\n" gives the name ":99".
  // End-of-file or a read error stops early.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{fds[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  // The destructor does not run when a constructor throws, so the child is killed and reaped here.
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ':' + number.substr(0, number.find('\n'));
}

// SIGTERM with 10 s to exit, then SIGKILL and a blocking wait.
Xvfb::~Xvfb() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 10s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

// ---- the X client ----

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (!display_) throw std::runtime_error("cannot open " + display);
  // Xlib's error handler is global to the process, not per connection.
  XSetErrorHandler(IgnoreErrors);
}

XClient::~XClient() {
  XCloseDisplay(display_);
}

std::vector<Window> XClient::Children(Window parent) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> list;
  // A failed query leaves the list empty.
  if (XQueryTree(display_, parent, &root, &up, &children, &count)) {
    list.assign(children, children + count);
    if (children) XFree(children);
  }
  return list;
}

// Only direct children of `parent` are searched, and the first viewable one with the instance name
// "cirrel" wins.
std::optional<Window> XClient::SaverWindow(Window parent) {
  for (const Window child : Children(parent)) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, child, &attributes) && attributes.map_state == IsViewable &&
        IsSaverWindow(display_, child)) {
      return child;
    }
  }
  return std::nullopt;
}

std::optional<Window> XClient::WaitForSaverWindow(Window parent, std::chrono::milliseconds limit) {
  std::optional<Window> found;
  // `found` keeps the last attempt, so a timeout returns nullopt.
  WaitUntil([&] { return (found = SaverWindow(parent)).has_value(); }, limit);
  return found;
}

Geometry XClient::GeometryOf(Window window) {
  XWindowAttributes attributes{};
  // A failed request leaves the zeroed attributes, so the geometry reads as all zeros. x and y are
  // relative to the parent.
  XGetWindowAttributes(display_, window, &attributes);
  return Geometry{attributes.x, attributes.y, attributes.width, attributes.height};
}

bool XClient::OverrideRedirect(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  return attributes.override_redirect != 0;
}

std::string XClient::ClassName(Window window) {
  return ClassNameOf(display_, window);
}

bool XClient::Viewable(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

bool XClient::Exists(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) != 0;
}

std::vector<ColourRef> XClient::Pixels(Window window, int x, int y, int width, int height) {
  std::vector<ColourRef> colours;
  // Pixels come out row by row, index = row * width + col, which is the order Compare and
  // WaitForArea expect. A failed XGetImage, such as an area outside the window, gives an empty
  // vector.
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return colours;
  colours.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      colours.push_back(ColourOf(image, XGetPixel(image, col, row)));
    }
  }
  XDestroyImage(image);
  return colours;
}

Window XClient::CreateWindow(int width, int height, int x, int y) {
  const int screen = DefaultScreen(display_);
  const Window window = XCreateSimpleWindow(
      display_, Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
      BlackPixel(display_, screen), BlackPixel(display_, screen));
  // Waits for MapNotify so the window is mapped before returning, then stops listening so later
  // events do not pile up in this client's queue.
  XSelectInput(display_, window, StructureNotifyMask);
  XMapWindow(display_, window);
  XEvent event;
  do {
    XWindowEvent(display_, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  XSelectInput(display_, window, NoEventMask);
  XSync(display_, False);
  return window;
}

void XClient::Resize(Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The sync ensures the server has applied the change before the caller looks again; Destroy,
  // Unmap and Map do the same.
  XSync(display_, False);
}

void XClient::Destroy(Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XClient::Unmap(Window window) {
  XUnmapWindow(display_, window);
  XSync(display_, False);
}

void XClient::Map(Window window) {
  XMapWindow(display_, window);
  XSync(display_, False);
}

void XClient::AskToClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // The WM_PROTOCOLS/WM_DELETE_WINDOW message a window manager sends. With an empty event mask, X
  // delivers it to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

bool XClient::Ping(Window window, std::chrono::milliseconds limit, long mask) {
  // Each call gets a new stamp, so a late reply to an earlier ping is not taken as this one's
  // answer.
  static long serial = 1000;
  const long stamp = ++serial;
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  // A window answers _NET_WM_PING by sending the message back to the root window, so the root's
  // substructure events are selected to receive it.
  XSelectInput(display_, Root(), SubstructureNotifyMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display_, window, False, mask, &event);
  XFlush(display_);
  bool answered = false;
  WaitUntil(
      [&] {
        XEvent reply;
        // Drains ClientMessages on the root until the matching reply; others are dropped.
        while (!answered && XCheckTypedWindowEvent(display_, Root(), ClientMessage, &reply)) {
          answered = reply.xclient.message_type == protocols &&
                     static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                     reply.xclient.data.l[1] == stamp;
        }
        return answered;
      },
      limit);
  XSelectInput(display_, Root(), NoEventMask);
  // Discards whatever is left in the queue so it cannot reach a later call.
  XSync(display_, True);
  return answered;
}

bool XClient::PointerInvisible() {
  // XFixes gives the cursor as ARGB values with alpha in bits 24 to 31. The pointer counts as
  // invisible only if every pixel is fully transparent. No image gives false.
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (!image) return false;
  bool invisible = true;
  for (int i = 0; i < image->width * image->height; ++i) {
    if ((image->pixels[i] >> 24) != 0) invisible = false;
  }
  XFree(image);
  return invisible;
}

// ---- frames ----

FrameSpec FullScreenFrame(int width, int height, std::uint32_t seed, std::int64_t ticks) {
  FrameSpec spec;
  // Screen and window are the same size; the other fields keep FrameSpec's defaults.
  spec.screen_width = spec.window_width = width;
  spec.screen_height = spec.window_height = height;
  spec.seed = seed;
  spec.ticks = ticks;
  return spec;
}

std::vector<ColourRef> MemoryFrame(const std::string& settings_dir, const FrameSpec& spec) {
  // The same settings files, where they exist, are copied into the rig's own folder, so the memory
  // frame is drawn with the settings the on-screen run uses.
  SaverRig rig(spec.screen_width, spec.screen_height, spec.mode, spec.seed, spec.scale);
  for (const char* name : {"settings.reg", "CONTROL.INI"}) {
    const std::filesystem::path file = std::filesystem::path(settings_dir) / name;
    if (std::filesystem::exists(file))
      std::filesystem::copy_file(file, rig.dir.Path() + "/" + name);
  }
  rig.form->Create();
  // A preview window takes its own size; a saver covers the screen.
  if (spec.mode == RunMode::kPreview)
    rig.host.SetBounds(0, 0, spec.window_width, spec.window_height);
  rig.form->Show();
  rig.form->Activate();
  // Each tick advances the form once; the frame is read row by row, like XClient::Pixels.
  for (std::int64_t i = 0; i < spec.ticks; ++i)
    rig.form->Tick();
  std::vector<ColourRef> frame;
  const MemoryCanvas& canvas = rig.host.Surface();
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x)
      frame.push_back(canvas.Pixel(x, y));
  }
  return frame;
}

// The rains of a run over monitors of the given sizes, the primary's first, as the memory canvas
// draws them with the settings in `settings_dir`.
std::vector<std::vector<ColourRef>> GroupFrames(const std::string& settings_dir,
                                                const std::vector<ScreenSize>& screens,
                                                std::uint32_t seed, int ticks) {
  GroupRig rig(settings_dir, seed);
  rig.Run(screens, ticks);
  std::vector<std::vector<ColourRef>> frames;
  // One frame per host, in the order of rig.hosts.
  for (const auto& host : rig.hosts) {
    std::vector<ColourRef> frame;
    const MemoryCanvas& canvas = host->Surface();
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x)
        frame.push_back(canvas.Pixel(x, y));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

FrameDiff Compare(const std::vector<ColourRef>& expected, const std::vector<ColourRef>& actual,
                  int width) {
  FrameDiff diff;
  // A size mismatch counts every pixel of the longer frame as differing and records no first
  // position.
  if (expected.size() != actual.size()) {
    diff.differing = std::max(expected.size(), actual.size());
    return diff;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (diff.differing++ == 0) {
      // With width 4, index 6 gives (2, 1).
      diff.first_x = static_cast<int>(i % static_cast<std::size_t>(width));
      diff.first_y = static_cast<int>(i / static_cast<std::size_t>(width));
      diff.expected = expected[i];
      diff.actual = actual[i];
    }
  }
  return diff;
}

std::string Describe(const FrameDiff& diff) {
  std::ostringstream text;
  text << diff.differing << " pixels differ";
  // The position is added only when first_x is non-negative, which Compare ensures whenever it
  // records a first difference.
  if (diff.first_x >= 0) {
    text << ", first at (" << diff.first_x << ", " << diff.first_y << "): expected 0x" << std::hex
         << diff.expected << ", got 0x" << diff.actual;
  }
  return text.str();
}

FrameDiff WaitForArea(XClient& client, Window window, const Geometry& area,
                      const std::vector<ColourRef>& expected) {
  FrameDiff diff;
  // Reads the area again on each check for up to 30 s. The last comparison is returned, so a
  // failure can be reported with Describe.
  WaitUntil(
      [&] {
        diff = Compare(expected, client.Pixels(window, area.x, area.y, area.width, area.height),
                       area.width);
        return diff.differing == 0;
      },
      30s);
  return diff;
}

std::size_t CountNonBlack(const std::vector<ColourRef>& frame) {
  return static_cast<std::size_t>(
      std::count_if(frame.begin(), frame.end(), [](ColourRef c) { return c != kBlack; }));
}

int SaversStarted(const Process& watcher) {
  const std::string err = watcher.Err();
  int count = 0;
  // Reads the watcher's stderr afresh on each call and counts each line containing the phrase, so
  // the count only grows while the watcher runs.
  for (auto at = err.find("the saver starts"); at != std::string::npos;
       at = err.find("the saver starts", at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace cirrel::test
