/*
 * Test helpers: settings-file text and values, a temporary directory, checks on grid dumps and
 * saved files, and forked children that run code and report a string, some first dropping to an
 * unprivileged user or getting a private /run/user. Rigs wire one saver window or a group of them
 * to in-memory services, and a scripted display feeds a group its ticks. A child that cannot set
 * itself up exits with kChildCannotStart, which callers see as nullopt.
 */
#include "test_support.h"

#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "saver/grid_dump.h"

namespace cirrel::test {

// Eight lowercase hex digits of the 32-bit pattern: Dword(30) is "dword:0000001e", Dword(-1) is
// "dword:ffffffff".
std::string Dword(std::int32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<std::uint32_t>(v));
  return text;
}

// mkdtemp replaces the XXXXXX with a unique suffix and creates the directory; an empty parent
// means the system temporary directory.
TempDir::TempDir(const std::string& parent) {
  const std::filesystem::path base =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  std::string pattern = (base / "cirrel-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Owner permissions come back first so remove_all can enter directories a test made unreadable;
// errors are ignored so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << content;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::Exists(const std::string& name) const {
  return ::access((path_ + "/" + name).c_str(), F_OK) == 0;
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string SettingsText(const std::vector<std::string>& lines) {
  std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\r\n";
  for (const auto& line : lines)
    text += line + "\r\n";
  return text;
}

// Starts from the dialog's stored defaults, replaces each named value, and throws on an unknown
// name; entries still "<absent>" are left out, so GlyphSet and RainColour appear only when
// changed, and {"Speed", Dword(2)} gives "Speed"=dword:00000002.
std::vector<std::string> StoredValues(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::pair<std::string, std::string>> values = {
      {"FirstUse", "dword:00000000"},
      {"Speed", "dword:00000001"},
      {"Tracers", "dword:00000004"},
      {"Erasers", "dword:00000003"},
      {"Density", "dword:00000007"},
      {"Scrolling", "dword:00000005"},
      {"Shocks", "dword:00000000"},
      {"CustomSubtle", "dword:00000009"},
      {"CustomOften", "dword:00000003"},
      {"CellSize", "dword:00000003"},
      {"CustomText", "\"CIRREL\""},
      {"FontName", "\"Courier New\""},
      {"FontBold", "dword:00000001"},
      {"FontMirror", "dword:00000001"},
      {"FontFlash", "dword:00000001"},
      {"TextA1", "dword:00000001"},
      {"TextA2", "dword:00000001"},
      {"TextA3", "dword:00000001"},
      {"TextA4", "dword:00000000"},
      {"TextA5", "dword:00000001"},
      {"TextA6", "dword:00000001"},
      {"TextA7", "dword:00000000"},
      {"Idle", "dword:00000001"},
      // Not the dialog's: stored only when a test changes them.
      {"GlyphSet", "<absent>"},
      {"RainColour", "<absent>"}};
  for (const auto& [name, data] : changes) {
    bool found = false;
    for (auto& [n, d] : values) {
      if (n == name) {
        d = data;
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("no stored value " + name);
  }
  std::vector<std::string> lines;
  for (const auto& [n, d] : values) {
    if (d != "<absent>") lines.push_back("\"" + n + "\"=" + d);
  }
  return lines;
}

// After a header word and counts, each row word holds two-character hex glyphs, and pairs other
// than 20, a space, are counted; rain shows when some glyph is not a space and the trailing
// "streams" count is positive.
bool DumpShowsRain(const std::string& dump) {
  std::istringstream text(dump);
  std::string word;
  int columns = 0, rows = 0, glyphs = 0, streams = 0;
  text >> word >> columns >> rows;
  for (int row = 0; row < rows && text >> word; ++row) {
    for (std::size_t i = 0; i + 1 < word.size(); i += 2)
      glyphs += word.compare(i, 2, "20") != 0;
  }
  text >> word >> streams;
  return word == "streams" && glyphs > 0 && streams > 0;
}

// Keeps quoted value lines, with any CR removed, sorted so two settings files compare regardless
// of value order.
std::vector<std::string> SortedValueLines(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream text(file);
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '"') lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

// The child sends its string, or "raised: " and an exception's message, in one write and exits 0,
// or 4 if the write came up short. The parent closes its write end so read sees end of file when
// the child exits, then maps kChildCannotStart to nullopt, any other failure to a message with the
// raw status, and success to the text.
std::optional<std::string> RunInChild(const std::function<std::string()>& run) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    try {
      text = run();
    } catch (const std::exception& e) {
      text = std::string("raised: ") + e.what();
    }
    const bool sent =
        ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 4);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotStart) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended with status " + std::to_string(status);
  return text;
}

// Only as root does the child drop supplementary groups, then group, then user ids to kNobody,
// group first since a process without root can no longer change it; otherwise it runs as it is.
std::optional<std::string> RunUnprivileged(const std::function<std::string()>& run) {
  return RunInChild([&run] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(kChildCannotStart);
    }
    return run();
  });
}

