// Builds without the dialog's logic: the configuration modes report that it is missing.

#include <stdexcept>

#include "platform/win32/win32_app.h"

namespace cirrel::win32 {

int RunConfigDialog() {
  throw std::runtime_error("This build of the screen saver has no settings dialog");
}

}  // namespace cirrel::win32
