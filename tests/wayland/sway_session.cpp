/*
 * Starts sway for a test with a generated config in a runtime folder that may be shared, finds the
 * sway by the socket files that appear after its start, and waits for a pointer on its seat before
 * anything else runs. Launch must set socket_ and ipc_ first, because Vars, Start, Swaymsg,
 * Screenshot and the polling helpers all build on them. Every tool runs through Start, as the
 * compositor's user and with the session's variables. A nested sway gives its orders to the outer
 * one before it launches, so those orders apply to the windows it creates.
 */
#include "sway_session.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cirrel::test {

namespace {

// Used as both the user id and the group id given to setpriv.
constexpr const char* kNobodyId = "65534";

// Bare file names, not paths; directory_iterator throws if the folder is missing.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// The name in `dir` with the prefix and suffix that was not among `before`.
std::string Find(const std::string& dir, const std::string& prefix, const std::string& suffix,
                 const std::vector<std::string>& before) {
  // An empty suffix matches any name. Names containing ".lock" are skipped, so a socket's lock
  // file never passes for the socket. The first new match in directory order wins.
  for (const std::string& name : Entries(dir)) {
    if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        name.find(".lock") == std::string::npos &&
        std::find(before.begin(), before.end(), name) == before.end()) {
      return name;
    }
  }
  // An empty result means not yet; the caller keeps polling.
  return "";
}

}  // namespace

std::vector<ColourRef> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Consumes the single whitespace byte that separates the header from the pixel bytes.
  in.get();
  if (magic != "P6" || max != 255 || width <= 0 || height <= 0) return {};
  // For example, 640x480 needs 921600 bytes, which become 307200 colours; a short file fails the
  // check below and gives an empty result.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return {};
  std::vector<ColourRef> pixels;
  pixels.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i < bytes.size(); i += 3)
    pixels.push_back(RGBColor(bytes[i], bytes[i + 1], bytes[i + 2]));
  return pixels;
}

std::vector<std::string> AsCompositorUser(std::vector<std::string> argv) {
  // Without root the argv is returned unchanged.
  if (::geteuid() != 0) return argv;
  // The "--" stops setpriv from reading the program's own options: {"sway","-c",f} becomes
  // setpriv, the two ids, --clear-groups, "--", sway, -c, f.
  std::vector<std::string> dropped = {"setpriv", std::string("--reuid=") + kNobodyId,
                                      std::string("--regid=") + kNobodyId, "--clear-groups", "--"};
  dropped.insert(dropped.end(), argv.begin(), argv.end());
  return dropped;
}

HeadlessSway::HeadlessSway(std::vector<SwayOutput> outputs, const HeadlessSway* beside)
    : runtime_(beside ? beside->runtime_ : std::make_shared<TempDir>()) {
  Launch(outputs, {{"WAYLAND_DISPLAY", ""},
                   {"WLR_BACKENDS", "headless"},
                   {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs.size())},
                   {"WLR_LIBINPUT_NO_DEVICES", "1"}});
}

HeadlessSway::HeadlessSway(std::vector<SwayOutput> outputs, Nested nested)
    : runtime_(nested.outer.runtime_), outer_(&nested.outer) {
  // The outputs' windows float at the sizes the nested sway gives them, without borders, and
  // the outer's pointer rests at its far corner, off them (a pointer over one would move the
  // nested sway's pointer).
  const auto ready =
      outer_->Swaymsg({"for_window", "[app_id=\"^wlroots$\"]", "\"floating enable, border none\""});
  // Both orders must succeed before launch, or the nested outputs' windows would not float or the
  // pointer could sit over them.
  if (!ready || !outer_->Swaymsg({"seat", "-", "cursor", "set", "10000", "10000"})) {
    throw std::runtime_error("the outer sway does not take its orders");
  }
  Launch(outputs, {{"WAYLAND_DISPLAY", outer_->socket_},
                   {"WLR_BACKENDS", "wayland"},
                   {"WLR_WL_OUTPUTS", std::to_string(outputs.size())}});
  // Side by side in the outer as in the nested layout, so that every one is seen and drawn.
  for (const SwayOutput& o : outputs) {
    // The windows appear after Launch returns, so the move is retried until swaymsg exits 0,
    // meaning its criteria found the window.
    const bool placed = WaitUntil([&] {
      return outer_
          ->Swaymsg({"[title=\"^wlroots - " + o.name + "$\"]", "move", "position",
                     std::to_string(o.x), std::to_string(o.y)})
          .has_value();
    });
    if (!placed) throw std::runtime_error("no window in the outer sway for " + o.name);
  }
}

