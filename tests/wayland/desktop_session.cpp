#include "desktop_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sway_session.h"

namespace cirrel::test {

namespace {

constexpr const char* kSocket = "cirrel-desktop";

// Starts a program as the compositor's user at the head of a process group of its own, so that
// what it starts and leaves behind (a shell forks helpers, a bus starts services) can end with it.
std::unique_ptr<Process> StartGroup(std::vector<std::string> argv,
                                    const std::vector<std::pair<std::string, std::string>>& env) {
  argv.insert(argv.begin(), "setsid");
  return std::make_unique<Process>(AsCompositorUser(argv), env);
}

// Asks the group to end, then kills what is left of it. The head is not reaped before that, so
// the group's number is still this one's.
void EndGroup(std::unique_ptr<Process>& head) {
  if (!head) return;
  const pid_t group = head->Pid();
  ::kill(-group, SIGTERM);
  WaitUntil(
      [&] {
        siginfo_t info{};
        return ::waitid(P_PID, group, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == group;
      },
      10s);
  ::kill(-group, SIGKILL);
  head->Wait(5s);
  head.reset();
}

}  // namespace

// ---- any desktop ----

DesktopSession::DesktopSession(std::vector<DesktopOutput> outputs, std::string socket)
    : outputs_(std::move(outputs)), socket_(std::move(socket)) {
  GiveToUnprivileged(runtime_.Path());
  GiveToUnprivileged(settings.Path());
  std::filesystem::permissions(runtime_.Path(), std::filesystem::perms::owner_all);
  // A session bus of the test's own, as a login session has one.
  const std::string bus_path = runtime_.Path() + "/bus";
  bus_address_ = "unix:path=" + bus_path;
  bus_ = StartGroup({"dbus-daemon", "--session", "--nofork", "--address=" + bus_address_},
                    std::vector<std::pair<std::string, std::string>>{
                        {"XDG_RUNTIME_DIR", runtime_.Path()}, {"HOME", runtime_.Path()}});
  if (!WaitUntil([&] { return std::filesystem::exists(bus_path); }, 20s))
    throw std::runtime_error("the session bus did not start: " + bus_->Err());
}

DesktopSession::~DesktopSession() {
  EndGroup(compositor_);
  EndGroup(bus_);  // with the services it started
}

void DesktopSession::Launch(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> vars = {
      {"XDG_RUNTIME_DIR", runtime_.Path()},
      {"HOME", runtime_.Path()},
      {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"SWAYSOCK", ""}};
  vars.insert(vars.end(), extra.begin(), extra.end());
  compositor_ = StartGroup(argv, vars);
  const bool up = WaitUntil(
      [&] {
        if (!compositor_->Running()) return true;
        if (!std::filesystem::exists(runtime_.Path() + "/" + socket_)) return false;
        for (const DesktopOutput& o : outputs_) {
          if (Screenshot(o).size() != static_cast<std::size_t>(o.width) * o.height) return false;
        }
        return true;
      },
      90s);
  if (!up || !compositor_->Running()) {
    throw std::runtime_error(argv.front() +
                             (up ? " ended at its start: " : " showed no outputs within 90 s: ") +
                             compositor_->Err());
  }
}

void DesktopSession::Quit() {
  EndGroup(compositor_);
}

std::vector<std::pair<std::string, std::string>> DesktopSession::Vars() const {
  return {{"XDG_RUNTIME_DIR", runtime_.Path()},
          {"HOME", runtime_.Path()},
          {"WAYLAND_DISPLAY", socket_},
          {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
          {"SWAYSOCK", ""},
          {"DISPLAY", ""},
          {"XSCREENSAVER_WINDOW", ""},
          {"CIRREL_CONFIG_DIR", settings.Path()}};
}

std::unique_ptr<Process> DesktopSession::Start(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& extra) {
  auto vars = Vars();
  vars.insert(vars.end(), extra.begin(), extra.end());
  return std::make_unique<Process>(AsCompositorUser(argv), vars);
}

int DesktopSession::Run(const std::vector<std::string>& argv) {
  auto tool = Start(argv);
  return tool->Wait(30s).value_or(-1);
}

std::unique_ptr<Process> DesktopSession::StartReady(const std::vector<std::string>& argv,
                                                    const std::string& ready) {
  auto program = Start(argv);
  const std::string line = ready + "\n";
  if (!WaitUntil(
          [&] { return program->Out().find(line) != std::string::npos || !program->Running(); },
          30s) ||
      !program->Running()) {
    throw std::runtime_error(argv.back() + " did not get ready: " + program->Err());
  }
  return program;
}

std::vector<std::string> DesktopSession::Bus(std::vector<std::string> args) const {
  // Debian's Python, which has the D-Bus module.
  args.insert(args.begin(), {"/usr/bin/python3", CIRREL_DESKTOP_BUS});
  return args;
}

std::string DesktopSession::Scratch(const std::string& suffix) {
  return runtime_.Path() + "/scratch-" + std::to_string(++files_) + suffix;
}

FrameDiff DesktopSession::WaitForFrame(const DesktopOutput& output,
                                       const std::vector<ColourRef>& expected,
                                       std::chrono::milliseconds limit) {
  FrameDiff diff;
  WaitUntil(
      [&] {
        diff = Compare(expected, Screenshot(output), output.width);
        return diff.differing == 0;
      },
      limit);
  return diff;
}

bool DesktopSession::WaitForRain(const DesktopOutput& output, std::size_t pixels,
                                 std::chrono::milliseconds limit) {
  return WaitUntil([&] { return CountNonBlack(Screenshot(output)) > pixels; }, limit);
}

// ---- KWin ----

namespace {

std::vector<DesktopOutput> VirtualOutputs(int width, int height, int count) {
  std::vector<DesktopOutput> outputs;
  for (int i = 0; i < count; ++i)
    outputs.push_back({"Virtual-" + std::to_string(i), width, height, i * width, 0});
  return outputs;
}

}  // namespace

KWinSession::KWinSession(int width, int height, int outputs)
    : DesktopSession(VirtualOutputs(width, height, outputs), kSocket) {
  // Debian's kwin_wayland carries a file capability (to raise its own scheduling limits) that a
  // container without that capability refuses to start; a copy without it is the same program.
  const std::string kwin = runtime_.Path() + "/kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
  std::filesystem::permissions(
      kwin, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
  // A session of its own: no lock screen, no global shortcuts, and the test's tools may use the
  // fake-input protocol and the screenshot interface, which KWin keeps for its own programs.
  Launch(
      {kwin, "--virtual", "--width", std::to_string(width), "--height", std::to_string(height),
       "--output-count", std::to_string(outputs), "--socket", socket_, "--no-lockscreen",
       "--no-global-shortcuts", "--no-kactivities"},
      {{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}, {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}});
}

KWinSession::~KWinSession() = default;

std::vector<ColourRef> KWinSession::Screenshot(const DesktopOutput& output) {
  const std::string path = Scratch(".ppm");
  if (Run(Bus({"kwin-shot", output.name, path})) != 0) return {};
  auto pixels = ReadPpm(path);
  std::filesystem::remove(path);
  return pixels;
}

bool KWinSession::Key(int code) {
  return Run({CIRREL_FAKE_INPUT, "key", std::to_string(code)}) == 0;
}

// ---- GNOME Shell ----

namespace {

std::vector<DesktopOutput> MetaOutputs(const std::vector<std::pair<int, int>>& sizes) {
  std::vector<DesktopOutput> outputs;
  int x = 0;
  for (const auto& [width, height] : sizes) {
    outputs.push_back({"Meta-" + std::to_string(outputs.size()), width, height, x, 0});
    x += width;
  }
  return outputs;
}

}  // namespace

GnomeSession::GnomeSession(const std::vector<std::pair<int, int>>& sizes)
    : DesktopSession(MetaOutputs(sizes), kSocket) {
  // The shell asks the system bus for logind and others where a system has them: a bus of its
  // own stands in, on which nobody answers.
  const std::string system_path = runtime_.Path() + "/system-bus";
  system_bus_ =
      StartGroup({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + system_path},
                 std::vector<std::pair<std::string, std::string>>{
                     {"XDG_RUNTIME_DIR", runtime_.Path()}, {"HOME", runtime_.Path()}});
  if (!WaitUntil([&] { return std::filesystem::exists(system_path); }, 20s))
    throw std::runtime_error("the stand-in system bus did not start: " + system_bus_->Err());
  // A user who has seen the shell's one-time warning that it has no lock screen here: its banner
  // would stay over the saver while nobody touches the pointer.
  const std::string shell_data = runtime_.Path() + "/.local/share/gnome-shell";
  std::filesystem::create_directories(shell_data);
  std::ofstream(shell_data + "/lock-warning-shown").close();
  GiveToUnprivileged(runtime_.Path());
  std::vector<std::string> argv = {"gnome-shell", "--headless",        "--wayland",
                                   "--no-x11",    "--wayland-display", socket_};
  for (const auto& [width, height] : sizes)
    argv.insert(argv.end(),
                {"--virtual-monitor", std::to_string(width) + "x" + std::to_string(height)});
  Launch(argv, {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + system_path},
                {"GSETTINGS_BACKEND", "memory"},
                {"NO_AT_BRIDGE", "1"},
                {"GTK_A11Y", "none"}});
  if (Run(Bus({"gnome-overview-off"})) != 0)
    throw std::runtime_error("the shell's overview did not close: " + compositor_->Err());
  // The remote-desktop session's keyboard and pointer join the seat for the whole test.
  input_fifo_ = runtime_.Path() + "/input";
  if (::mkfifo(input_fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  GiveToUnprivileged(runtime_.Path());
  input_ = Start(Bus({"gnome-input", input_fifo_}));
  // Should the helper end, a write to its FIFO fails instead of killing the test.
  std::signal(SIGPIPE, SIG_IGN);
  // Open for writing once the helper reads (a non-blocking open fails until then).
  WaitUntil(
      [&] {
        input_fd_.Reset(::open(input_fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return input_fd_.valid() || !input_->Running();
      },
      30s);
  if (!input_fd_.valid()) throw std::runtime_error("no remote-desktop session: " + input_->Err());
  // The session's keyboard and pointer join the seat with their first events: a Shift pressed and
  // released, and the pointer put in the first monitor's bottom right corner (the top left one
  // would open the overview).
  if (!Input("keysym 0xffe1") || !Input("move 10000 10000"))
    throw std::runtime_error("the remote-desktop session takes no input: " + input_->Err());
}

GnomeSession::~GnomeSession() {
  input_fd_.Reset();  // the helper ends its session and itself
  if (input_) input_->Wait(10s);
  input_.reset();
  EndGroup(compositor_);
  EndGroup(system_bus_);
}

std::vector<ColourRef> GnomeSession::Screenshot(const DesktopOutput& output) {
  const std::string path = Scratch(".ppm");
  if (Run(Bus({"gnome-shot", std::to_string(output.x), std::to_string(output.y),
               std::to_string(output.width), std::to_string(output.height), path})) != 0) {
    return {};
  }
  auto pixels = ReadPpm(path);
  std::filesystem::remove(path);
  return pixels;
}

bool GnomeSession::Input(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(input_fd_.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return false;
  const std::string done = "done " + std::to_string(++inputs_) + "\n";
  return WaitUntil([&] { return input_->Out().find(done) != std::string::npos; }, 30s);
}

std::unique_ptr<Process> GnomeSession::StartSessionManager() {
  return StartReady(Bus({"gnome-session-manager"}), "ready");
}

std::unique_ptr<Process> GnomeSession::InhibitIdle() {
  return StartReady(Bus({"gnome-inhibit-idle"}), "inhibits");
}

bool GnomeSession::KeepOnly(const std::string& name) {
  return Run(Bus({"gnome-only", name})) == 0;
}

}  // namespace cirrel::test
