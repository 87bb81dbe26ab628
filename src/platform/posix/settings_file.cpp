#include "platform/posix/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/posix/file_links.h"

namespace cirrel {

namespace {

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) errno = ENOTDIR;
    return S_ISDIR(info.st_mode);
  }
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) {
    return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SyncDirectory(const std::string& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

constexpr std::string_view kTempSuffix = ".tmp-";
// How often a writer looks again at a lock that another writer holds.
constexpr std::chrono::milliseconds kLockRetry{20};
constexpr std::string_view kTempPattern = "XXXXXX";

// Writes the text to a new file beside the target and renames it over the target.
// On failure errno holds the reason.
bool ReplaceFile(const std::string& directory, const std::string& target, const std::string& text) {
  std::string temp = target + std::string(kTempSuffix) + std::string(kTempPattern);
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0 && fd.CloseChecked();
  if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int reason = errno;
    ::unlink(temp.c_str());
    errno = reason;
    return false;
  }
  SyncDirectory(directory);
  return true;
}

// Removes the new files of writers that were killed between creating one and renaming it over
// the target. Only a writer that holds the lock creates such a file, so for the lock's holder
// every one it finds is left over.
void RemoveLeftoverTempFiles(const std::string& directory, const std::string& target_name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return;
  const std::string prefix = target_name + std::string(kTempSuffix);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + kTempPattern.size() && name.starts_with(prefix)) {
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
  }
}

// Where a pass stores the settings file. A settings.reg that is a symbolic link of this user's
// (a dotfile manager's) is written through: the new file goes beside the file the link leads to
// and is renamed over it, so the link stays. That holds only while every link on the way is this
// user's and every folder on the way, the settings folder first, is closed to other users, so
// nobody else can have planted or turned a link there. Otherwise the link itself is replaced by
// the new file, and whatever it leads to is left untouched.
std::string WriteTarget(const std::string& path) {
  std::string at = path;
  for (int i = 0; i < kMaxFollowedLinks; ++i) {
    if (!IsOwnClosedFolder(FolderOf(at))) return path;
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    if (info.st_uid != ::getuid()) return path;
    const auto next = LinkTarget(at, static_cast<std::size_t>(info.st_size));
    if (!next) return path;
    at = *next;
  }
  return path;
}

// Moves a damaged settings file out of the way under a name of its own.
bool KeepAside(const std::string& target) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
  for (int n = 0; n < 1000; ++n) {
    std::string aside = target + ".damaged-" + stamp;
    if (n) aside += '-' + std::to_string(n);
    if (::link(target.c_str(), aside.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

FileText ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return FileText{std::nullopt, errno == ENOENT};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FileText{};
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return FileText{};
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileText{};
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return FileText{std::move(text), false};
}

SettingsFileStore::SettingsFileStore(std::string directory, std::chrono::milliseconds lock_wait)
    : directory_(std::move(directory)), lock_wait_(lock_wait) {}

SettingsFileStore::~SettingsFileStore() = default;

bool SettingsFileStore::Fail(const std::string& what) {
  failure_ = what + ": " + std::strerror(errno);
  return false;
}

bool SettingsFileStore::Open(const std::string& path, bool create) {
  section_ = std::string(kCurrentUserRoot) + "\\" + path;
  if (!lock_fd_.valid()) {
    const FileText current = ReadWholeFile(FilePath());
    snapshot_ = current.text ? ParseRegFile(*current.text) : RegFile{};
  }
  open_ = snapshot_.Find(section_) != nullptr;
  if (!open_ && create) {
    open_ = UpdateAlone([&](RegFile& file) { file.Add(section_); });
  }
  return open_;
}

std::optional<RegValue> SettingsFileStore::Query(const std::string& name) {
  const RegSection* section = open_ ? snapshot_.Find(section_) : nullptr;
  const RegValue* value = section ? section->Find(name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

bool SettingsFileStore::Set(const std::string& name, const RegValue& value) {
  return open_ && UpdateAlone([&](RegFile& file) { file.Add(section_).Set(name, value); });
}

void SettingsFileStore::Close() {
  open_ = false;
}

template <typename Change>
bool SettingsFileStore::UpdateAlone(Change change) {
  const bool alone = !lock_fd_.valid();
  if (alone && !BeginUpdate()) return false;
  change(snapshot_);
  changed_ = true;
  return !alone || EndUpdate();
}

bool SettingsFileStore::BeginUpdate() {
  if (lock_fd_.valid()) return true;
  failure_.clear();
  if (!MakeDirectories(directory_)) return Fail("cannot make the folder " + directory_);
  const std::string lock_path = directory_ + "/.settings.reg.lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return Fail("cannot open the lock " + lock_path);
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail("cannot lock " + lock_path);
    if (std::chrono::steady_clock::now() >= deadline) {
      failure_ = FilePath() + ": another writer has held its lock for more than " +
                 std::to_string(lock_wait_.count()) + " ms";
      return false;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  RemoveLeftoverTempFiles(directory_, kFileName);
  target_ = WriteTarget(FilePath());
  if (target_ != FilePath()) {
    RemoveLeftoverTempFiles(FolderOf(target_), target_.substr(target_.find_last_of('/') + 1));
  }
  const FileText current = ReadWholeFile(FilePath());
  // A file that is there but cannot be read is never replaced: its values would be lost.
  if (!current.text && !current.missing) return Fail("cannot read " + FilePath());
  snapshot_ = current.text ? ParseRegFile(*current.text) : RegFile{};
  lock_fd_ = std::move(lock);
  changed_ = false;
  return true;
}

bool SettingsFileStore::EndUpdate() {
  if (!lock_fd_.valid()) return true;
  const UniqueFd lock(std::move(lock_fd_));
  if (!changed_) return true;
  changed_ = false;
  const std::string& target = target_;
  const bool stored = (!snapshot_.damaged || KeepAside(target)) &&
                      ReplaceFile(FolderOf(target), target, FormatRegFile(snapshot_));
  if (stored) {
    snapshot_.damaged = false;
    return true;
  }
  Fail((snapshot_.damaged ? "cannot keep a copy of " : "cannot write ") + target);
  // What this accessor reads from now on is what the file holds.
  const FileText current = ReadWholeFile(target);
  snapshot_ = current.text ? ParseRegFile(*current.text) : RegFile{};
  return false;
}

std::unique_ptr<IniFile> FileProfiles::OpenControlIni() {
  const FileText file = ReadWholeFile(directory_ + "/CONTROL.INI");
  if (!file.text) return nullptr;
  return std::make_unique<IniText>(*file.text);
}

}  // namespace cirrel
