// The Linux program: wires start-up to the headless run, the X11 saver and the settings dialog.

#include <iostream>
#include <string>
#include <vector>

#include "platform/x11/config_dialog.h"
#include "platform/x11/x11_saver.h"
#include "startup/linux_startup.h"

int main(int argc, char** argv) {
  cirrel::LinuxPrograms programs;
  programs.saver = cirrel::RunX11Saver;
  programs.config = cirrel::RunConfigDialog;
  return cirrel::StartLinux(std::vector<std::string>(argv + 1, argv + argc),
                            cirrel::LinuxEnvironment::FromProcess(), programs, std::cout,
                            std::cerr);
}
