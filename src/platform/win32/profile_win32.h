#pragma once

// Profile files through GetPrivateProfileStringA. A bare file name, such as "CONTROL.INI", is
// looked up in the Windows directory.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/stored/profile.h"

namespace cirrel::win32 {

class Win32IniFile : public IniFile {
 public:
  explicit Win32IniFile(std::string file_name) : file_name_(std::move(file_name)) {}
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) override;

 private:
  std::string file_name_;
};

class Win32ProfileFactory : public ProfileFactory {
 public:
  explicit Win32ProfileFactory(std::string control_ini = "CONTROL.INI")
      : control_ini_(std::move(control_ini)) {}
  std::unique_ptr<IniFile> OpenControlIni() override {
    return std::make_unique<Win32IniFile>(control_ini_);
  }

 private:
  std::string control_ini_;
};

}  // namespace cirrel::win32
