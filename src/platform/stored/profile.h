#pragma once

// A profile (.ini) file, read only. Sections and keys match ignoring case.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cirrel {

class IniFile {
 public:
  virtual ~IniFile() = default;
  // The text stored under the key, or nothing when the file, section or key is missing.
  virtual std::optional<std::string> ReadString(std::string_view section, std::string_view key) = 0;

  // The integer under the key; the default when it is missing or no integer. A text longer than
  // two characters that starts with "0x" or "0X" is read as hexadecimal.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback);
};

// Profile text held in memory: the parser that file-backed profiles share.
class IniText : public IniFile {
 public:
  explicit IniText(std::string_view text) : text_(text) {}
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) override;

 private:
  std::string text_;
};

// Opens the control-panel profile "CONTROL.INI" for one pass.
class ProfileFactory {
 public:
  virtual ~ProfileFactory() = default;
  virtual std::unique_ptr<IniFile> OpenControlIni() = 0;
};

}  // namespace cirrel
