#pragma once

// A run's parts over the request's settings folder: settings.reg and CONTROL.INI there.

#include "platform/posix/settings_file.h"
#include "startup/saver_composition.h"

namespace cirrel {

class FolderComposition {
 public:
  // The request outlives it.
  explicit FolderComposition(const SaverRequest& request)
      : stored_(request.settings_dir),
        stored_profiles_(request.settings_dir),
        composition_(request, stored_, stored_profiles_) {}

  const SaverParts& Parts() const { return composition_.Parts(); }

 private:
  SettingsFileRegistry stored_;
  FileProfiles stored_profiles_;
  SaverComposition composition_;
};

}  // namespace cirrel
