#pragma once

// The current user's registry off Windows: settings.reg in the settings folder. A pass of writes
// (BeginUpdate to EndUpdate: the dialog's OK) takes an exclusive lock, reads the file once,
// applies every value and replaces the file once, atomically (a new file created exclusively
// beside it, flushed, renamed over it), then lets the lock go; a write outside a pass is a pass
// of its own. The lock is waited for up to a time limit, so a writer that was stopped holding it
// makes later writes fail instead of hang. A file that could not be read whole is kept aside
// under a new name before it is replaced. A settings.reg that is the user's own symbolic link, in
// folders closed to other users, is written through: the file it leads to is replaced, in its
// own folder, and the link stays. A writer killed before its rename leaves its new file
// behind; the next writer removes it under the lock.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/stored/profile.h"
#include "platform/stored/reg_file.h"
#include "platform/stored/registry.h"

namespace cirrel {

// How long a writer waits for another writer's lock before its own write fails.
inline constexpr std::chrono::milliseconds kSettingsLockWait{10000};

class SettingsFileStore : public RegistryStore {
 public:
  explicit SettingsFileStore(std::string directory,
                             std::chrono::milliseconds lock_wait = kSettingsLockWait);
  SettingsFileStore(const SettingsFileStore&) = delete;
  SettingsFileStore& operator=(const SettingsFileStore&) = delete;
  ~SettingsFileStore() override;

  bool Open(const std::string& path, bool create) override;
  std::optional<RegValue> Query(const std::string& name) override;
  bool Set(const std::string& name, const RegValue& value) override;
  void Close() override;
  bool BeginUpdate() override;
  bool EndUpdate() override;
  std::string Failure() const override { return failure_; }

  static constexpr const char* kFileName = "settings.reg";
  std::string FilePath() const { return directory_ + "/" + kFileName; }

 private:
  // A write outside a pass: a pass of its own.
  template <typename Change>
  bool UpdateAlone(Change change);
  // Notes what failed, with the system's reason (errno); returns false.
  bool Fail(const std::string& what);

  std::string directory_;
  std::chrono::milliseconds lock_wait_;
  std::string section_;
  RegFile snapshot_;  // the file as last read or written
  bool open_ = false;
  UniqueFd lock_fd_;    // held from BeginUpdate to EndUpdate
  std::string target_;  // the file the pass replaces: settings.reg, or where its link leads
  bool changed_ = false;
  std::string failure_;
};

class SettingsFileRegistry : public RegistryFactory {
 public:
  explicit SettingsFileRegistry(std::string directory,
                                std::chrono::milliseconds lock_wait = kSettingsLockWait)
      : directory_(std::move(directory)), lock_wait_(lock_wait) {}
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<SettingsFileStore>(directory_, lock_wait_));
  }

 private:
  std::string directory_;
  std::chrono::milliseconds lock_wait_;
};

// CONTROL.INI in the settings folder.
class FileProfiles : public ProfileFactory {
 public:
  explicit FileProfiles(std::string directory) : directory_(std::move(directory)) {}
  std::unique_ptr<IniFile> OpenControlIni() override;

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
