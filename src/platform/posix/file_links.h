#pragma once

// Folders and symbolic links as the file-writing code judges them: a path's folder, whether a
// folder is closed to other users, and where a link leads.

#include <optional>
#include <string>

namespace cirrel {

// The system's own limit on the links followed in one path.
inline constexpr int kMaxFollowedLinks = 40;

// The folder a path names its entry in: "." for a bare name, "/" for an entry of the root.
std::string FolderOf(const std::string& path);

// A folder of this user's (not itself a link) in which no other user can make, rename or remove
// an entry: group and others cannot write in it. The path must be absolute.
bool IsOwnClosedFolder(const std::string& path);

// Where the symbolic link at `link` leads, a relative target taken from the link's folder; nothing
// when it cannot be read.
std::optional<std::string> LinkTarget(const std::string& link, std::size_t size_hint = 0);

}  // namespace cirrel
