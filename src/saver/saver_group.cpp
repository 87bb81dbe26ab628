/*
 * Holds one saver run's rains in a vector kept sorted by index, each owning its form, palette
 * session, tick count and a generator whose seeds are mixed with its index. Add picks the
 * program's generator for index 0 and the rain's own otherwise, then inserts in index order. Tick
 * walks that order, counting each rain's ticks against an optional limit; CloseOthers closes all
 * but the first.
 */
#include "saver/saver_group.h"

#include <algorithm>

#include "saver/monitor_layout.h"

namespace cirrel {

std::uint32_t IndexedRandom::MixedSeed::Seed() {
  return MixSeed(base_.Seed(), index_);
}

IndexedRandom::IndexedRandom(SeedSource& base, int index) : seeds_(base, index), random_(seeds_) {
  // Before its first Randomize a generator starts from 0; mixed, so that even the draws of the
  // set-up differ between monitors.
  random_.SetSeed(MixSeed(0, index));
}

struct SaverGroup::Rain {
  Rain(SeedSource& base, SaverWindowHost& window, int number)
      : host(&window), index(number), own_random(base, number) {}
  SaverWindowHost* host;
  int index;
  IndexedRandom own_random;
  PaletteSession palette;
  std::unique_ptr<SaverWindow> form;
  std::int64_t ticks = 0;
};

SaverGroup::SaverGroup(RunMode mode, SeedSource& seeds, RegistryFactory& registry,
                       ProfileFactory& profiles)
    : mode_(mode),
      seeds_(seeds),
      registry_(registry),
      profiles_(profiles),
      program_random_(seeds) {}

SaverGroup::~SaverGroup() = default;

SaverWindow& SaverGroup::Add(SaverWindowHost& host, int index) {
  auto rain = std::make_unique<Rain>(seeds_, host, index);
  // Adding the primary again resets the shared generator to seed 0, so it starts as at program
  // start.
  if (index == 0) program_random_.SetSeed(0);
  RandomGenerator& random = index == 0 ? program_random_ : rain->own_random.Random();
  rain->form = std::make_unique<SaverWindow>(
      mode_, SaverServices{host, random, registry_, profiles_, rain->palette});
  // In the order of their indices: the primary's first, wherever it was added.
  const auto at = std::find_if(rains_.begin(), rains_.end(),
                               [index](const auto& other) { return other->index > index; });
  return *(*rains_.insert(at, std::move(rain)))->form;
}

void SaverGroup::Remove(const SaverWindowHost& host) {
  std::erase_if(rains_, [&host](const auto& rain) { return rain->host == &host; });
}

bool SaverGroup::Has(const SaverWindowHost& host) const {
  return std::any_of(rains_.begin(), rains_.end(),
                     [&host](const auto& rain) { return rain->host == &host; });
}

SaverWindow& SaverGroup::At(std::size_t i) {
  return *rains_.at(i)->form;
}

void SaverGroup::Tick(std::optional<std::int64_t> limit) {
  for (const auto& rain : rains_) {
    // A rain at its limit is skipped while the others keep ticking; the count starts when the rain
    // was added.
    if (limit && rain->ticks >= *limit) continue;
    ++rain->ticks;
    rain->form->Tick();
  }
}

bool SaverGroup::Ticking(std::optional<std::int64_t> limit) const {
  // With no limit there is always a tick to make.
  return !limit || std::any_of(rains_.begin(), rains_.end(),
                               [&](const auto& rain) { return rain->ticks < *limit; });
}

void SaverGroup::CloseOthers() {
  // Starts at 1: the first rain in index order, the primary while its window is there, is left
  // open.
  for (std::size_t i = 1; i < rains_.size(); ++i)
    rains_[i]->form->Close();
}

}  // namespace cirrel
