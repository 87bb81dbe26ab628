#pragma once

// The configuration dialog on X11: shown until OK, Cancel, Esc or the close box.

#include <optional>

namespace cirrel {

class RegistryFactory;

// Runs the dialog over the given settings and returns the program's exit code, 0 after OK and
// after Cancel. It is laid out at the scale given (--scale), else at the display's (Xft.dpi / 96).
// An error from storing the settings on OK (RegistryError) is shown in an error box once the
// dialog has closed, then passed on; the lack of an X display (std::runtime_error) is passed on
// before anything shows.
int RunConfigDialog(RegistryFactory& registry, std::optional<double> scale);

}  // namespace cirrel
