/*
 * Reads and writes the REGEDIT4 text of a RegFile. ParseRegFile takes logical lines from
 * ForEachLogicalLine and reads each one as the header, a bracketed section path or a value line
 * whose data ReadData parses; whatever it cannot read sets damaged and is skipped. FormatRegFile
 * writes the sections back through FormatData. RegSection and RegFile index lower-case names to
 * vector positions; removed values are only marked until Values() compacts them.
 */
#include "platform/stored/reg_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cirrel {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Hands the text's logical lines to `take` one by one: any of CR LF, LF or CR ends a line, and a
// hex value whose line ends in a backslash goes on in the next one. Only continued lines are
// copied; the rest are views into the text.
template <typename Take>
void ForEachLogicalLine(std::string_view text, Take take) {
  std::string joined;
  bool continuing = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
      ++end;
    std::string_view line = text.substr(i, end - i);
    // CR LF is stepped over as one break, and a lone CR or LF as one; after the last line i passes
    // the end and the loop stops.
    i = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    const std::string_view trimmed = TrimBlanks(line);
    // A continuation starts only on a non-header line that holds =hex and ends in a backslash;
    // once started, any line ending in one goes on.
    const bool more =
        !trimmed.empty() && trimmed.back() == '\\' &&
        (continuing || (trimmed.front() != '[' && trimmed.find("=hex") != std::string_view::npos));
    if (continuing) line = trimmed;
    if (more) {
      line = line.substr(0, line.find_last_of('\\'));
      if (!continuing) joined.clear();
      joined.append(line);
      continuing = true;
      continue;
    }
    if (continuing) {
      joined.append(line);
      take(std::string_view(joined));
      continuing = false;
    } else {
      take(line);
    }
  }
  // Text that ends inside a continuation still hands over what was joined.
  if (continuing) take(std::string_view(joined));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads a quoted text at the front of s; s is left after the closing quote.
