#include "platform/posix/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/forms/shown_text.h"

namespace cirrel {

namespace {

// The system's own limit on the links followed in one path.
constexpr int kMaxLinks = 40;

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The system's rule for links in shared folders: in a folder that is sticky and writable by
// everyone, a link is followed only when it belongs to this user or to the folder's owner, so a
// link another user planted there cannot send the output onto a file of this user's.
void RequireTrustedLink(const std::string& link, const struct stat& info,
                        const std::string& shown) {
  const std::string folder = FolderOf(link);
  struct stat where {};
  if (::stat(folder.c_str(), &where) != 0) return;
  const bool shared = (where.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || info.st_uid == ::geteuid() || info.st_uid == where.st_uid) return;
  throw OutputRefused(ShownPath(shown) + " is a link of another user's (uid " +
                      std::to_string(info.st_uid) + ") in the shared folder " + ShownPath(folder) +
                      ": it is not followed");
}

// The path with every symbolic link at its end followed; the last step may lead nowhere.
std::string FollowLinks(const std::string& path, const std::string& shown) {
  std::string at = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    RequireTrustedLink(at, info, shown);
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
    if (n < 0) return at;
    std::string next(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = at.find_last_of('/');
    if (!next.empty() && next.front() != '/' && slash != std::string::npos) {
      next = at.substr(0, slash + 1) + next;
    }
    at = next;
  }
  throw OutputRefused(ShownPath(shown) + " leads through too many symbolic links");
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
