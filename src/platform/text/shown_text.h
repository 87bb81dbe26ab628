#pragma once

// Outside text as a one-line message shows it: in single quotes, every byte that could break the
// line or drive a terminal escaped (the C0 controls, DEL, the C1 controls, bytes that are not
// UTF-8) as \n, \r, \t or \xHH, and cut to a readable length with "...".

#include <cstddef>
#include <string>
#include <string_view>

namespace cirrel {

// The characters of a shown text, quotes and "..." left out; an escape counts as its characters.
inline constexpr std::size_t kShownLength = 60;

// A value: its first kShownLength characters, then "..." when there are more.
std::string ShownValue(std::string_view text);

// A path: "..." and its last kShownLength characters when there are more, so the file's name
// stays in sight.
std::string ShownPath(std::string_view path);

}  // namespace cirrel
