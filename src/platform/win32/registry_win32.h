#pragma once

// The settings through the Win32 registry API, below HKEY_CURRENT_USER. The reading rules (types,
// sizes, messages) are Registry's; this is only the raw access.

#include <memory>
#include <optional>
#include <string>

#include "platform/stored/registry.h"
#include "platform/win32/handles.h"

namespace cirrel::win32 {

class Win32RegistryStore : public RegistryStore {
 public:
  // Keys are opened and created with KEY_ALL_ACCESS; created keys are non-volatile.
  bool Open(const std::string& path, bool create) override;
  std::optional<RegValue> Query(const std::string& name) override;
  bool Set(const std::string& name, const RegValue& value) override;
  void Close() override { key_.reset(); }
  // The key and the system's message for the last open or store that failed.
  std::string Failure() const override;

 private:
  RegistryKey key_;
  std::string path_;
  long last_error_ = 0;
};

class Win32RegistryFactory : public RegistryFactory {
 public:
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<Win32RegistryStore>());
  }
};

}  // namespace cirrel::win32
