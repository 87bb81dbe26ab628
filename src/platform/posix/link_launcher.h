#pragma once

// Opens a web address with the desktop's opener (xdg-open), started directly, without a shell,
// so nothing in the address is ever read as a command.

#include <sys/types.h>

#include <string>
#include <vector>

#include "config/dialog_services.h"

namespace cirrel {

class SpawnLinkLauncher : public LinkLauncher {
 public:
  // The program is looked up on PATH unless it names a file.
  explicit SpawnLinkLauncher(std::string program = "xdg-open");
  SpawnLinkLauncher(const SpawnLinkLauncher&) = delete;
  SpawnLinkLauncher& operator=(const SpawnLinkLauncher&) = delete;
  ~SpawnLinkLauncher() override;

  // Starts `program address` and returns at once; a failure to start is ignored.
  void Open(const std::string& address) override;

 private:
  // Collects the openers that have finished, without waiting for the others.
  void ReapFinished();

  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace cirrel
