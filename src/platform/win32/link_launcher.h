#pragma once

// Opens a web address by starting the shell's explorer with it, hidden; explorer hands it to
// the default browser. No command interpreter takes part.

#include <string>

#include "config/dialog_services.h"

namespace cirrel::win32 {

class ExplorerLinkLauncher : public LinkLauncher {
 public:
  void Open(const std::string& address) override;
};

// The command line explorer is started with: its name and the address in quotes. Nothing for an
// address that could break out of the quotes.
std::string ExplorerCommandLine(const std::string& address);

}  // namespace cirrel::win32
