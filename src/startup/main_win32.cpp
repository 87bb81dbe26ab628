// The Windows program, cirrel.scr: one copy marked by a named mutex, the run mode from the
// command line, then the saver window or the configuration dialog.

#include <exception>
#include <string>
#include <vector>

#include "platform/forms/registry.h"
#include "platform/win32/win32_app.h"
#include "startup/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const cirrel::win32::InstanceMarker marker(cirrel::kApplicationTitle);
    const cirrel::LaunchRequest launch = cirrel::ParseWindowsCommandLine(args);
    const cirrel::RunMode mode = launch.mode;
    if (mode == cirrel::rmConfig || mode == cirrel::rmDefault) {
      return cirrel::win32::RunConfigDialog();
    }
    const std::uint32_t parent =
        mode == cirrel::rmPreview ? cirrel::PreviewHandleArgument(launch.switches) : 0;
    return cirrel::win32::RunSaver(mode, parent);
  } catch (const cirrel::CommandLineError& e) {
    cirrel::win32::ReportFatalError(e.what());
    return 2;
  } catch (const std::exception& e) {
    cirrel::win32::ReportFatalError(cirrel::ErrorMessage(e));
    return 1;
  }
}
