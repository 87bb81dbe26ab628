#include "platform/win32/win32_app.h"

#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <vector>

#include "platform/win32/monitors_win32.h"
#include "platform/win32/profile_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/saver_host.h"
#include "saver/monitor_layout.h"
#include "settings/application_title.h"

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

// The windows for the monitors and the stored choice; the whole primary display when the system
// lists no monitor.
std::vector<SaverWindowPlan> SaverWindows(RegistryFactory& registry) {
  auto plans = PlanSaverWindows(DisplayMonitors(), ReadMonitorChoice(registry));
  if (plans.empty()) {
    plans.push_back(SaverWindowPlan{
        Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}});
  }
  return plans;
}

// The run's windows: full screen on every monitor the choice covers (the primary's first; its
// window takes the keyboard, the pointer and the one timer), or the preview in its host.
class Win32SaverDisplay : public SaverDisplay {
 public:
  Win32SaverDisplay(RunMode mode, std::uint32_t preview_parent, RegistryFactory& registry)
      : mode_(mode), preview_parent_(preview_parent), registry_(registry) {}

  void Open(SaverRun& run) override {
    if (mode_ == RunMode::kPreview) {
      hosts_.push_back(std::make_unique<Win32SaverHost>(RunMode::kPreview, preview_parent_));
      run.Add(*hosts_.back(), 0);
      hosts_.back()->Attach(run, true, true);
      return;
    }
    const std::vector<SaverWindowPlan> plans = SaverWindows(registry_);
    for (const SaverWindowPlan& plan : plans) {
      const RECT area{plan.area.Left, plan.area.Top, plan.area.Right, plan.area.Bottom};
      hosts_.push_back(std::make_unique<Win32SaverHost>(RunMode::kSaver, 0, area));
      Win32SaverHost& host = *hosts_.back();
      if (plan.rain) run.Add(host, plan.index);
      const bool primary = hosts_.size() == 1;
      host.Attach(run, plan.rain, primary, !primary);
    }
  }

  void Place() override {
    if (mode_ != RunMode::kPreview) return;
    RECT preview_rect{};
    ::GetWindowRect(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(preview_parent_)),
                    &preview_rect);
    hosts_.front()->SetBounds(0, 0, preview_rect.right - preview_rect.left,
                              preview_rect.bottom - preview_rect.top);
  }

  void Show() override {
    for (std::size_t i = hosts_.size(); i-- > 0;)  // the primary last: it takes the keyboard
      hosts_[i]->Show();
  }

  // The thread's next message, dispatched to the window it is for; the windows hand what it
  // says to the run. False on the quit message.
  bool Wait(SaverRun&) override {
    MSG message{};
    if (::GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
    return true;
  }

  // GDI draws on the windows as the rains paint.
  void Present() override {}

  // Destroys the windows; raises again an error that an event handler raised.
  void Finish() {
    for (const auto& host : hosts_)
      host->Finish();
  }

 private:
  RunMode mode_;
  std::uint32_t preview_parent_;
  RegistryFactory& registry_;
  std::vector<std::unique_ptr<Win32SaverHost>> hosts_;
};

}  // namespace

std::unique_ptr<RegistryFactory> SystemRegistry() {
  return std::make_unique<Win32RegistryFactory>();
}

std::unique_ptr<ProfileFactory> SystemProfiles() {
  return std::make_unique<Win32ProfileFactory>();
}

int RunSaver(const SaverParts& parts) {
  Win32SaverDisplay display(RainMode(parts.request), parts.request.preview_parent, parts.registry);
  SaverRun run(parts);
  run.Run(display);
  display.Finish();
  return 0;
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
