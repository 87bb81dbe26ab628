// The Linux program: the headless modes here; the saver, the preview and the dialog on X11.

#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/settings_file.h"
#include "platform/posix/settings_paths.h"
#include "platform/x11/config_dialog.h"
#include "startup/headless.h"
#include "startup/run_mode.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (cirrel::WantsHeadless(args)) {
    cirrel::HeadlessOptions options;
    try {
      options = cirrel::ParseHeadlessOptions(args);
    } catch (const std::invalid_argument& e) {
      std::cerr << "cirrel: " << e.what() << '\n';
      return 2;
    }
    return cirrel::RunHeadless(options, cirrel::SettingsDirectory(), std::cout, std::cerr,
                               ::isatty(STDERR_FILENO) != 0);
  }
  const cirrel::RunMode mode = cirrel::ChooseRunMode(args);
  if (mode == cirrel::rmConfig || mode == cirrel::rmDefault) {
    cirrel::SettingsFileRegistry registry(cirrel::SettingsDirectory());
    try {
      return cirrel::RunConfigDialog(registry);
    } catch (const std::exception& e) {
      std::cerr << "cirrel: " << e.what() << '\n';
      return 1;
    }
  }
  std::cerr << "cirrel: the X11 window is not built yet; try --record rain.gif --ticks 300\n";
  return 1;
}
