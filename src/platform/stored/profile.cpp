/*
 * Reads profile text afresh on each look-up, with no index: a key is found by scanning for its
 * section header, then for the first matching key line inside it. ReadInteger rests on ReadString
 * alone, so it serves every IniFile subclass.
 */
#include "platform/stored/profile.h"

#include <algorithm>
#include <cctype>

#include "platform/text/str_to_int.h"

namespace cirrel {

namespace {

std::string_view Trim(std::string_view s) {
  // The CR of a CR LF line end and stray zero bytes go with the blanks.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; };
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) {
  const auto text = ReadString(section, key);
  if (!text) return fallback;
  std::string number = *text;
  // Turns 0x1F into $1F: the zero is erased and the x replaced; 0x alone is passed on unchanged.
  if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
    number.erase(0, 1);
    number[0] = '$';
  }
  return TryStrToInt(number).value_or(fallback);
}

std::optional<std::string> IniText::ReadString(std::string_view section, std::string_view key) {
  std::string_view rest = text_;
  bool in_section = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header without ']' closes the section; a later header of the same name opens it again.
      in_section = close != std::string_view::npos &&
                   SameIgnoringCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const auto eq = line.find('=');
    if (!in_section || eq == std::string_view::npos) continue;
    if (!SameIgnoringCase(Trim(line.substr(0, eq)), key)) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // One pair of matching quotes is stripped: 'abc' gives abc, while "abc' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace cirrel
