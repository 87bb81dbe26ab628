/*
 * Builds one saver run's parts from a request and the platform's two stores.
 */
#include "startup/saver_composition.h"

namespace cirrel {

std::unique_ptr<SeedSource> SeedsFor(std::optional<std::uint32_t> seed) {
  if (seed) return std::make_unique<FixedSeed>(*seed);
  return std::make_unique<ClockSeed>();
}

// Members start in declaration order, so seeds_, registry_ and profiles_ exist before parts_
// refers to them.
SaverComposition::SaverComposition(const SaverRequest& request, RegistryFactory& stored,
                                   ProfileFactory& stored_profiles)
    : seeds_(SeedsFor(request.seed)),
      registry_(stored, request.overrides, request.ignore_stored),
      profiles_(stored_profiles, request.interval, request.ignore_stored),
      parts_{request, *seeds_, registry_, profiles_} {}

}  // namespace cirrel
