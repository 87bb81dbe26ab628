/*
 * Drives a set of saver windows through one run. The display adds windows during Open. Start then
 * takes every window through Create, Show and Activate, in step with the display's own Place and
 * Show. Run alternates Wait and Present until the display reports the end. Each input event goes
 * to the primary window only, and ticks stop once the group reports the limit reached.
 */
#include "saver/saver_run.h"

namespace cirrel {

SaverRun::SaverRun(RunMode mode, SeedSource& seeds, RegistryFactory& registry,
                   ProfileFactory& profiles, std::optional<std::int64_t> tick_limit)
    : group_(mode, seeds, registry, profiles), tick_limit_(tick_limit) {}

SaverRun::SaverRun(const SaverParts& parts)
    : SaverRun(RainMode(parts.request), parts.seeds, parts.registry, parts.profiles,
               parts.request.ticks) {}

SaverWindow& SaverRun::Add(SaverWindowHost& host, int index) {
  SaverWindow& form = group_.Add(host, index);
  // Before Start, started_ is false, so windows added during Open wait for Start's passes; a later
  // window starts here, without the display's Place.
  if (started_) StartRain(form);
  return form;
}

void SaverRun::StartRain(SaverWindow& form) {
  form.Create();
  form.Show();
  form.Activate();
}

void SaverRun::Remove(SaverWindowHost& host) {
  group_.Remove(host);
}

bool SaverRun::Has(const SaverWindowHost& host) const {
  return group_.Has(host);
}

void SaverRun::Run(SaverDisplay& display) {
  Start(display);
  while (display.Wait(*this))
    display.Present();
  // One more Present after the loop sends what the last event drew.
  display.Present();
  if (group_.Size() > 0) group_.CloseOthers();
}

void SaverRun::Start(SaverDisplay& display) {
  display.Open(*this);
  for (std::size_t i = 0; i < group_.Size(); ++i)
    group_.At(i).Create();
  display.Place();
  for (std::size_t i = 0; i < group_.Size(); ++i)
    group_.At(i).Show();
  display.Show();
  for (std::size_t i = 0; i < group_.Size(); ++i)
    group_.At(i).Activate();
  started_ = true;
}

void SaverRun::Tick() {
  if (!TicksAllowed()) return;
  group_.Tick(tick_limit_);
}

void SaverRun::KeyDown(KeyStroke key) {
  if (group_.Size() > 0) group_.Primary().KeyDown(key);
}

void SaverRun::MouseDown(MouseButton button) {
  if (group_.Size() > 0) group_.Primary().MouseDown(button);
}

void SaverRun::MouseMove(int x, int y) {
  if (group_.Size() > 0) group_.Primary().MouseMove(x, y);
}

void SaverRun::MousePlaced(int x, int y) {
  if (group_.Size() > 0) group_.Primary().MousePlaced(x, y);
}

void SaverRun::Activate() {
  if (group_.Size() > 0) group_.Primary().Activate();
}

void SaverRun::CloseOrDestroy() {
  if (group_.Size() > 0) group_.Primary().CloseOrDestroy();
}

}  // namespace cirrel
