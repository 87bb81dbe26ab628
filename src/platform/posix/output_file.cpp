#include "platform/posix/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/file_links.h"
#include "platform/text/shown_text.h"

namespace cirrel {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The parts of a path between its slashes, without the empty ones and ".".
std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const auto slash = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

// A path that holds no symbolic link, as the walk builds it: "/" and folders, or folders from
// the working folder ("" is the working folder itself).
std::string Below(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder above one that holds no link: its path without the last part.
std::string Above(const std::string& folder) {
  if (folder == "/") return folder;
  const auto slash = folder.find_last_of('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") return Below(folder, "..");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// The system's rule for links in shared folders: in a folder that is sticky and writable by
// everyone, a link is followed only when it belongs to this user or to the folder's owner, so a
// link another user planted there cannot send the output onto a file of this user's.
void RequireTrustedLink(const std::string& link, const struct stat& info,
                        const std::string& folder) {
  const std::string shown_folder = folder.empty() ? "." : folder;
  struct stat where {};
  if (::stat(shown_folder.c_str(), &where) != 0) return;
  const bool shared = (where.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || info.st_uid == ::geteuid() || info.st_uid == where.st_uid) return;
  throw OutputRefused(ShownPath(link) + " is a link of another user's (uid " +
                      std::to_string(info.st_uid) + ") in the shared folder " +
                      ShownPath(shown_folder) + ": it is not followed");
}

// What a symbolic link holds, as written (a relative target is taken from the link's folder by
// the walk), or nothing when it cannot be read.
std::optional<std::string> RawLinkTarget(const std::string& link, const struct stat& info) {
  std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The path with every symbolic link in it followed, part by part as the system follows them,
// each under the rule for links in shared folders; the last part may lead nowhere. Where a
// folder on the way is missing or no folder, the rest is left as it is, for the open to fail.
std::string FollowLinks(const std::string& path, const std::string& shown) {
  if (path.empty()) return path;
  std::string done = path.front() == '/' ? "/" : "";  // holds no link
  std::deque<std::string> rest = PartsOf(path);
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      done = Above(done);
      continue;
    }
    const std::string at = Below(done, name);
    struct stat info {};
    const bool found = ::lstat(at.c_str(), &info) == 0;
    if (!found || !S_ISLNK(info.st_mode)) {
      done = at;
      if (!rest.empty() && (!found || !S_ISDIR(info.st_mode))) break;
      continue;
    }
    if (++links > kMaxFollowedLinks) {
      throw OutputRefused(ShownPath(shown) + " leads through too many symbolic links");
    }
    RequireTrustedLink(at, info, done);
    const auto target = RawLinkTarget(at, info);
    if (!target || target->empty()) {
      done = at;
      break;
    }
    if (target->front() == '/') done.assign(1, '/');  // (GCC 12 -O3 warns falsely on = "/")
    std::deque<std::string> inner = PartsOf(*target);
    rest.insert(rest.begin(), inner.begin(), inner.end());
  }
  for (const std::string& name : rest)
    done = Below(done, name);
  if (done.empty()) return ".";
  if (path.back() == '/' && done.back() != '/') done += '/';
  return done;
}

// Removes the partial files that writers of the target left when they were killed: those of
// processes that are gone, plain files of this user's. Another user's, or a running
// writer's, are left alone.
void RemoveStaleParts(const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(FolderOf(target).c_str()), ::closedir);
  if (!dir) return;
  const std::string prefix = name + ".part-";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix)) continue;
    const std::string_view digits = entry_name.substr(prefix.size());
    // A process number as a writer puts it there: no sign, no leading zero.
    if (digits.empty() || digits.front() < '1' || digits.front() > '9') continue;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    // This process has made none yet: one with its number is a dead one's.
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
  }
}

// Raises when the folder a new file would go in is missing or is no folder.
void RequireFolder(const std::string& target, const std::string& shown) {
  const std::string folder = FolderOf(target);
  struct stat info {};
  const bool there = ::stat(folder.c_str(), &info) == 0;
  if (there && S_ISDIR(info.st_mode)) return;
  const std::string refused = "cannot write " + ShownPath(shown) + ": ";
  if (there) throw OutputRefused(refused + ShownPath(folder) + " is not a folder");
  if (errno == ENOENT || errno == ENOTDIR) {
    throw OutputRefused(refused + "the folder " + ShownPath(folder) + " does not exist");
  }
}

// Raises when the target exists and is not a regular file, or cannot be made where it would go.
void RequireWritable(const std::string& target, const std::string& shown) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {  // absent: a new file
    RequireFolder(target, shown);
    return;
  }
  if (S_ISREG(info.st_mode)) return;
  throw OutputRefused(ShownPath(shown) + " is " + KindOf(info.st_mode) +
                      ": only a new file or a regular file is written");
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(FollowLinks(path, path)) {
  RequireWritable(target_, path_);
  RemoveStaleParts(target_);
  part_ = target_ + ".part-" + std::to_string(::getpid());
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Commit() {
  try {
    RequireWritable(target_, path_);
  } catch (...) {
    Discard();
    throw;
  }
  if (::rename(part_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw std::runtime_error("cannot write " + ShownPath(path_) + ": " + reason);
  }
  done_ = true;
}

void OutputFile::Discard() noexcept {
  if (!done_) ::unlink(part_.c_str());
  done_ = true;
}

}  // namespace cirrel
