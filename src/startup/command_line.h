#pragma once

// The command line: one table of options (name, value form, the launches each applies to, its
// help line) and one pass that turns the arguments into a launch request.

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_options.h"
#include "startup/saver_launch.h"

namespace cirrel {

// A set of launch actions, one bit each.
using ActionSet = unsigned;
constexpr ActionSet ActionBit(LaunchAction action) {
  return 1u << static_cast<unsigned>(action);
}

// Where an option shows in --help.
enum class OptionGroup {
  kMode,
  kRun,
  kSetting,
  kDaemonHack,  // the options an X screen-saver daemon's hacks take, for its command lines
  kInformation,
};

struct OptionRow;
// Puts the option's value into the request; raises std::invalid_argument for a wrong value.
// `given` is the option as written, `text` its value ("0" for a flag's --no- form, else "1").
using ApplyOption = void (*)(const OptionRow& row, const std::string& given,
                             const std::string& text, LaunchRequest& request);

struct OptionRow {
  std::string_view name;                    // "--scale", or a switch such as "/s"
  std::array<std::string_view, 4> aliases;  // other spellings ("-root"); the empty ones unused
  std::string_view value;  // the value's form in help ("S"); empty when it takes no value
  ActionSet actions;       // the launches it applies to
  OptionGroup group;
  std::string_view help;  // wrapped in --help
  ApplyOption apply = nullptr;
  const char* setting = nullptr;  // the stored value a setting option stands for
  SettingForm form = SettingForm::kNumber;
  bool windows = false;  // also read by cirrel.scr

  bool IsFlag() const { return setting != nullptr && form == SettingForm::kFlag; }
  bool IsSwitch() const { return name.front() == '/'; }
  // Whether the argument is the option's name or one of its other spellings.
  bool Names(std::string_view arg) const {
    if (arg == name) return true;
    for (const std::string_view alias : aliases) {
      if (!alias.empty() && arg == alias) return true;
    }
    return false;
  }
};

// Every option, in the order --help lists them.
std::span<const OptionRow> CommandLineOptions();

// A command line that cannot run: the message is one line and names what is wrong.
class CommandLineError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The Linux program's pass. $XSCREENSAVER_WINDOW names the daemon's window when no switch is
// given. --help and --version (and their slips: -h, -help, -?, /?, -version) win over everything
// else on the line. Raises CommandLineError, whose message quotes outside text as ShownValue does.
LaunchRequest ParseCommandLine(const std::vector<std::string>& args,
                               const std::string& xscreensaver_window = {});

// The Windows program's pass: the screen-saver host's switches (/s, /c, /p HWND), read as the
// Linux program reads them; only the options marked for Windows are taken as options.
LaunchRequest ParseWindowsCommandLine(const std::vector<std::string>& args);

// The help lines of one group, from the table.
std::string OptionsHelp(OptionGroup group);

}  // namespace cirrel
