#pragma once

// The current user's registry held in memory: each key is a section of a RegFile. For the fuzz
// targets, the soak run and tests that want stored values without a settings folder.

#include <memory>
#include <optional>
#include <string>

#include "platform/stored/profile.h"
#include "platform/stored/reg_file.h"
#include "platform/stored/registry.h"

namespace cirrel {

class MemoryRegistryStore : public RegistryStore {
 public:
  explicit MemoryRegistryStore(RegFile& hive) : hive_(&hive) {}

  bool Open(const std::string& path, bool create) override {
    path_ = std::string(kCurrentUserRoot) + "\\" + path;
    if (create) hive_->Add(path_);
    open_ = hive_->Find(path_) != nullptr;
    return open_;
  }
  std::optional<RegValue> Query(const std::string& name) override {
    const RegSection* section = open_ ? hive_->Find(path_) : nullptr;
    const RegValue* value = section ? section->Find(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
  }
  bool Set(const std::string& name, const RegValue& value) override {
    if (!open_) return false;
    hive_->Add(path_).Set(name, value);
    return true;
  }
  void Close() override { open_ = false; }

 private:
  // Sections are looked up by path each time: another accessor may add one and move them.
  RegFile* hive_;
  std::string path_;
  bool open_ = false;
};

class MemoryRegistry : public RegistryFactory {
 public:
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<MemoryRegistryStore>(hive));
  }

  RegFile hive;
};

// A profile factory that hands out fixed text, or no file at all.
class MemoryProfiles : public ProfileFactory {
 public:
  std::unique_ptr<IniFile> OpenControlIni() override {
    if (!control_ini) return nullptr;
    return std::make_unique<IniText>(*control_ini);
  }

  std::optional<std::string> control_ini;
};

}  // namespace cirrel
