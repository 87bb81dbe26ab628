// Reads the resources of a Windows program and prints what the system would take from them:
//   name TEXT             string 1, the name a screen saver is listed under
//   icon yes|no           icon group 1
//   version A.B.C.D       the version resource's file version
//   dpi per-monitor|none  whether the manifest declares per-monitor DPI awareness
//
//   resource_probe.exe PROGRAM

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Manifest(HMODULE module) {
  const HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(::LockResource(loaded));
  return bytes == nullptr ? std::string() : std::string(bytes, ::SizeofResource(module, found));
}

std::string FileVersion(const char* path) {
  DWORD ignored = 0;
  std::vector<char> block(::GetFileVersionInfoSizeA(path, &ignored));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT size = 0;
  if (block.empty() ||
      !::GetFileVersionInfoA(path, 0, static_cast<DWORD>(block.size()), block.data()) ||
      !::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &size)) {
    return "none";
  }
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const HMODULE module = ::LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 2;
  char name[256] = {};
  ::LoadStringA(module, 1, name, sizeof name);
  const bool icon =
      ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)) != nullptr;  // group
  const bool per_monitor = Manifest(module).find("PerMonitorV2") != std::string::npos;
  std::printf("name %s\nicon %s\nversion %s\ndpi %s\n", name, icon ? "yes" : "no",
              FileVersion(argv[1]).c_str(), per_monitor ? "per-monitor" : "none");
  ::FreeLibrary(module);
  return 0;
}
