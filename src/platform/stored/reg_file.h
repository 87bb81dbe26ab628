#pragma once

// The settings file off Windows, in the registry editor's export format:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Cirrel200]
//   "Tracers"=dword:00000004
//   "FontName"="Courier New"
//   "Other"=hex(2):41,00
//
// Strings are single-byte text with \\ and \" escaped; a string that cannot stand in quotes (a line
// break or a zero byte inside it) is written as hex(1). Types are kept as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/stored/registry.h"

namespace cirrel {

inline constexpr const char* kCurrentUserRoot = "HKEY_CURRENT_USER";

// Names of values and keys match ignoring case; each section keeps an index of its names, so a
// look-up costs the same in a file of ten values and of a hundred thousand.
class RegSection {
 public:
  using Entry = std::pair<std::string, RegValue>;

  explicit RegSection(std::string section_path) : path(std::move(section_path)) {}

  const RegValue* Find(std::string_view name) const;
  void Set(const std::string& name, const RegValue& value);
  void Remove(std::string_view name);
  // The values in the order they were first set.
  const std::vector<Entry>& Values() const;
  // How many names the look-ups have compared so far: what reading has cost.
  std::size_t NameComparisons() const { return comparisons_; }

  std::string path;  // full, with the hive: HKEY_CURRENT_USER\Software\Cirrel200

 private:
  // Removed values stay in place, marked, until the next look at the whole list.
  void Compact() const;

  mutable std::vector<Entry> values_;
  mutable std::vector<bool> removed_;
  mutable std::size_t removed_count_ = 0;
  mutable std::unordered_map<std::string, std::size_t> index_;  // lower-case name to position
  mutable std::size_t comparisons_ = 0;
};

class RegFile {
 public:
  RegSection* Find(std::string_view path);
  const RegSection* Find(std::string_view path) const;
  RegSection& Add(const std::string& path);
  const std::vector<RegSection>& Sections() const { return sections_; }

  // Some of the text could not be read: the file must be kept aside before it is replaced.
  bool damaged = false;

 private:
  std::vector<RegSection> sections_;
  std::unordered_map<std::string, std::size_t> index_;  // lower-case path to position
};

RegFile ParseRegFile(std::string_view text);
std::string FormatRegFile(const RegFile& file);

}  // namespace cirrel
