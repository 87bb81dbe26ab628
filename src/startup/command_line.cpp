/*
 * Parses the launch command line against one table of option rows and turns it into a
 * LaunchRequest. Each row carries its spellings, its value form, the launches it may go with, its
 * help group and an apply function that writes its value into the request. ReadArguments matches
 * and applies every word, keeping only the first error and collecting unmatched words as switches.
 * Help or version then wins over everything; ChooseAction settles the one launch, every applied
 * option is checked against it, and the daemon window and run mode are filled in last. OptionsHelp
 * renders the same table.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

#include "platform/text/shown_text.h"
#include "settings/schema.h"
#include "startup/option_values.h"

namespace cirrel {

namespace {

// Names and values end by column 34 at the earliest, where the help text starts. Wrapping keeps
// lines within 80 characters, except for a single word that is longer on its own.
constexpr std::size_t kHelpColumn = 34;  // where the help lines start
constexpr std::size_t kHelpWidth = 80;   // and where they end

// One bit per launch, so the launches an option allows and the launches chosen are both sets,
// tested with &.
constexpr ActionSet kDialog = ActionBit(LaunchAction::kDialog);
constexpr ActionSet kSaver = ActionBit(LaunchAction::kSaver);
constexpr ActionSet kPreview = ActionBit(LaunchAction::kPreview);
constexpr ActionSet kDaemon = ActionBit(LaunchAction::kDaemon);
constexpr ActionSet kWallpaper = ActionBit(LaunchAction::kWallpaper);
constexpr ActionSet kRecord = ActionBit(LaunchAction::kRecord);
constexpr ActionSet kDumpGrid = ActionBit(LaunchAction::kDumpGrid);
constexpr ActionSet kStore = ActionBit(LaunchAction::kStore);
constexpr ActionSet kOnIdle = ActionBit(LaunchAction::kOnIdle);
// Headless launches draw without a display; kRain is every launch that runs the rain, windowed or
// not.
constexpr ActionSet kHeadless = kRecord | kDumpGrid;
constexpr ActionSet kWindowed = kSaver | kPreview | kDaemon | kWallpaper;
constexpr ActionSet kRain = kWindowed | kHeadless;
// All bits set, so such a row is allowed with any launch.
constexpr ActionSet kAnything = ~ActionSet{0};

using Row = OptionRow;
using Request = LaunchRequest;
using Text = std::string;

// The apply functions: each puts one option's value into the request.
void Nothing(const Row&, const Text&, const Text&, Request&) {}
// Sets the root window only when no window was chosen yet. So --window-id given before --root
// keeps its window, while --window-id given after --root replaces it.
void Root(const Row&, const Text&, const Text&, Request& r) {
  if (!r.daemon) r.daemon = DaemonWindow{true, 0};
}
void WindowId(const Row&, const Text& given, const Text& text, Request& r) {
  // The option as written goes to the parser, so its message can name the spelling that was used.
  r.daemon = DaemonWindow{false, ParseWindowIdOption(text, given)};
}
void Record(const Row&, const Text&, const Text& text, Request& r) {
  if (text.empty()) throw std::invalid_argument("--record needs a file name");
  r.record_path = text;
}
void OnIdle(const Row&, const Text&, const Text& text, Request& r) {
  r.idle_seconds = ParseIdleSecondsOption(text);
}
void Size(const Row&, const Text&, const Text& text, Request& r) {
  r.size = ParseSizeOption(text);
}
void Scale(const Row&, const Text&, const Text& text, Request& r) {
  r.scale = ParseScaleOption(text);
}
void Monitors(const Row&, const Text&, const Text& text, Request& r) {
  r.monitors = ParseMonitorsOption(text);
}
void Backend(const Row&, const Text&, const Text& text, Request& r) {
  r.backend = ParseBackendOption(text);
}
void Ticks(const Row&, const Text& given, const Text& text, Request& r) {
  r.ticks = ParseCountOption(text, given);
}
void Skip(const Row&, const Text& given, const Text& text, Request& r) {
  r.skip = ParseCountOption(text, given);
}
void Seed(const Row&, const Text&, const Text& text, Request& r) {
  r.seed = ParseSeedOption(text);
}
void Interval(const Row&, const Text&, const Text& text, Request& r) {
  r.interval = ParseIntervalOption(text);
}
void Delay(const Row&, const Text&, const Text& text, Request& r) {
  // -delay writes the same field as --interval, so whichever comes later wins.
  r.interval = ParseDelayOption(text);
}
void IgnoreStored(const Row&, const Text&, const Text&, Request& r) {
  r.ignore_stored = true;
}
void Setting(const Row& row, const Text&, const Text& text, Request& r) {
  // Errors name row.name, the canonical spelling, not the one written. A repeated setting option
  // replaces its earlier value.
  PutOverride(r.overrides, row.setting, SettingOptionValue(row.form, std::string(row.name), text));
}

using Aliases = std::array<std::string_view, 4>;

constexpr Row Mode(std::string_view name, Aliases aliases, std::string_view value,
                   LaunchAction action, std::string_view help, ApplyOption apply,
                   bool windows = false) {
  // Mode rows fill the setting and form slots with placeholders; windows marks the rows that are
  // tried on the Windows command line.
  return Row{name, aliases, value,   ActionBit(action),    OptionGroup::kMode,
             help, apply,   nullptr, SettingForm::kNumber, windows};
}
constexpr Row Run(std::string_view name, std::string_view value, ActionSet actions,
                  std::string_view help, ApplyOption apply) {
  return Row{name, {}, value, actions, OptionGroup::kRun, help, apply};
}
constexpr Row Stored(std::string_view name, std::string_view value, const char* setting,
                     SettingForm form, std::string_view help) {
  // Setting options go with every rain launch and with --store, but not with the dialog.
  return Row{name, {}, value, kRain | kStore, OptionGroup::kSetting, help, Setting, setting, form};
}
// An X screen-saver daemon's hack option, taken so that the daemon's and its users' command lines
// run.
constexpr Row Hack(std::string_view name, std::string_view value, ActionSet actions,
                   std::string_view help, ApplyOption apply) {
  return Row{name, {}, value, actions, OptionGroup::kDaemonHack, help, apply};
}
constexpr Row Info(std::string_view name, Aliases slips, std::string_view help) {
  // Information rows take any launch and apply nothing; Parse acts on them by their names.
  return Row{name, slips, {}, kAnything, OptionGroup::kInformation, help, Nothing};
}

constexpr SettingForm kNumber = SettingForm::kNumber;
constexpr SettingForm kFlag = SettingForm::kFlag;
constexpr SettingForm kText = SettingForm::kText;

// Row order matters: FindOption takes the first row that matches, OptionsHelp lists each group in
// this order, and ActionWords names launches in it.
const Row kOptions[] = {
    Mode("/s", {}, {}, LaunchAction::kSaver, "full screen until a key, a click or a clear move",
         Nothing, true),
    Mode("/c", {}, {}, LaunchAction::kDialog, "the settings dialog; also with no argument", Nothing,
         true),
    Mode("/p", {}, "WINDOW-ID", LaunchAction::kPreview, "a live preview inside that X window",
         Nothing, true),
    Mode("--root", {"-root"}, {}, LaunchAction::kDaemon,
         "draw into the root window, for an X screen-saver daemon", Root),
    Mode("--window-id", {"-window-id"}, "ID", LaunchAction::kDaemon,
         "draw into that window, for an X screen-saver daemon "
         "(also named by $XSCREENSAVER_WINDOW)",
         WindowId),
    Mode("--wallpaper", {}, {}, LaunchAction::kWallpaper,
         "a live wallpaper: the rain in the background layer of every Wayland output, or on the "
         "X root window; no input ends it, SIGTERM or SIGINT do",
         Nothing),
    Mode("--record", {}, "FILE.gif", LaunchAction::kRecord,
         "record the rain as an animated GIF, no display", Record),
    Mode("--dump-grid", {}, {}, LaunchAction::kDumpGrid,
         "print the rain's state after the last step, no display", Nothing),
    Mode("--store", {}, {}, LaunchAction::kStore,
         "store the setting options given in settings.reg, over the stored settings (or the "
         "first-use ones where none are in force), and end",
         Nothing),
    Mode("--on-idle", {}, "SECONDS", LaunchAction::kOnIdle,
         "stay resident: start /s after SECONDS (1 to 86400) without input; again after each end; "
         "with the saver's options given here; not while the session is asked not to idle (a "
         "video playing) or a saver runs; SIGTERM or SIGINT end it and its saver",
         OnIdle),

    Run("--size", "WxH", kHeadless, "the screen of --record and --dump-grid (default 1024x768)",
        Size),
    Run("--scale", "S", kRain | kDialog,
        "the display scale (1, 1.25, 1.5, 2...) over the one the "
        "display gives; cells, glyphs and the settings dialog grow with it",
        Scale),
    Run("--monitors", "all|primary|span", kSaver,
        "what /s covers: a rain on every monitor, the primary "
        "only (the others black), or one rain over them all",
        Monitors),
    Run("--backend", "x11|wayland", kWindowed, "the display system to draw on", Backend),
    Run("--ticks", "N", kRain,
        "the animation steps of --record (default: 10 seconds' worth at the interval) and of "
        "--dump-grid (default 0); in a window, the animation stops after N",
        Ticks),
    Run("--skip", "N", kRecord,
        "run N animation steps before --record's first frame, to start in full flow (default 0)",
        Skip),
    Run("--seed", "S", kRain, "every reseeding of the random generator uses S", Seed),
    Run("--interval", "MS", kRain,
        "the animation timer's interval in milliseconds, over "
        "Speed in CONTROL.INI (default 30)",
        Interval),
    Run("--ignore-settings", {}, kRain,
        "start from the first-use settings: settings.reg and "
        "CONTROL.INI are not read",
        IgnoreStored),

    Stored("--tracers", "N", value::Tracers, kNumber, "how often tracers start, 0 to 5"),
    Stored("--erasers", "N", value::Erasers, kNumber, "how often erasers start, 0 to 5"),
    Stored("--density", "N", value::Density, kNumber, "how full scrolled columns get, 0 to 9"),
    Stored("--scrolling", "N", value::Scrolling, kNumber, "how many columns scroll, 0 to 9"),
    Stored("--shocks", "N", value::Shocks, kNumber, "how often shock rings burst, 0 to 9"),
    Stored("--cell-size", "N", value::CellSize, SettingForm::kCellSize,
           "cell edge in pixels: 8 12 16 24 36 48 72 90"),
    Stored("--speed", "N", value::Speed, kNumber,
           "the flash clock's step, which makes tracer heads change "
           "shade: 0 every 3 or 4 steps, 1 every 20, 2 every 100, "
           "3 never; not the frame rate (that is --interval)"),
    Stored("--custom-text", "TEXT", value::CustomText, kText, "the custom characters"),
    Stored("--custom-often", "N", value::CustomOften, kNumber,
           "how often the custom text is in force, 0 never to 9 always"),
    Stored("--custom-subtle", "N", value::CustomSubtle, kNumber,
           "how strongly the custom text shows, 0 subtle to 9 obvious"),
    Stored("--font", "NAME", value::FontName, kText, "the glyph font's family name"),
    Stored("--bold", {}, value::FontBold, kFlag, "bold glyphs"),
    Stored("--mirror", {}, value::FontMirror, kFlag, "glyphs mirrored left to right"),
    Stored("--glyphs", "font|katakana|binary|hex", value::GlyphSet, SettingForm::kGlyphSet,
           "what is drawn: the font's own glyphs (the default), half-width katakana and digits, "
           "0 and 1, or 0-9 and A-F; the rain itself stays the same"),
    Stored("--colour", "RRGGBB", value::RainColour, SettingForm::kColour,
           "the brightest shade of the rain, in hexadecimal; the three darker shades keep the "
           "greens' ratios and the two brightest the greens' white (000000: the greens)"),
    Stored("--digits", {}, value::TextA1, kFlag, "allow 0-9"),
    Stored("--capitals", {}, value::TextA2, kFlag, "allow A-Z"),
    Stored("--small-letters", {}, value::TextA3, kFlag, "allow a-z"),
    Stored("--control-codes", {}, value::TextA4, kFlag, "allow the codes 1 to 31"),
    Stored("--symbols", {}, value::TextA5, kFlag, "allow the codes 33 to 95"),
    Stored("--high-codes", {}, value::TextA6, kFlag, "allow the codes 128 to 255"),
    Stored("--custom", {}, value::TextA7, kFlag, "mix in the custom characters"),
    Stored("--flash", {}, value::FontFlash, kFlag,
           "the stored flash flag: kept, changes nothing in the rain"),
    Stored("--idle", {}, value::Idle, kFlag,
           "the stored idle flag: kept, changes nothing in the rain"),

    Hack("-delay", "MICROSECONDS", kRain,
         "the time between frames: --interval in milliseconds, rounded, from 1 to 60000", Delay),
    Hack("-fps", {}, kWindowed, "taken and ignored: no frame rate is shown", Nothing),
    Hack("-install", {}, kWindowed, "taken and ignored: no colormap of its own is needed", Nothing),
    Hack("-visual", "VISUAL", kWindowed, "taken and ignored", Nothing),

    // The slips people make for help and version: -h, -help, -? and /? (DOS's) help too.
    Info("--help", {"-help", "-h", "-?", "/?"}, "this text"),
    Info("--version", {"-version"}, "the version"),
};

// The row an argument names, and whether it is a flag's --no- form.
struct Match {
  const Row* row = nullptr;
  bool negated = false;
};

// Rows for which IsSwitch holds are never matched here, and on the Windows line only rows marked
// windows are tried. A flag also matches its --no- form: "--no-bold" drops five characters to
// "bold", which equals "--bold" without its two dashes, so it comes back negated.
Match FindOption(const std::string& arg, bool windows) {
  for (const Row& row : kOptions) {
    if (row.IsSwitch() || (windows && !row.windows)) continue;
    if (row.Names(arg)) return {&row, false};
    if (row.IsFlag() && arg.size() > 5 && arg.compare(0, 5, "--no-") == 0 &&
        std::string_view(arg).substr(5) == row.name.substr(2)) {
      return {&row, true};
    }
  }
  return {};
}

bool LooksLikeOption(const std::string& arg) {
  // Two dashes followed by at least one more character; "--" alone is not an option.
  return arg.size() > 2 && arg.compare(0, 2, "--") == 0;
}

// A dash and a word ("-geometry", "-no-fps"): an X screen-saver daemon's hack option, where a
// switch is a lead character and a letter.
bool LooksLikeHackOption(const std::string& arg) {
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
  };
  // The character after the dash must be a letter, and the rest letters, digits or dashes.
  // "-geometry" and "-no-fps" pass, "-x" is too short, and "-1x" starts with a digit.
  return arg.size() > 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])) &&
         std::all_of(arg.begin() + 1, arg.end(), word);
}

std::string UnknownOption(const std::string& arg) {
  return "unknown option " + ShownValue(arg) + " (see cirrel --help)";
}

// The option a word names once its leading dashes or slashes are two dashes ("help", "-record",
// "/help"), or nothing.
std::optional<std::string> MeantOption(const std::string& word) {
  // Strips every leading dash and slash and puts back two dashes, then matches against the full
  // table. "/help" gives "--help" and "-record" gives "--record"; a word made only of dashes and
  // slashes gives nothing.
  const auto start = word.find_first_not_of("-/");
  if (start == std::string::npos) return std::nullopt;
  const std::string option = "--" + word.substr(start);
  if (FindOption(option, false).row) return option;
  return std::nullopt;
}

// A switch as the screen-saver host writes it: a slash or a dash, then the letter that chooses
// the mode. After a slash anything may follow (/c:1234, /config); after a dash only a colon and
// what follows it, as a dash and a word is an option's spelling.
bool IsSwitchWord(const std::string& word) {
  if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) return false;
  if (!std::isalpha(static_cast<unsigned char>(word[1]))) return false;
  // A word that spells a known option, such as "-help" or "/help", is not a switch.
  if (MeantOption(word)) return false;
  // "/config" and "/c:1234" pass. After a dash only "-s" or "-s:..." does, so "-xyz" is not a
  // switch.
  return word[0] == '/' || word.size() == 2 || word[2] == ':';
}

// The refusal of a first word that is neither a switch nor an option.
CommandLineError NotASwitch(const std::string& word) {
  // There are three refusals. A hack-style word that names no option is an unknown option. A word
  // that names one once re-dashed gets "did you mean". Anything else is told what the switches
  // are.
  const auto meant = MeantOption(word);
  if (!meant && LooksLikeHackOption(word)) return CommandLineError(UnknownOption(word));
  const std::string shown = "unknown switch or option " + ShownValue(word);
  if (meant) return CommandLineError(shown + ": did you mean " + *meant + "?");
  return CommandLineError(shown + ": a switch is /s, /c or /p WINDOW-ID (see cirrel --help)");
}

// "--tracers=3": the option's value goes after a space; the refusal says so.
std::optional<std::string> ValueAfterEquals(const std::string& arg) {
  // Only an '=' after a known option's name gets this message. "--tracers=3" is told to write
  // "--tracers N", and "--bold=1" or "--no-bold=1" that the flag takes no value. An unknown name
  // gives nothing, so the caller reports an unknown option.
  const auto equals = arg.find('=');
  if (equals == std::string::npos) return std::nullopt;
  const std::string name = arg.substr(0, equals);
  const Match match = FindOption(name, false);
  if (!match.row) return std::nullopt;
  if (match.row->value.empty()) return name + " takes no value";
  return name + " takes its value after a space (" + name + " " + std::string(match.row->value) +
         "), not after '='";
}

// An option given last without its value: what the value is. A value form that lists its
// choices says it all; otherwise the help's first clause gives the range.
std::string NeedsValue(const Row& row, const std::string& given) {
  std::string message = given + " needs a value: " + given + " " + std::string(row.value);
  // When the value form lists its choices, the form is the whole explanation: "--glyphs needs a
  // value: --glyphs font|katakana|binary|hex".
  if (row.value.find('|') != std::string_view::npos) return message;
  // Otherwise the help up to its first ';' follows, or all of it when there is none, as in
  // "--tracers needs a value: --tracers N, how often tracers start, 0 to 5".
  return message + ", " + std::string(row.help.substr(0, row.help.find(';')));
}

// A switch where the launch takes none: an unknown option when it looks like one, and the option
// meant when it names one.
CommandLineError NoSwitchHere(const std::string& arg, const std::string& message) {
  // A word that re-dashes to an option gets the "did you mean" refusal from NotASwitch. A
  // hack-style word is an unknown option; otherwise the caller's message stands.
  if (MeantOption(arg)) return NotASwitch(arg);
  return CommandLineError(LooksLikeHackOption(arg) ? UnknownOption(arg) : message);
}

// "/s", "--record or --dump-grid": the launches of a set, in words.
std::string ActionWords(ActionSet actions) {
  std::vector<std::string> words;
  for (const Row& row : kOptions) {
    // Only mode rows count, in table order, so kHeadless gives "--record or --dump-grid".
    if (row.group != OptionGroup::kMode || !(row.actions & actions)) continue;
    words.emplace_back(row.name);
  }
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Commas go between the words and " or " before the last one, so three launches read "A, B or
    // C".
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// What the options chose: the launch and its request, with the options met in their order.
struct Pass {
  Request request;
  std::vector<std::pair<const Row*, std::string>> given;  // the row and the option as written
  bool help = false;
  bool version = false;
  // Only the first error is kept, so the message points at the earliest problem while the rest of
  // the line is still read for --help and --version.
  std::optional<std::string> error;  // the first fault met
};

// Walks the words once, left to right. A matched row takes the next word as its value when it has
// a value form, and otherwise "1", or "0" for a --no- form. The apply function then writes that
// value into the request, and the row is recorded as given only when this succeeds.
Pass ReadArguments(const std::vector<std::string>& args, bool windows) {
  Pass pass;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const Match match = FindOption(arg, windows);
    // What the saver that --on-idle starts is given: everything but --on-idle and its value.
    const auto pass_on = [&](std::size_t first) {
      // Copies args[first] through args[i]. i is captured by reference, so after a value has been
      // consumed the copy includes it.
      auto& saver = pass.request.saver_arguments;
      saver.insert(saver.end(), args.begin() + static_cast<std::ptrdiff_t>(first),
                   args.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, args.size())));
    };
    if (!match.row) {
      // An unmatched word is still passed on to the saver. On Linux a word starting with two
      // dashes is an error rather than a switch; on Windows, and for any other word, the word is
      // kept as a switch.
      pass_on(i);
      if (LooksLikeOption(arg) && !windows && !pass.error) {
        pass.error = ValueAfterEquals(arg).value_or(UnknownOption(arg));
      } else if (!LooksLikeOption(arg) || windows) {
        pass.request.switches.push_back(arg);
      }
      continue;
    }
    const Row& row = *match.row;
    pass.help = pass.help || row.name == "--help";
    pass.version = pass.version || row.name == "--version";
    std::string text = match.negated ? "0" : "1";
    const std::size_t first = i;
    if (!row.value.empty()) {
      // A value option as the last word records an error and applies nothing. The loop then ends,
      // since no words remain.
      if (i + 1 >= args.size()) {
        if (!pass.error) pass.error = NeedsValue(row, arg);
        continue;
      }
      text = args[++i];
    }
    // --on-idle and its value are the only matched words left out of what the saver it starts is
    // given.
    if (row.apply != OnIdle) pass_on(first);
    try {
      row.apply(row, arg, text, pass.request);
      pass.given.emplace_back(&row, arg);
    } catch (const std::invalid_argument& e) {
      if (!pass.error) pass.error = e.what();
    }
  }
  return pass;
}

// The launch the options and switches ask for; raises for a line that asks for two.
LaunchAction ChooseAction(const Pass& pass, const std::string& xscreensaver_window, bool windows) {
  // Collects the launch bits of every mode option given; switches are looked at separately.
  ActionSet chosen = 0;
  for (const auto& [row, given] : pass.given) {
    if (row->group == OptionGroup::kMode) chosen |= row->actions;
  }
  const Request& r = pass.request;
  const bool has_switch = !r.switches.empty();
  // The checks go from the most exclusive launch to the least: --store, then --on-idle, the
  // headless launches, --wallpaper, the daemon, and only then the switches.
  if (chosen & kStore) {
    const std::string alone = "--store takes setting options alone, not ";
    if (chosen != kStore) throw CommandLineError(alone + ActionWords(chosen & ~kStore));
    if (has_switch) throw NoSwitchHere(r.switches.front(), alone + ShownValue(r.switches.front()));
    return LaunchAction::kStore;
  }
  if (chosen & kOnIdle) {
    // The message lists every mode that cannot join, here "--root, --window-id, --wallpaper,
    // --record, --dump-grid or --store".
    const std::string message = "--on-idle starts /s itself: no switch, " +
                                ActionWords(kAnything & ~kOnIdle & ~kSaver & ~kDialog & ~kPreview) +
                                " with it";
    if (has_switch) throw NoSwitchHere(r.switches.front(), message);
    if (chosen != kOnIdle) throw CommandLineError(message);
    return LaunchAction::kOnIdle;
  }
  // Both headless bits are set only when both options were given.
  if ((chosen & kHeadless) == kHeadless) {
    throw CommandLineError("give either --record FILE.gif or --dump-grid, not both");
  }
  if (chosen & kHeadless) {
    const std::string message =
        "--record and --dump-grid need no display: no switch, --root or --window-id with them";
    if (has_switch) throw NoSwitchHere(r.switches.front(), message);
    if (chosen & kDaemon) throw CommandLineError(message);
    return chosen & kRecord ? LaunchAction::kRecord : LaunchAction::kDumpGrid;
  }
  if (chosen & kWallpaper) {
    const std::string message = "--wallpaper goes with no switch, --root or --window-id";
    if (has_switch) throw NoSwitchHere(r.switches.front(), message);
    if (chosen & kDaemon) throw CommandLineError(message);
    return LaunchAction::kWallpaper;
  }
  if (chosen & kDaemon) {
    if (has_switch) {
      throw NoSwitchHere(r.switches.front(), "--root and --window-id go with no switch, not with " +
                                                 ShownValue(r.switches.front()));
    }
    return LaunchAction::kDaemon;
  }
  // A window from the daemon's environment, with no switch, is enough to make a daemon launch.
  if (!has_switch && !xscreensaver_window.empty()) return LaunchAction::kDaemon;
  // On Linux a slip must not start the full-screen saver; cirrel.scr keeps the host's rule.
  if (has_switch && !windows && !IsSwitchWord(r.switches.front())) {
    throw NotASwitch(r.switches.front());
  }
  // What a switch chooses is left to ChooseRunMode; anything other than preview or saver opens the
  // dialog.
  switch (ChooseRunMode(r.switches)) {
    case RunMode::kPreview:
      return LaunchAction::kPreview;
    case RunMode::kSaver:
      return LaunchAction::kSaver;
    default:
      return LaunchAction::kDialog;
  }
}

// The daemon's window: --window-id first, then $XSCREENSAVER_WINDOW, then the root window.
std::optional<DaemonWindow> DaemonTarget(const Request& r, const std::string& xscreensaver_window) {
  // --window-id sets root to false and so wins over the environment. After --root, or with no
  // window option at all, $XSCREENSAVER_WINDOW decides, and the earlier value stands only without
  // it.
  if (r.daemon && !r.daemon->root) return r.daemon;
  if (!xscreensaver_window.empty()) {
    try {
      return DaemonWindow{false, ParseWindowIdOption(xscreensaver_window, "XSCREENSAVER_WINDOW")};
    } catch (const std::invalid_argument& e) {
      // A bad environment value becomes a command-line error carrying the parser's message, which
      // names XSCREENSAVER_WINDOW.
      throw CommandLineError(e.what());
    }
  }
  return r.daemon;
}

LaunchRequest Parse(const std::vector<std::string>& args, bool windows,
                    const std::string& xscreensaver_window) {
  Pass pass = ReadArguments(args, windows);
  // Help and version win even over errors in the rest of the line, so "--tracers x --help" prints
  // the help.
  if (pass.help || pass.version) {
    Request inform;  // the rest of the line plays no part
    inform.action = pass.help ? LaunchAction::kHelp : LaunchAction::kVersion;
    return inform;
  }
  Request& request = pass.request;
  // Errors met while reading are reported before any conflict between launches.
  if (pass.error) throw CommandLineError(*pass.error);
  request.action = ChooseAction(pass, xscreensaver_window, windows);
  request.wallpaper = request.action == LaunchAction::kWallpaper;
  // The watcher takes the saver's options, for the saver it starts.
  const ActionSet allowed =
      ActionBit(request.action) | (request.action == LaunchAction::kOnIdle ? kSaver : 0);
  // Each given option must allow the chosen launch, so "--size" with /s fails as "--size works
  // only with --record or --dump-grid".
  for (const auto& [row, given] : pass.given) {
    if (!(row->actions & allowed)) {
      throw CommandLineError(given + " works only with " + ActionWords(row->actions));
    }
  }
  // --store given with no setting options has nothing to write.
  if (request.action == LaunchAction::kStore && request.overrides.empty()) {
    throw CommandLineError("--store needs setting options to store, such as --glyphs katakana");
  }
  // The daemon window is resolved only for a daemon launch and dropped for every other launch.
  if (request.action == LaunchAction::kDaemon) {
    request.daemon = DaemonTarget(request, xscreensaver_window);
  } else {
    request.daemon.reset();
  }
  // The dialog keeps whatever run mode the switches choose, and preview is preview. Every other
  // launch, headless ones included, runs as the saver.
  switch (request.action) {
    case LaunchAction::kDialog:
      request.mode = ChooseRunMode(request.switches);
      break;
    case LaunchAction::kPreview:
      request.mode = RunMode::kPreview;
      break;
    default:
      request.mode = RunMode::kSaver;
      break;
  }
  return request;
}

std::string HelpLine(const Row& row) {
  const std::string value = row.value.empty() ? "" : " " + std::string(row.value);
  std::string line = "  " + std::string(row.name) + value;
  for (const std::string_view alias : row.aliases) {
    if (!alias.empty()) line += ", " + std::string(alias) + value;
  }
  // A flag's line also lists its --no- form, as in "  --bold, --no-bold".
  if (row.IsFlag()) line += ", --no-" + std::string(row.name.substr(2));
  // Pads to column 34, or to two spaces past the names when they run longer: "  --tracers N" is 13
  // characters and pads to 34.
  line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
  // The help's words, wrapped at the width of a terminal.
  std::string text;
  bool line_has_words = false;
  std::istringstream words{std::string(row.help)};
  for (std::string word; words >> word;) {
    // A word moves to a new line indented to column 34 only when the current line already has
    // words. So a word longer than the width still gets placed, alone on its line.
    if (line_has_words && line.size() + 1 + word.size() > kHelpWidth) {
      text += line + "\n";
      line.assign(kHelpColumn, ' ');
      line_has_words = false;
    }
    line += (line_has_words ? " " : "") + word;
    line_has_words = true;
  }
  return text + line + "\n";
}

}  // namespace

// Exposes the table itself to callers that list or inspect the options.
std::span<const OptionRow> CommandLineOptions() {
  return kOptions;
}

LaunchRequest ParseCommandLine(const std::vector<std::string>& args,
                               const std::string& xscreensaver_window) {
  // The Linux line: unknown double-dash words are errors, and $XSCREENSAVER_WINDOW takes part.
  return Parse(args, false, xscreensaver_window);
}

LaunchRequest ParseWindowsCommandLine(const std::vector<std::string>& args) {
  // The Windows line: only rows marked windows are matched, every other word becomes a switch, and
  // no daemon window comes from the environment.
  return Parse(args, true, {});
}

// One group's help lines, in table order.
std::string OptionsHelp(OptionGroup group) {
  std::string text;
  for (const Row& row : kOptions) {
    if (row.group == group) text += HelpLine(row);
  }
  return text;
}

}  // namespace cirrel
