/*
 * Path helpers over POSIX calls: the folder part of a path, whether an absolute path is a
 * directory owned by the current user that neither group nor others can write, and the target of a
 * symbolic link, with a relative target joined to the link's folder.
 */
#include "platform/posix/file_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace cirrel {

// For example, "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsOwnClosedFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  struct stat info {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

std::optional<std::string> LinkTarget(const std::string& link, std::size_t size_hint) {
  // A zero hint means 255; the extra byte sits past the hint, and the string takes exactly n
  // bytes, since readlink adds no terminator.
  std::vector<char> buffer((size_hint > 0 ? size_hint : 255) + 1);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0) return std::nullopt;
  std::string next(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = link.find_last_of('/');
  // A link "/a/b/l" pointing at "c" gives "/a/b/c"; a link name with no slash keeps the target as
  // read.
  if (!next.empty() && next.front() != '/' && slash != std::string::npos) {
    next = link.substr(0, slash + 1) + next;
  }
  return next;
}

}  // namespace cirrel
