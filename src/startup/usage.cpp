/*
 * Builds the texts of --help and --version; the help places each option group's lines from
 * OptionsHelp between fixed headings, then ends with a note on the settings files.
 */
#include "startup/usage.h"

#include "startup/command_line.h"

namespace cirrel {

namespace {

// CIRREL_VERSION must expand to a string literal at compile time, or this line does not build.
constexpr const char* kVersion = CIRREL_VERSION;  // from the build

}  // namespace

std::string UsageText() {
  // Wrapping the first literal in std::string makes each + join strings rather than add to a
  // pointer; the groups print in the order they are appended here.
  return std::string(
             "Usage: cirrel [/s | /c | /p WINDOW-ID] [OPTIONS]\n"
             "       cirrel [--root | --window-id ID] [OPTIONS]\n"
             "       cirrel --wallpaper [OPTIONS]\n"
             "       cirrel --on-idle SECONDS [OPTIONS]\n"
             "       cirrel --store SETTING-OPTIONS\n"
             "       cirrel (--record FILE.gif | --dump-grid) [--size WxH] [--ticks N]\n"
             "              [--seed S] [OPTIONS]\n"
             "\n"
             "Digital rain: tracers, erasers, scrolling columns, flicker and shock rings.\n"
             "\n"
             "Modes:\n") +
         OptionsHelp(OptionGroup::kMode) + "\nOptions of the run:\n" +
         OptionsHelp(OptionGroup::kRun) +
         "\nSettings, each for this run only (the stored settings stay as they are), or\n"
         "stored in settings.reg with --store:\n" +
         OptionsHelp(OptionGroup::kSetting) +
         "\nAn X screen-saver daemon's usual hack options, for its command lines:\n" +
         OptionsHelp(OptionGroup::kDaemonHack) + "\n" + OptionsHelp(OptionGroup::kInformation) +
         "\n"
         "Files:\n"
         "  settings.reg   the stored settings (registry export format) in\n"
         "                 $CIRREL_CONFIG_DIR, else $XDG_CONFIG_HOME/cirrel,\n"
         "                 else ~/.config/cirrel\n"
         "  CONTROL.INI    beside it: Speed=N under [Screen Saver.Cirrel], the\n"
         "                 animation timer's interval in milliseconds (default 30)\n";
}

// One line: "cirrel ", the build's version, then a newline.
std::string VersionText() {
  return std::string("cirrel ") + kVersion + "\n";
}

}  // namespace cirrel
