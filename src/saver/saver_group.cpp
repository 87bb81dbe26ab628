#include "saver/saver_group.h"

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
  Rain(SeedSource& base, int index) : own_random(base, index) {}
  IndexedRandom own_random;
  PaletteUnit palette;
  std::unique_ptr<TSaverForm> form;
};

SaverGroup::SaverGroup(RunMode mode, SeedSource& seeds, RegistryFactory& registry,
                       ProfileFactory& profiles)
    : mode_(mode),
      seeds_(seeds),
      registry_(registry),
      profiles_(profiles),
      program_random_(seeds) {}

SaverGroup::~SaverGroup() = default;

TSaverForm& SaverGroup::Add(SaverWindowHost& host, int index) {
  auto rain = std::make_unique<Rain>(seeds_, index);
  TRandom& random = index == 0 ? program_random_ : rain->own_random.Random();
  rain->form = std::make_unique<TSaverForm>(
      mode_, SaverServices{host, random, registry_, profiles_, rain->palette});
  rains_.push_back(std::move(rain));
  return *rains_.back()->form;
}

TSaverForm& SaverGroup::At(std::size_t i) {
  return *rains_.at(i)->form;
}

void SaverGroup::Tick() {
  for (const auto& rain : rains_)
    rain->form->Timer1Timer();
}

void SaverGroup::CloseOthers() {
  for (std::size_t i = 1; i < rains_.size(); ++i)
    rains_[i]->form->Close();
}

}  // namespace cirrel
