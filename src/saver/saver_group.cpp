#include "saver/saver_group.h"

#include "saver/monitor_layout.h"

namespace cirrel {

namespace {

// The seed source of a rain other than the primary's: the program's source mixed with its index.
class MixedSeed : public SeedSource {
 public:
  MixedSeed(SeedSource& base, int index) : base_(base), index_(index) {}
  std::uint32_t Seed() override { return MixSeed(base_.Seed(), index_); }

 private:
  SeedSource& base_;
  int index_;
};

}  // namespace

struct SaverGroup::Rain {
  Rain(SeedSource& base, int index) : seeds(base, index), own_random(seeds) {
    // Before its first Randomize a generator starts from 0; mixed, so that even the draws of the
    // set-up differ between monitors.
    own_random.SetSeed(MixSeed(0, index));
  }
  MixedSeed seeds;
  TRandom own_random;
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
  TRandom& random = index == 0 ? program_random_ : rain->own_random;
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
