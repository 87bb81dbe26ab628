#pragma once

#include <string>

namespace cirrel {

// The folder of settings.reg and CONTROL.INI: $CIRREL_CONFIG_DIR, else $XDG_CONFIG_HOME/cirrel,
// else ~/.config/cirrel.
std::string SettingsDirectory();

}  // namespace cirrel