bool ReadQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    // A backslash takes the next character as it is; a backslash at the very end is kept, and the
    // unclosed text fails.
    if (c == '\\' && i + 1 < s.size()) {
      out.push_back(s[++i]);
    } else if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out.push_back(c);
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHexNumber(std::string_view s, std::uint32_t& out, std::size_t max_digits) {
  // max_digits keeps the value in range: 2 digits for a byte, 8 for 32 bits.
  if (s.empty() || s.size() > max_digits) return false;
  out = 0;
  for (const char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

bool ReadHexBytes(std::string_view s, std::vector<std::uint8_t>& out) {
  out.clear();
  s = TrimBlanks(s);
  // hex: with nothing after it is an empty value; a trailing comma, as in 01, gives an empty item
  // and fails.
  if (s.empty()) return true;
  while (true) {
    const auto comma = s.find(',');
    const std::string_view item = TrimBlanks(s.substr(0, comma));
    std::uint32_t byte = 0;
    if (!ReadHexNumber(item, byte, 2)) return false;
    out.push_back(static_cast<std::uint8_t>(byte));
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// Parses the data after '='; nothing when it is not a value this format knows.
bool ReadData(std::string_view s, RegValue& value) {
  s = TrimBlanks(s);
  std::string text;
  if (!s.empty() && s.front() == '"') {
    if (!ReadQuoted(s, text) || !TrimBlanks(s).empty()) return false;
    value = StringValue(text);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    std::uint32_t bits = 0;
    // Read as raw bits: ffffffff gives -1, which DwordValue stores again as FF FF FF FF.
    if (!ReadHexNumber(s.substr(6), bits, 8)) return false;
    value = DwordValue(static_cast<std::int32_t>(bits));
    return true;
  }
  std::uint32_t type = static_cast<std::uint32_t>(RegType::kBinary);
  // hex( is tested before hex, so hex(2):41,00 takes type 2 and hex:41 takes the binary type.
  if (s.substr(0, 4) == "hex(") {
    const auto close = s.find(')');
    if (close == std::string_view::npos || !ReadHexNumber(s.substr(4, close - 4), type, 8)) {
      return false;
    }
    s.remove_prefix(close + 1);
  } else if (s.substr(0, 3) == "hex") {
    s.remove_prefix(3);
  } else {
    return false;
  }
  if (s.empty() || s.front() != ':') return false;
  value.type = static_cast<RegType>(type);
  return ReadHexBytes(s.substr(1), value.data);
}

bool CanQuote(const RegValue& value) {
  // ab plus a zero byte is quoted; a LF b plus a zero byte goes out as hex(1), and an expand
  // string always goes out as hex(2).
  if (value.type != RegType::kString || value.data.empty() || value.data.back() != 0) return false;
  return std::none_of(value.data.begin(), value.data.end() - 1,
                      [](std::uint8_t b) { return b == 0 || b == '\r' || b == '\n'; });
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string FormatData(const RegValue& value) {
  char buffer[32];
  // A dword with other than 4 bytes goes out as hex(4), which keeps its bytes.
  if (value.type == RegType::kDword && value.data.size() == 4) {
    const std::uint32_t bits = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                               (std::uint32_t{value.data[3]} << 24);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", bits);
    return buffer;
  }
  if (CanQuote(value)) {
    return Quote(
        std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
  }
  std::string out;
  if (value.type == RegType::kBinary) {
    out = "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
    out = buffer;
  }
  // All bytes stay on one line, so the output never needs continuation lines.
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.data[i]);
    out += buffer;
  }
  return out;
}

}  // namespace

const RegValue* RegSection::Find(std::string_view name) const {
  const std::string key = Lower(name);
  // Adds how many names share the key's bucket, the ones this look-up may compare; with no buckets
  // nothing is added.
  comparisons_ += index_.bucket_count() ? index_.bucket_size(index_.bucket(key)) : 0;
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : &values_[found->second].second;
}

void RegSection::Set(const std::string& name, const RegValue& value) {
  std::string key = Lower(name);
  comparisons_ += index_.bucket_count() ? index_.bucket_size(index_.bucket(key)) : 0;
  // A name already present in any case keeps its place and first spelling, and only its value
  // changes: Font then FONT leaves one entry, named Font.
  const auto [at, added] = index_.try_emplace(std::move(key), values_.size());
  if (!added) {
    values_[at->second].second = value;
    return;
  }
  values_.emplace_back(name, value);
  removed_.push_back(false);
}

void RegSection::Remove(std::string_view name) {
  const std::string key = Lower(name);
  comparisons_ += index_.bucket_count() ? index_.bucket_size(index_.bucket(key)) : 0;
  const auto found = index_.find(key);
  if (found == index_.end()) return;
  // The entry stays in values_ until Compact; setting the name again appends a fresh entry at the
  // end.
  removed_[found->second] = true;
  ++removed_count_;
  index_.erase(found);
}

const std::vector<RegSection::Entry>& RegSection::Values() const {
  if (removed_count_ > 0) Compact();
  return values_;
}

void RegSection::Compact() const {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (removed_[i]) continue;
    if (kept != i) {
      values_[kept] = std::move(values_[i]);
      // Each moved entry's index is pointed at its new place; entries before the first removed one
      // stay put.
      index_[Lower(values_[kept].first)] = kept;
    }
    ++kept;
  }
  values_.resize(kept);
  removed_.assign(kept, false);
  removed_count_ = 0;
}

RegSection* RegFile::Find(std::string_view path) {
  const auto found = index_.find(Lower(path));
  return found == index_.end() ? nullptr : &sections_[found->second];
}

const RegSection* RegFile::Find(std::string_view path) const {
  return const_cast<RegFile*>(this)->Find(path);
}

RegSection& RegFile::Add(const std::string& path) {
  const auto [at, added] = index_.try_emplace(Lower(path), sections_.size());
  // An existing path in any case returns its section with the first spelling kept; adding a new
  // one may move the others, so pointers from earlier calls may not hold.
  if (added) sections_.emplace_back(path);
  return sections_[at->second];
}

RegFile ParseRegFile(std::string_view text) {
  RegFile file;
  bool header_seen = false;
  RegSection* section = nullptr;
  std::string name;
  RegValue value;
  ForEachLogicalLine(text, [&](std::string_view raw) {
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';') return;
    // The first meaningful line must be the header, alone or after three leading bytes; any other
    // line marks damage and is still read below.
    if (!header_seen) {
      header_seen = true;
      if (line == "REGEDIT4" || line == "\xEF\xBB\xBFREGEDIT4") return;
      file.damaged = true;
    }
    if (line.front() == '[') {
      // An unclosed header marks damage and, like a deletion key, leaves no section, so each value
      // line after it counts as damage.
      const bool closed = line.size() > 1 && line.back() == ']';
      if (!closed) file.damaged = true;
      const std::string_view path = TrimBlanks(line.substr(1, line.size() - (closed ? 2 : 1)));
      // A key whose path starts with '-' is one to delete: its values are not read.
      if (!closed || (!path.empty() && path.front() == '-')) {
        section = nullptr;
        return;
      }
      section = &file.Add(std::string(path));
      return;
    }
    name.clear();
    // @ names the default value, which is kept under the empty name.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!ReadQuoted(line, name)) {
      file.damaged = true;
      return;
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=' || !section) {
      file.damaged = true;
      return;
    }
    line.remove_prefix(1);
    // A value of - removes the name; a name that is not present is ignored.
    if (TrimBlanks(line) == "-") {
      section->Remove(name);
      return;
    }
    if (!ReadData(line, value)) {
      file.damaged = true;
      return;
    }
    section->Set(name, value);
  });
  // Text with nothing but blanks and comments is damaged; empty text gives an empty, undamaged
  // file.
  if (!header_seen && !text.empty()) file.damaged = true;
  return file;
}

std::string FormatRegFile(const RegFile& file) {
  // CR LF line ends, a blank line before each section and one at the end.
  std::string out = "REGEDIT4\r\n";
  for (const auto& section : file.Sections()) {
    out += "\r\n[" + section.path + "]\r\n";
    for (const auto& [name, value] : section.Values()) {
      out += (name.empty() ? std::string("@") : Quote(name)) + "=" + FormatData(value) + "\r\n";
    }
  }
  out += "\r\n";
  return out;
}

}  // namespace cirrel
