#pragma once

// The current user's registry off Windows: settings.reg in the settings folder. Each write
// re-reads the file under an exclusive lock, applies the one value and replaces the file
// atomically (a new file created exclusively beside it, flushed, renamed over it). A file that
// could not be read whole is kept aside under a new name before it is replaced. A writer killed
// before its rename leaves its new file behind; the next writer removes it under the lock.

#include <memory>
#include <string>

#include "platform/profile.h"
#include "platform/reg_file.h"
#include "platform/registry.h"

namespace cirrel {

class SettingsFileStore : public RegistryStore {
 public:
  explicit SettingsFileStore(std::string directory);

  bool Open(const std::string& path, bool create) override;
  std::optional<RegValue> Query(const std::string& name) override;
  bool Set(const std::string& name, const RegValue& value) override;
  void Close() override;

  static constexpr const char* kFileName = "settings.reg";
  std::string FilePath() const { return directory_ + "/" + kFileName; }

 private:
  // Applies a change to the file as it stands now; false when it cannot be stored.
  template <typename Change>
  bool Update(Change change);

  std::string directory_;
  std::string section_;
  RegFile snapshot_;
  bool open_ = false;
};

class SettingsFileRegistry : public RegistryFactory {
 public:
  explicit SettingsFileRegistry(std::string directory) : directory_(std::move(directory)) {}
  std::unique_ptr<TRegistry> Create() override {
    return std::make_unique<TRegistry>(std::make_unique<SettingsFileStore>(directory_));
  }

 private:
  std::string directory_;
};

// CONTROL.INI in the settings folder.
class FileProfiles : public ProfileFactory {
 public:
  explicit FileProfiles(std::string directory) : directory_(std::move(directory)) {}
  std::unique_ptr<TIniFile> OpenControlIni() override;

 private:
  std::string directory_;
};

// The whole content of a regular file. `missing` tells a file that is not there (or a link that
// leads nowhere) from one that is there but cannot be read.
struct FileText {
  std::optional<std::string> text;
  bool missing = false;
};
FileText ReadWholeFile(const std::string& path);

}  // namespace cirrel
