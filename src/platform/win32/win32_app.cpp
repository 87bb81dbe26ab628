#include "platform/win32/win32_app.h"

#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstdlib>

#include "platform/seed_source.h"
#include "platform/win32/profile_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/saver_host.h"
#include "saver/saver_form.h"

namespace cirrel::win32 {

namespace {

constexpr DWORD kMutexAllAccess = 0x1F0001;

}  // namespace

void InstanceMarker::Closer::operator()(void* handle) const {
  ::CloseHandle(handle);
}

InstanceMarker::InstanceMarker(const char* name)
    : mutex_(::OpenMutexA(kMutexAllAccess, FALSE, name)) {
  if (mutex_) {
    another_copy_ = true;
    ::PostQuitMessage(0);
  } else {
    mutex_.reset(::CreateMutexA(nullptr, FALSE, name));
  }
}

int RunSaver(RunMode mode, std::uint32_t preview_parent) {
  RECT preview_rect{};
  if (mode == rmPreview) {
    ::GetWindowRect(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(preview_parent)),
                    &preview_rect);
  }
  Win32SaverHost host(mode, preview_parent);
  ClockSeed clock;
  TRandom random(clock);
  Win32RegistryFactory registry;
  Win32ProfileFactory profiles;
  PaletteUnit palette;
  TSaverForm form(mode, SaverServices{host, random, registry, profiles, palette});
  host.Attach(form);
  form.FormCreate();
  if (mode == rmPreview) {
    host.SetBounds(0, 0, preview_rect.right - preview_rect.left,
                   preview_rect.bottom - preview_rect.top);
  }
  return host.Run();
}

void ReportFatalError(const std::string& message) {
  if (std::getenv("CIRREL_NO_ERROR_BOX") != nullptr) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    return;
  }
  ::MessageBoxA(nullptr, message.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace cirrel::win32
