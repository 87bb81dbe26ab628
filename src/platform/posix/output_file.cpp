#include "platform/posix/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/forms/shown_text.h"
#include "platform/posix/file_links.h"

namespace cirrel {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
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
  for (int i = 0; i < kMaxFollowedLinks; ++i) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    RequireTrustedLink(at, info, shown);
    const auto next = LinkTarget(at, static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0));
    if (!next) return at;
    at = *next;
  }
  throw OutputRefused(ShownPath(shown) + " leads through too many symbolic links");
}

// Raises when the target exists and is not a regular file.
void RequireWritable(const std::string& target, const std::string& shown) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return;  // absent: a new file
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
