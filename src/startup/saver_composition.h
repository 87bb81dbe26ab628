#pragma once

// Where every run of the saver is put together, once: the seed source, the stored settings with
// the command line's setting options over them, and CONTROL.INI with its interval over it. The
// displays, the benchmarks, the soak run and the fuzz targets are handed the parts and make the
// run of them; none puts the rain together itself.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/seed_source.h"
#include "platform/stored/profile.h"
#include "platform/stored/registry.h"
#include "saver/saver_request.h"
#include "saver/saver_run.h"
#include "settings/setting_options.h"

namespace cirrel {

// Where Randomize takes its seeds: the fixed seed when one is given, else the clock.
std::unique_ptr<SeedSource> SeedsFor(std::optional<std::uint32_t> seed);

class SaverComposition {
 public:
  // Over what the platform stores (the settings file or the registry, and CONTROL.INI); the
  // request and both stores outlive it.
  SaverComposition(const SaverRequest& request, RegistryFactory& stored,
                   ProfileFactory& stored_profiles);
  SaverComposition(const SaverComposition&) = delete;
  SaverComposition& operator=(const SaverComposition&) = delete;

  const SaverParts& Parts() const { return parts_; }

 private:
  std::unique_ptr<SeedSource> seeds_;
  OverlayRegistry registry_;
  OverlayProfiles profiles_;
  SaverParts parts_;
};

}  // namespace cirrel
