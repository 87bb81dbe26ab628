/*
 * Narrows a launch request to the saver request a run is composed from, copying field by field.
 */
#include "startup/saver_launch.h"

namespace cirrel {

SaverRequest SaverRequestFor(const LaunchRequest& launch) {
  SaverRequest request;
  // A daemon launch always runs in the saver mode, whatever switch set the mode.
  request.mode = launch.daemon ? rmSaver : launch.mode;
  request.preview_parent = launch.preview_parent;
  request.daemon = launch.daemon;
  request.wallpaper = launch.action == LaunchAction::kWallpaper;
  request.seed = launch.seed;
  request.ticks = launch.ticks;
  request.scale = launch.scale;
  request.monitors = launch.monitors;
  request.interval = launch.interval;
  request.ignore_stored = launch.ignore_stored;
  request.overrides = launch.overrides;
  request.settings_dir = launch.settings_dir;
  return request;
}

}  // namespace cirrel