// lchown changes a symbolic link itself rather than its target.
void GiveToUnprivileged(const std::string& path) {
  if (::geteuid() != 0) return;
  const auto give = [](const std::filesystem::path& p) {
    if (::lchown(p.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("lchown failed");
  };
  give(path);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    give(entry.path());
}

// Needs root for its own mount namespace; making mounts private keeps the fresh tmpfs on /run/user
// from showing outside it, and that tmpfs holds only a 0700 directory for the real user id.
std::optional<std::string> RunWithSessionRuntime(const std::function<std::string()>& run) {
  return RunInChild([&run] {
    const std::string mine = "/run/user/" + std::to_string(::getuid());
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") != 0 ||
        ::mkdir(mine.c_str(), 0700) != 0) {
      ::_exit(kChildCannotStart);
    }
    return run();
  });
}

// The child, as kNobody, listens on an abstract socket: sun_path's first byte stays zero, the name
// follows cut to fit, and the length covers just those bytes. With fill_queue it connects to
// itself without blocking until the backlog is full, then reports ready and blocks on the done
// pipe; ready_ is false if it exited first.
OtherUsersSocket::OtherUsersSocket(const std::string& name, bool fill_queue) {
  int ready[2], done[2];
  if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe failed");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::geteuid() != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(kChildCannotStart);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(),
                std::min(name.size(), sizeof address.sun_path - 1));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                             std::min(name.size(), sizeof address.sun_path - 1));
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, at, size) != 0 || ::listen(fd, 0) != 0) ::_exit(kChildCannotStart);
    // Connections of its own that it never takes, until there is no more room.
    while (fill_queue) {
      const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::connect(waiting, at, size) == 0) continue;
      if (errno != EAGAIN) ::_exit(kChildCannotStart);
      break;
    }
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(kChildCannotStart);
    [[maybe_unused]] const auto got = ::read(done[0], &byte, 1);  // until the test is done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  done_ = done[1];
  char byte = 0;
  ready_ = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
}

// Closing done_ makes the child's read return, so it exits and waitpid reaps it.
OtherUsersSocket::~OtherUsersSocket() {
  ::close(done_);
  int status = 0;
  ::waitpid(child_, &status, 0);
}

SaverRig::SaverRig(int width, int height, RunMode mode, std::uint32_t seed, double scale)
    : host(backend, ScreenSize{width, height}, scale),
      seeds(seed),
      random(seeds),
      registry(dir.Path()),
      profiles(dir.Path()),
      form(std::make_unique<SaverWindow>(
          mode, SaverServices{host, random, registry, profiles, palette})) {}

void SaverRig::Start() {
  form->Create();
  form->Show();
  form->Activate();
}

GroupRig::GroupRig(const std::string& settings_dir, std::uint32_t seed)
    : seeds(seed), registry(settings_dir), profiles(settings_dir) {}

ScriptedDisplay::ScriptedDisplay(MemoryBackend& backend, std::vector<ScreenSize> screens,
                                 std::vector<Step> steps)
    : backend_(backend), screens_(std::move(screens)), steps_(std::move(steps)) {}

void ScriptedDisplay::Open(SaverRun& run) {
  for (std::size_t i = 0; i < screens_.size(); ++i)
    run.Add(NewWindow(screens_[i]), static_cast<int>(i));
}

MemoryWindowHost& ScriptedDisplay::NewWindow(ScreenSize screen) {
  hosts.push_back(std::make_unique<MemoryWindowHost>(backend_, screen));
  return *hosts.back();
}

bool ScriptedDisplay::Ended() const {
  return std::any_of(hosts.begin(), hosts.end(),
                     [](const auto& host) { return host->terminate_requests > 0; });
}

// Runs the next scripted step unless a window asked to end or the steps ran out; false tells the
// caller to stop waiting.
bool ScriptedDisplay::Wait(SaverRun& run) {
  if (Ended() || steps_run >= steps_.size()) return false;
  steps_[steps_run++](run);
  return !Ended();
}

void ScriptedDisplay::Place() {
  ++places;
  if (on_place) on_place();
}

void ScriptedDisplay::Show() {
  ++shows;
  if (on_show) on_show();
}

// Each step calls Tick once; the hosts stay owned by the display, and only plain pointers are
// kept.
void GroupRig::Run(const std::vector<ScreenSize>& screens, int ticks) {
  display = std::make_unique<ScriptedDisplay>(
      backend, screens, std::vector<ScriptedDisplay::Step>(ticks, [](SaverRun& r) { r.Tick(); }));
  run.Run(*display);
  for (const auto& host : display->hosts)
    hosts.push_back(host.get());
}

std::string GroupRig::Dump(std::size_t i) {
  std::ostringstream out;
  DumpGrid(run.At(i).rain().State(), out);
  return out.str();
}

// Replays what a RandomGenerator on a FixedSeed returns after Randomize: one Random(n) per bound,
// in order.
std::vector<std::int32_t> Draws(std::uint32_t seed, const std::vector<std::int32_t>& bounds) {
  FixedSeed fixed(seed);
  RandomGenerator random(fixed);
  random.Randomize();
  std::vector<std::int32_t> out;
  for (const auto n : bounds)
    out.push_back(random.Random(n));
  return out;
}

}  // namespace cirrel::test
