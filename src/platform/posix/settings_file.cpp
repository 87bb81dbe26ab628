#include "platform/posix/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>

namespace cirrel {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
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
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SyncDirectory(const std::string& directory) {
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

constexpr std::string_view kTempSuffix = ".tmp-";
constexpr std::string_view kTempPattern = "XXXXXX";

// Writes the text to a new file beside the target and renames it over the target.
bool ReplaceFile(const std::string& directory, const std::string& target, const std::string& text) {
  std::string temp = target + std::string(kTempSuffix) + std::string(kTempPattern);
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0 && fd.CloseChecked();
  if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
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
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return FileText{std::nullopt, errno == ENOENT};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileText{};
  std::string text;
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

SettingsFileStore::SettingsFileStore(std::string directory) : directory_(std::move(directory)) {}

bool SettingsFileStore::Open(const std::string& path, bool create) {
  section_ = std::string(kCurrentUserRoot) + "\\" + path;
  const FileText current = ReadWholeFile(FilePath());
  snapshot_ = current.text ? ParseRegFile(*current.text) : RegFile{};
  open_ = snapshot_.Find(section_) != nullptr;
  if (!open_ && create) {
    open_ = Update([&](RegFile& file) { file.Add(section_); });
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
  return open_ && Update([&](RegFile& file) { file.Add(section_).Set(name, value); });
}

void SettingsFileStore::Close() { open_ = false; }

template <typename Change>
bool SettingsFileStore::Update(Change change) {
  if (!MakeDirectories(directory_)) return false;
  const std::string lock_path = directory_ + "/.settings.reg.lock";
  FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return false;
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  RemoveLeftoverTempFiles(directory_, kFileName);
  const std::string target = FilePath();
  const FileText current = ReadWholeFile(target);
  // A file that is there but cannot be read is never replaced: its values would be lost.
  if (!current.text && !current.missing) return false;
  RegFile file = current.text ? ParseRegFile(*current.text) : RegFile{};
  if (file.damaged && !KeepAside(target)) return false;
  change(file);
  file.damaged = false;
  if (!ReplaceFile(directory_, target, FormatRegFile(file))) return false;
  snapshot_ = std::move(file);
  return true;
}

std::unique_ptr<TIniFile> FileProfiles::OpenControlIni() {
  const FileText file = ReadWholeFile(directory_ + "/CONTROL.INI");
  if (!file.text) return nullptr;
  return std::make_unique<TIniText>(*file.text);
}

}  // namespace cirrel
