// The Windows program, cirrel.scr: one copy marked by a named mutex, the run mode from the
// command line, then the saver window or the configuration dialog.

#include <exception>
#include <string>
#include <vector>

#include "platform/stored/registry.h"
#include "platform/win32/win32_app.h"
#include "settings/application_title.h"
#include "startup/command_line.h"
#include "startup/mode_switch.h"
#include "startup/saver_composition.h"
#include "startup/saver_launch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const cirrel::win32::InstanceMarker marker(cirrel::kApplicationTitle);
    cirrel::LaunchRequest launch = cirrel::ParseWindowsCommandLine(args);
    if (launch.mode == cirrel::RunMode::kConfig || launch.mode == cirrel::RunMode::kDefault) {
      return cirrel::win32::RunConfigDialog();
    }
    if (launch.mode == cirrel::RunMode::kPreview) {
      launch.preview_parent = cirrel::PreviewHandleArgument(launch.switches);
    }
    const auto registry = cirrel::win32::SystemRegistry();
    const auto profiles = cirrel::win32::SystemProfiles();
    const cirrel::SaverComposition run(launch, *registry, *profiles);
    return cirrel::win32::RunSaver(run.Parts());
  } catch (const cirrel::CommandLineError& e) {
    cirrel::win32::ReportFatalError(e.what());
    return 2;
  } catch (const std::exception& e) {
    cirrel::win32::ReportFatalError(cirrel::ErrorMessage(e));
    return 1;
  }
}
