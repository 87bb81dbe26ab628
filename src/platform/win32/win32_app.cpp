#include "platform/win32/win32_app.h"

#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <vector>

#include "platform/forms/seed_source.h"
#include "platform/win32/monitors_win32.h"
#include "platform/win32/profile_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/saver_host.h"
#include "saver/monitor_layout.h"
#include "saver/saver_group.h"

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

namespace {

int RunPreview(std::uint32_t preview_parent) {
  RECT preview_rect{};
  ::GetWindowRect(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(preview_parent)),
                  &preview_rect);
  Win32SaverHost host(rmPreview, preview_parent);
  ClockSeed clock;
  Win32RegistryFactory registry;
  Win32ProfileFactory profiles;
  SaverGroup group(rmPreview, clock, registry, profiles);
  TSaverForm& form = group.Add(host, 0);
  host.Attach(form);
  form.FormCreate();
  host.SetBounds(0, 0, preview_rect.right - preview_rect.left,
                 preview_rect.bottom - preview_rect.top);
  return host.Run();
}

// The windows for the monitors and the stored choice; the whole primary display when the system
// lists no monitor.
std::vector<SaverWindowPlan> SaverWindows(RegistryFactory& registry) {
  auto plans = PlanSaverWindows(DisplayMonitors(), ReadMonitorChoice(registry));
  if (plans.empty()) {
    plans.push_back(SaverWindowPlan{
        TRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}});
  }
  return plans;
}

// Full screen on every monitor the choice covers: the primary's window first; it takes the
// keyboard, the pointer and the one timer, and every other window passes its input to it.
int RunFullScreen() {
  ClockSeed clock;
  Win32RegistryFactory registry;
  Win32ProfileFactory profiles;
  const std::vector<SaverWindowPlan> plans = SaverWindows(registry);
  std::vector<std::unique_ptr<Win32SaverHost>> hosts;
  SaverGroup group(rmSaver, clock, registry, profiles);
  std::vector<TSaverForm*> forms;
  for (const SaverWindowPlan& plan : plans) {
    const RECT area{plan.area.Left, plan.area.Top, plan.area.Right, plan.area.Bottom};
    hosts.push_back(std::make_unique<Win32SaverHost>(rmSaver, 0, area));
    forms.push_back(plan.rain ? &group.Add(*hosts.back(), plan.index) : nullptr);
  }
  hosts.front()->Attach(group.Primary());
  hosts.front()->TickWith([&group] { group.Tick(); });
  for (std::size_t i = 1; i < hosts.size(); ++i)
    hosts[i]->AttachCompanion(forms[i], group.Primary());
  for (TSaverForm* form : forms) {
    if (form != nullptr) form->FormCreate();
  }
  for (std::size_t i = hosts.size(); i-- > 0;)  // the primary last: it takes the keyboard
    hosts[i]->Show();
  Win32SaverHost::RunMessageLoop();
  group.CloseOthers();
  for (const auto& host : hosts)
    host->Finish();
  return 0;
}

}  // namespace

int RunSaver(RunMode mode, std::uint32_t preview_parent) {
  return mode == rmPreview ? RunPreview(preview_parent) : RunFullScreen();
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
