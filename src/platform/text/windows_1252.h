#pragma once

// The single-byte code page of stored text (Windows-1252) and UTF-8, the text of Linux desktops,
// terminals and fontconfig. Stored settings hold Windows-1252; the Linux views and the command
// line convert at their edges.

#include <cstdint>
#include <string>
#include <string_view>

namespace cirrel {

// The Unicode character a Windows-1252 byte stands for. The five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) stand for the control characters of the same number.
std::uint32_t Windows1252CodePoint(std::uint8_t byte);

// Windows-1252 text as UTF-8.
std::string Utf8FromWindows1252(std::string_view text);

// UTF-8 text as Windows-1252. A character the code page cannot hold becomes "?", and so does
// each malformed sequence (the longest start of a valid sequence counts as one).
std::string Windows1252FromUtf8(std::string_view text);

// Whether every character of the UTF-8 text has a byte of its own in Windows-1252.
bool Windows1252Holds(std::string_view utf8);

}  // namespace cirrel
