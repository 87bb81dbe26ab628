#pragma once

// What the configuration dialog needs from its platform besides its controls: the registry, a
// way to open a web address, and a way to close its window.

#include <string>

#include "platform/stored/registry.h"

namespace cirrel {

// Opens a web address the way the platform does (a browser, through the desktop's launcher).
// Whether that succeeds is of no concern to the dialog.
class LinkLauncher {
 public:
  virtual ~LinkLauncher() = default;
  virtual void Open(const std::string& address) = 0;
};

// Closes the dialog's window; the program ends when it has closed.
class DialogCloser {
 public:
  virtual ~DialogCloser() = default;
  virtual void Close() = 0;
};

struct ConfigServices {
  RegistryFactory& registry;
  LinkLauncher& launcher;
  DialogCloser& closer;
};

}  // namespace cirrel
