#pragma once

// The rains of one saver run, one per window (one per monitor, or one for the span). The primary's
// rain uses the program's generator exactly as a one-monitor run does; each other rain has a
// generator of its own, seeded from the same source mixed with its index. One timer ticks them all
// in turn, and the end of one ends them all.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/seed_source.h"
#include "saver/saver_window.h"

namespace cirrel {

// The generator of a rain other than the primary's: its own, drawing its seeds from the program's
// seed source mixed with the rain's index (MixSeed), so that fixed-seed runs repeat and no two
// monitors show the same rain. Backends that add and remove rains one by one keep one per rain.
class IndexedRandom {
 public:
  IndexedRandom(SeedSource& base, int index);
  IndexedRandom(const IndexedRandom&) = delete;
  IndexedRandom& operator=(const IndexedRandom&) = delete;
  RandomGenerator& Random() { return random_; }

 private:
  class MixedSeed : public SeedSource {
   public:
    MixedSeed(SeedSource& base, int index) : base_(base), index_(index) {}
    std::uint32_t Seed() override;

   private:
    SeedSource& base_;
    int index_;
  };
  MixedSeed seeds_;
  RandomGenerator random_;
};

class SaverGroup {
 public:
  SaverGroup(RunMode mode, SeedSource& seeds, RegistryFactory& registry, ProfileFactory& profiles);
  SaverGroup(const SaverGroup&) = delete;
  SaverGroup& operator=(const SaverGroup&) = delete;
  ~SaverGroup();

  // A rain in the host's window; index 0 is the primary's. The rains stay in the order of their
  // indices, whatever order they come in. A rain starts as at the program's start: the primary's
  // added again (its window took a new size) takes the program's generator from its first state.
  SaverWindow& Add(SaverWindowHost& host, int index);
  // The host's window has gone: its rain goes.
  void Remove(const SaverWindowHost& host);
  bool Has(const SaverWindowHost& host) const;

  // The rain of the lowest index: the primary's while its window is there.
  SaverWindow& Primary() { return At(0); }
  std::size_t Size() const { return rains_.size(); }
  SaverWindow& At(std::size_t i);

  // One timer message: every rain's tick, the primary's first; with a limit, only the rains that
  // have had fewer ticks than that since they started.
  void Tick(std::optional<std::int64_t> limit = std::nullopt);
  // Whether a tick would reach any rain.
  bool Ticking(std::optional<std::int64_t> limit) const;
  // The primary's rain has closed (every input of the run reaches it): the others close too.
  void CloseOthers();

 private:
  struct Rain;
  RunMode mode_;
  SeedSource& seeds_;
  RegistryFactory& registry_;
  ProfileFactory& profiles_;
  RandomGenerator program_random_;
  std::vector<std::unique_ptr<Rain>> rains_;
};

}  // namespace cirrel
