#pragma once

// Shared pieces of the unit tests: a throwaway settings folder, settings.reg text, and a saver on
// the memory canvas with a known seed.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_window.h"
#include "platform/posix/settings_file.h"
#include "saver/saver_group.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "startup/saver_launch.h"

namespace cirrel::test {

// A REG_DWORD's data as settings.reg writes it.
std::string Dword(std::int32_t v);

class TempDir {
 public:
  // A new folder under parent, or under the system's temporary folder when parent is empty.
  explicit TempDir(const std::string& parent = "");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// settings.reg text with the given lines (each `"Name"=data`) in the saver's key.
std::string SettingsText(const std::vector<std::string>& lines);

// All 23 values as the dialog would store them for the given changes over these base values;
// "GlyphSet" and "RainColour", which the dialog leaves alone, only when changed. Data "<absent>"
// leaves a value out.
std::vector<std::string> StoredValues(
    const std::vector<std::pair<std::string, std::string>>& changes);

// Whether a grid dump (`--dump-grid`) shows rain: glyphs on the grid and streams falling.
bool DumpShowsRain(const std::string& dump);

// The value lines of a settings file, sorted: what it stores, whatever the order.
std::vector<std::string> SortedValueLines(const std::string& file);

// Runs the function in a forked child process and returns what it returned (an exception as
// "raised: " and its message), or nothing when the child ended with kChildCannotStart before it
// could run (it calls _exit with it when the set-up the test needs is refused).
constexpr int kChildCannotStart = 3;
std::optional<std::string> RunInChild(const std::function<std::string()>& run);

// Runs the function in a child process that has no right to read or write what it does not own:
// as the user nobody when the tests run as root (whom file modes do not stop), else as the test's
// own user. Returns the function's report (empty when all held), or nothing when the child could
// not give up root's rights.
std::optional<std::string> RunUnprivileged(const std::function<std::string()>& run);

// Hands the folder and everything in it to the user RunUnprivileged runs as.
void GiveToUnprivileged(const std::string& path);

// Runs the function in a child process with a mount namespace of its own, in which /run/user is
// an empty tmpfs holding only this user's private /run/user/UID, as a login session makes it; the
// programs it starts see the same. Nothing when that cannot be set up (not root, no namespaces).
std::optional<std::string> RunWithSessionRuntime(const std::function<std::string()>& run);

// An abstract local socket "@<name>" bound and listened on by the user nobody in a child process
// that never accepts, for as long as the object lives; with `fill_queue`, its queue of waiting
// connections is full. Ready is false when the child could not set it up (the tests not root).
class OtherUsersSocket {
 public:
  OtherUsersSocket(const std::string& name, bool fill_queue);
  OtherUsersSocket(const OtherUsersSocket&) = delete;
  OtherUsersSocket& operator=(const OtherUsersSocket&) = delete;
  ~OtherUsersSocket();
  bool Ready() const { return ready_; }

 private:
  pid_t child_ = -1;
  int done_ = -1;  // closing it ends the child
  bool ready_ = false;
};

// Sets a scene up: the change made to the rain's state, put back as a saved state.
template <typename Change>
void EditState(Rain& rain, Change change) {
  RainState state = rain.State();
  change(state);
  rain.Restore(state);
}

struct SaverRig {
  explicit SaverRig(int width = 1024, int height = 768, RunMode mode = RunMode::kSaver,
                    std::uint32_t seed = 1, double scale = 1.0);

  // Create, Show and Activate, as the saver's start does.
  void Start();
  std::uint32_t Colour(int x, int y) const { return host.Surface().Pixel(x, y); }
  Rain& rain() { return form->rain(); }
  // Sets a scene up: the change made to the rain's state, put back as a saved state.
  template <typename Change>
  void Edit(Change change) {
    EditState(form->rain(), change);
  }

  TempDir dir;
  MemoryBackend backend;
  MemoryWindowHost host;
  FixedSeed seeds;
  RandomGenerator random;
  SettingsFileRegistry registry;
  FileProfiles profiles;
  PaletteSession palette;
  std::unique_ptr<SaverWindow> form;
};

// The rains of one full-screen run over memory windows, the primary's first, with the settings
// in a given folder: Run makes them, starts them as a run does (every rain created, then shown,
// then activated) and ticks them.
// A windowed run's display with no display: memory windows of the given sizes, and a script of
// steps that Wait plays one by one (each can tick, send input, add or remove windows); the run
// ends when a rain has asked to end or the script is over.
class ScriptedDisplay : public SaverDisplay {
 public:
  using Step = std::function<void(SaverRun&)>;
  ScriptedDisplay(MemoryBackend& backend, std::vector<ScreenSize> screens,
                  std::vector<Step> steps = {});

  void Open(SaverRun& run) override;
  void Place() override;
  void Show() override;
  bool Wait(SaverRun& run) override;
  void Present() override { ++presents; }

  // A window of the same kind, for a step to add.
  MemoryWindowHost& NewWindow(ScreenSize screen);
  bool Ended() const;

  std::vector<std::unique_ptr<MemoryWindowHost>> hosts;
  std::size_t steps_run = 0;
  int places = 0, shows = 0, presents = 0;
  std::function<void()> on_place, on_show;  // to look at the run's state at those points

 private:
  MemoryBackend& backend_;
  std::vector<ScreenSize> screens_;
  std::vector<Step> steps_;
};

// The rains of a run over memory windows of the given sizes, the primary's first, after `ticks`
// ticks of the windowed run.
struct GroupRig {
  GroupRig(const std::string& settings_dir, std::uint32_t seed);
  void Run(const std::vector<ScreenSize>& screens, int ticks);
  // The grid of rain i, as the grid dump writes it.
  std::string Dump(std::size_t i);

  MemoryBackend backend;
  FixedSeed seeds;
  SettingsFileRegistry registry;
  FileProfiles profiles;
  SaverRun run{RunMode::kSaver, seeds, registry, profiles};
  std::unique_ptr<ScriptedDisplay> display;
  std::vector<MemoryWindowHost*> hosts;  // the primary's first
};

// The request with its settings in `dir`.
inline LaunchRequest InFolder(LaunchRequest request, const std::string& dir) {
  request.settings_dir = dir;
  return request;
}

// The generator's next n draws of Random(bound) from the given seed, without touching a form.
std::vector<std::int32_t> Draws(std::uint32_t seed, const std::vector<std::int32_t>& bounds);

}  // namespace cirrel::test