void HeadlessSway::Launch(const std::vector<SwayOutput>& outputs,
                          const std::vector<std::pair<std::string, std::string>>& backend) {
  // The snapshot comes before sway starts, so Find only sees this sway's files even when another
  // sway shares the folder.
  const std::vector<std::string> before = Entries(runtime_->Path());
  // The entry count also keeps the config names of two sways in one folder apart.
  const std::string config_name = "sway-" + std::to_string(before.size()) + ".conf";
  std::ostringstream config;
  config << "xwayland disable\n";
  for (const SwayOutput& o : outputs) {
    config << "output " << o.name << " mode " << o.width << 'x' << o.height << " position " << o.x
           << ' ' << o.y << " scale 1\n";
  }
  runtime_->Write(config_name, config.str());
  GiveToUnprivileged(runtime_->Path());
  GiveToUnprivileged(settings.Path());
  // Set after the hand-over, so the new owner gets full access and others get none.
  std::filesystem::permissions(runtime_->Path(), std::filesystem::perms::owner_all);
  std::vector<std::pair<std::string, std::string>> vars = {{"XDG_RUNTIME_DIR", runtime_->Path()},
                                                           {"HOME", runtime_->Path()},
                                                           {"DISPLAY", ""},
                                                           {"SWAYSOCK", ""},
                                                           {"WLR_RENDERER", "pixman"}};
  vars.insert(vars.end(), backend.begin(), backend.end());
  sway_ = std::make_unique<Process>(
      AsCompositorUser({"sway", "-c", runtime_->Path() + "/" + config_name}), vars);
  const bool up = WaitUntil(
      [&] {
        socket_ = Find(runtime_->Path(), "wayland-", "", before);
        ipc_ = Find(runtime_->Path(), "sway-ipc.", ".sock", before);
        return !socket_.empty() && !ipc_.empty();
      },
      20s);
  if (!up) throw std::runtime_error("sway did not start: " + sway_->Err());
  // Started only after socket_ is known, because Start passes it in Vars.
  pointer_ = Start({CIRREL_POINTER_DEVICE});
  const bool pointer = WaitUntil([&] {
    const auto seats = Swaymsg({"-t", "get_seats"});
    // Capabilities form a bitmask, and 1 and 3 both include the pointer bit.
    return seats && (seats->find("\"capabilities\": 1") != std::string::npos ||
                     seats->find("\"capabilities\": 3") != std::string::npos);
  });
  if (!pointer) throw std::runtime_error("no pointer on the seat: " + pointer_->Err());
}

HeadlessSway::~HeadlessSway() {
  // The pointer device ends before its compositor.
  pointer_.reset();
  if (sway_) {
    sway_->Signal(SIGTERM);
    sway_->Wait(5s);
  }
}

std::vector<std::pair<std::string, std::string>> HeadlessSway::Vars() const {
  return {{"XDG_RUNTIME_DIR", runtime_->Path()},
          {"HOME", runtime_->Path()},
          {"WAYLAND_DISPLAY", socket_},
          {"SWAYSOCK", runtime_->Path() + "/" + ipc_},
          {"DISPLAY", ""},
          {"XSCREENSAVER_WINDOW", ""},
          {"CIRREL_CONFIG_DIR", settings.Path()}};
}

std::unique_ptr<Process> HeadlessSway::Start(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& extra) {
  auto vars = Vars();
  vars.insert(vars.end(), extra.begin(), extra.end());
  return std::make_unique<Process>(AsCompositorUser(argv), vars);
}

int HeadlessSway::Run(const std::vector<std::string>& argv) {
  auto tool = Start(argv);
  // A tool still running after 20 s counts as -1.
  return tool->Wait(20s).value_or(-1);
}

std::optional<std::string> HeadlessSway::Swaymsg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto tool = Start(argv);
  // Gives nothing both on a nonzero exit and on a timeout, since an empty optional is not 0.
  if (tool->Wait(20s) != 0) return std::nullopt;
  return tool->Out();
}

bool HeadlessSway::Unplug(const std::string& output) {
  // Always false for a sway that is not nested.
  return outer_ && outer_->Swaymsg({"[title=\"^wlroots - " + output + "$\"]", "kill"}).has_value();
}

std::vector<ColourRef> HeadlessSway::Screenshot(const std::string& output, bool with_pointer) {
  const std::string path =
      runtime_->Path() + "/shot-" + socket_ + "-" + std::to_string(++shots_) + ".ppm";
  std::vector<std::string> argv = {"grim", "-t", "ppm", "-o", output};
  if (with_pointer) argv.push_back("-c");
  argv.push_back(path);
  // When grim fails, nothing is read and no file is removed.
  if (Run(argv) != 0) return {};
  auto pixels = ReadPpm(path);
  std::filesystem::remove(path);
  return pixels;
}

FrameDiff HeadlessSway::WaitForFrame(const std::string& output,
                                     const std::vector<ColourRef>& expected, int width,
                                     std::chrono::milliseconds limit) {
  FrameDiff diff;
  // The poll's own result is ignored; the caller judges by diff.differing from the last look.
  WaitUntil(
      [&] {
        diff = Compare(expected, Screenshot(output), width);
        return diff.differing == 0;
      },
      limit);
  return diff;
}

bool HeadlessSway::WaitForRain(const std::string& output, std::size_t pixels,
                               std::chrono::milliseconds limit) {
  // Strictly more than `pixels`, so 0 means any non-black pixel at all.
  return WaitUntil([&] { return CountNonBlack(Screenshot(output)) > pixels; }, limit);
}

}  // namespace cirrel::test
