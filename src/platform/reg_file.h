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

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace cirrel {

inline constexpr const char* kCurrentUserRoot = "HKEY_CURRENT_USER";

struct RegSection {
  std::string path;  // full, with the hive: HKEY_CURRENT_USER\Software\Cirrel200
  std::vector<std::pair<std::string, RegValue>> values;

  const RegValue* Find(std::string_view name) const;
  void Set(const std::string& name, const RegValue& value);
};

struct RegFile {
  std::vector<RegSection> sections;
  // Some of the text could not be read: the file must be kept aside before it is replaced.
  bool damaged = false;

  RegSection* Find(std::string_view path);
  const RegSection* Find(std::string_view path) const;
  RegSection& Add(const std::string& path);
};

RegFile ParseRegFile(std::string_view text);
std::string FormatRegFile(const RegFile& file);

}  // namespace cirrel
