#include "startup/usage.h"

#include "settings/setting_options.h"

namespace cirrel {

namespace {

constexpr const char* kVersion = CIRREL_VERSION;  // from the build

}  // namespace

std::string UsageText() {
  return std::string(
             "Usage: cirrel [/s | /c | /p WINDOW-ID] [OPTIONS]\n"
             "       cirrel [--root | --window-id ID] [OPTIONS]\n"
             "       cirrel (--record FILE.gif | --dump-grid) [--size WxH] [--ticks N] [--seed S]"
             " [--scale S] [OPTIONS]\n"
             "\n"
             "Digital rain: tracers, erasers, scrolling columns, flicker and shock rings.\n"
             "\n"
             "Modes:\n"
             "  /s                              full screen until a key, a click or a clear move\n"
             "  /c, no argument                 the settings dialog\n"
             "  /p WINDOW-ID                    a live preview inside that X window\n"
             "  --root, --window-id ID          draw into the root window or the given one, for\n"
             "                                  an X screen-saver daemon (also $XSCREENSAVER_WINDOW)\n"
             "  --record FILE.gif               record the rain as an animated GIF, no display\n"
             "  --dump-grid                     print the rain's state, no display\n"
             "  --size WxH                      the screen size of those two (default 1024x768)\n"
             "  --ticks N                       the steps of those two; in a window, the animation\n"
             "                                  stops after N steps\n"
             "  --seed S                        every reseeding of the random generator uses S\n"
             "  --scale S                       the display scale, 0.25 to 8 (default: Xft.dpi/96;\n"
             "                                  1 for those two)\n"
             "  --monitors all|primary|span     /s on every monitor, the primary only (others\n"
             "                                  black), or one rain over all\n"
             "\n"
             "Options, each for this run only (the stored settings stay as they are):\n") +
         SettingOptionsHelp() +
         "  --help                          this text\n"
         "  --version                       the version\n"
         "\n"
         "Files:\n"
         "  settings.reg   the stored settings (registry export format) in $CIRREL_CONFIG_DIR,\n"
         "                 else $XDG_CONFIG_HOME/cirrel, else ~/.config/cirrel\n"
         "  CONTROL.INI    beside it: Speed=N under [Screen Saver.Cirrel], the animation step\n"
         "                 in milliseconds (default 30)\n";
}

std::string VersionText() { return std::string("cirrel ") + kVersion + "\n"; }

}  // namespace cirrel
