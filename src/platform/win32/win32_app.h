#pragma once

// What the Windows program's entry needs of the backend. No Windows header here: the entry
// only wires things together.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stored/profile.h"
#include "platform/stored/registry.h"
#include "saver/saver_run.h"

namespace cirrel::win32 {

// The named mutex that marks a running copy. When another copy already holds the name, the
// message loop is asked to end as soon as it starts taking messages. The system releases the
// mutex when the process ends.
class InstanceMarker {
 public:
  explicit InstanceMarker(const char* name);
  bool AnotherCopyRuns() const { return another_copy_; }

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> mutex_;
  bool another_copy_ = false;
};

// The settings the system stores: the registry below HKEY_CURRENT_USER, and the control
// panel's CONTROL.INI.
std::unique_ptr<RegistryFactory> SystemRegistry();
std::unique_ptr<ProfileFactory> SystemProfiles();

// The saver full screen (RunMode::kSaver) or in the preview host's window (RunMode::kPreview):
// creates the windows, runs the saver in them until they close, and returns the exit code.
int RunSaver(const SaverParts& parts);

// The configuration dialog, until OK or Cancel; returns the exit code.
int RunConfigDialog();

// The last-resort report of an error that ended the program: an error box, or, when the
// environment variable CIRREL_NO_ERROR_BOX is set, a line on the standard error stream.
void ReportFatalError(const std::string& message);

}  // namespace cirrel::win32
