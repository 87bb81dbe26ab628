/*
 * Opens an address by starting explorer.exe from the Windows directory with the address quoted as
 * its argument and its window hidden, then lets go of the process at once without waiting.
 */
#include "platform/win32/link_launcher.h"

#include "platform/win32/handles.h"

namespace cirrel::win32 {

std::string ExplorerCommandLine(const std::string& address) {
  // Quotes and line breaks are refused so the address cannot end the quoted argument; the empty
  // result tells Open not to launch.
  if (address.empty() || address.find_first_of("\"\r\n") != std::string::npos) return {};
  return "explorer.exe \"" + address + "\"";
}

void ExplorerLinkLauncher::Open(const std::string& address) {
  // CreateProcessA may write to its command line, so the string is kept mutable and passed by
  // data().
  std::string command = ExplorerCommandLine(address);
  if (command.empty()) return;
  char folder[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryA(folder, MAX_PATH);
  // 0 means the call failed, and MAX_PATH or more means the path did not fit.
  if (length == 0 || length >= MAX_PATH) return;
  const std::string program = std::string(folder) + "\\explorer.exe";
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started{};
  // Whether it starts is of no concern to the dialog.
  if (::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started)) {
    // Both handles are closed at the end of this scope; the process keeps running.
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
  }
}

}  // namespace cirrel::win32
