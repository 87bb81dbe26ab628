// The command line: the option table, the one pass over it, and the documents that name options.

#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/text/shown_text.h"
#include "startup/usage.h"

namespace cirrel::test {

namespace {

using Args = std::vector<std::string>;

// Runs the parser and returns the CommandLineError message, or an empty string when the line
// parses. Exceptions of any other type pass through to the test.
std::string ErrorOf(const Args& args) {
  try {
    ParseCommandLine(args);
  } catch (const CommandLineError& e) {
    return e.what();
  }
  return "";
}

// A value that the option takes.
std::string SampleValue(const OptionRow& row) {
  // --cell-size is checked by name first, because it takes only the listed sizes (8, 12, 16, 24,
  // 36, 48, 72 or 90) and 16 is one of them. A "WxH" value gets a size, "RRGGBB" gets a colour,
  // and a '|' list gets its first choice, so "font|katakana|binary|hex" gives "font". Any other
  // value gets "2". The empty result for a row with no value is never used, because every caller
  // checks row.value first.
  if (row.name == "--cell-size") return "16";
  if (row.value == "WxH") return "64x48";
  if (row.value == "RRGGBB") return "ff8800";
  if (row.value.find('|') != std::string_view::npos) {
    return std::string(row.value.substr(0, row.value.find('|')));
  }
  return row.value.empty() ? "" : "2";
}

// Reads a whole data file into a string. If the file fails to open, a non-fatal failure is
// recorded and the text is empty.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(CIRREL_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The row that an option, as written, names.
const OptionRow* Known(const std::string& option) {
  // Besides the row's own Names check, a flag also answers to its --no- form: "--no-bold" matches
  // row "--bold" because the two dashes are dropped from the name and "--no-" is put in front.
  for (const OptionRow& row : CommandLineOptions()) {
    if (row.Names(option)) return &row;
    if (row.IsFlag() && option == "--no-" + std::string(row.name.substr(2))) return &row;
  }
  return nullptr;
}

// Every --option that a text names; an option followed by a dash (the --no- prefix) is none.
std::set<std::string> NamedOptions(const std::string& text) {
  // The negative lookahead stops a match from ending just before a further letter, digit or dash.
  // So "--no-" standing alone matches nothing: "--no" is followed by '-', and shorter matches are
  // followed by a letter.
  static const std::regex option("--[a-z0-9]+(?:-[a-z0-9]+)*(?![a-z0-9-])");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    // std::regex has no lookbehind, so the character before each match is checked by hand. In
    // "a--bar" or "---x", the match "--bar" or "--x" follows a letter or a dash and is skipped.
    const auto at = static_cast<std::size_t>(it->position());
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-'))
      continue;
    names.insert(it->str());
  }
  return names;
}

// The man page's text with roff's escaped dashes and fonts taken out.
std::string ManPageText() {
  // roff writes a dash as "\-" and switches fonts with \fB, \fI, \fR and \fP. Removing both turns
  // "\fB\-\-tracers\fR" into "--tracers".
  std::string text = std::regex_replace(ReadData("cirrel.6"), std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

}  // namespace

// Names and non-empty aliases must be unique across the whole table, not just within one row.
TEST(CommandLine, TheTableIsSound) {
  std::set<std::string_view> names;
  for (const OptionRow& row : CommandLineOptions()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is in the table twice";
    for (const std::string_view alias : row.aliases) {
      if (alias.empty()) continue;
      EXPECT_TRUE(names.insert(alias).second) << alias << " names two rows";
    }
    EXPECT_NE(row.apply, nullptr) << row.name;
    EXPECT_NE(row.actions, 0u) << row.name;
    EXPECT_FALSE(row.help.empty()) << row.name;
    // Daemon-hack rows take a single dash. Every other row takes two dashes or is a switch.
    const bool hack = row.group == OptionGroup::kDaemonHack;
    EXPECT_TRUE(hack ? row.name.starts_with("-") && !row.name.starts_with("--")
                     : row.name.starts_with("--") || row.IsSwitch())
        << row.name;
    EXPECT_FALSE(row.IsFlag() && !row.value.empty()) << row.name << ": a flag takes no value";
    EXPECT_FALSE(row.windows && !row.IsSwitch()) << row.name << ": cirrel.scr takes switches only";
  }
}

TEST(CommandLine, HelpIsPrintedFromTheTable) {
  // Each row's left column must appear as "\n  NAME VALUE". Its help text is matched after runs of
  // whitespace are collapsed to one space, so the way the usage text wraps lines does not matter.
  const std::string help = UsageText();
  const auto words = [](const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
  };
  for (const OptionRow& row : CommandLineOptions()) {
    std::string left = "\n  " + std::string(row.name);
    if (!row.value.empty()) left.append(1, ' ').append(row.value);
    EXPECT_NE(help.find(left), std::string::npos) << row.name;
    EXPECT_NE(words(help).find(words(std::string(row.help))), std::string::npos) << row.name;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 80u) << line;
  // The usage lines at the top name every mode.
  const std::string usage = help.substr(0, help.find("\n\n"));
  for (const OptionRow& row : CommandLineOptions()) {
    if (row.group != OptionGroup::kMode) continue;
    EXPECT_TRUE(std::regex_search(usage, std::regex("[ [(|]" + std::string(row.name) + "[ \\])]")))
        << row.name << " is missing from the usage lines";
  }
}

// Every option outside the modes is accepted in the launches its row names and refused, saying
// where it belongs, in every other one.
TEST(CommandLine, EachOptionAppliesToTheLaunchesOfItsRowOnly) {
  // One sample line per launch. The dialog has two (/c and no words at all), and the daemon has
  // two (--root and -window-id).
  const std::vector<std::pair<LaunchAction, Args>> launches = {
      {LaunchAction::kDialog, {"/c"}},
      {LaunchAction::kDialog, {}},
      {LaunchAction::kSaver, {"/s"}},
      {LaunchAction::kPreview, {"/p", "5"}},
      {LaunchAction::kDaemon, {"--root"}},
      {LaunchAction::kDaemon, {"-window-id", "0x10"}},
      {LaunchAction::kRecord, {"--record", "a.gif"}},
      {LaunchAction::kDumpGrid, {"--dump-grid"}},
      {LaunchAction::kStore, {"--store"}},
  };
  int accepted = 0;
  for (const OptionRow& row : CommandLineOptions()) {
    // Mode and information rows are skipped, because they choose the launch rather than apply to
    // one.
    if (row.group == OptionGroup::kMode || row.group == OptionGroup::kInformation) continue;
    for (const auto& [action, launch] : launches) {
      Args args = launch;
      args.emplace_back(row.name);
      if (!row.value.empty()) args.push_back(SampleValue(row));
      // The row's action mask, tested with ActionBit, decides whether the option appended after
      // the launch words is accepted or refused.
      if (row.actions & ActionBit(action)) {
        EXPECT_EQ(ErrorOf(args), "") << row.name;
        EXPECT_EQ(ParseCommandLine(args).action, action) << row.name;
        ++accepted;
      } else {
        // rfind with position 0 is a starts-with check. Only the start of the message is fixed
        // here, because the list of launches that follows depends on the row.
        EXPECT_EQ(ErrorOf(args).rfind(std::string(row.name) + " works only with ", 0), 0u)
            << row.name << " after " << (launch.empty() ? "nothing" : launch[0]);
      }
    }
  }
  // Requiring more than 100 accepted pairs stops a table that is nearly empty from passing.
  EXPECT_GT(accepted, 100);
  EXPECT_EQ(ErrorOf({"/s", "--size", "64x48"}), "--size works only with --record or --dump-grid");
  EXPECT_EQ(ErrorOf({"--root", "--monitors", "all"}), "--monitors works only with /s");
}

TEST(CommandLine, OptionsReachTheirPartOfTheRequest) {
  // One /s line carries many options. --no-digits becomes a single override, TextA1 set to dword
  // 0, while --seed and --ticks go to their own fields.
  const LaunchRequest s = ParseCommandLine(
      {"/s", "--scale", "1.25", "--monitors", "span", "--backend", "x11", "--interval", "45",
       "--ignore-settings", "--no-digits", "--seed", "7", "--ticks", "9"});
  EXPECT_EQ(s.action, LaunchAction::kSaver);
  EXPECT_EQ(s.mode, RunMode::kSaver);
  EXPECT_EQ(s.scale, 1.25);
  EXPECT_EQ(s.monitors, MonitorChoice::kSpan);
  EXPECT_EQ(s.backend, DisplayBackend::kX11);
  EXPECT_EQ(s.interval, 45);
  EXPECT_TRUE(s.ignore_stored);
  ASSERT_EQ(s.overrides.size(), 1u);
  EXPECT_EQ(s.overrides[0].name, "TextA1");
  EXPECT_EQ(s.overrides[0].value, DwordValue(0));
  EXPECT_EQ(s.seed, 7u);
  EXPECT_EQ(s.ticks, 9);
  EXPECT_FALSE(s.daemon);

  // The action word may come after its options: --size comes before --dump-grid here.
  const LaunchRequest g = ParseCommandLine({"--size", "1920x1080", "--dump-grid"});
  EXPECT_EQ(g.action, LaunchAction::kDumpGrid);
  EXPECT_EQ(g.size, (CanvasSize{1920, 1080}));
  const LaunchRequest p = ParseCommandLine({"/P", "77"});
  EXPECT_EQ(p.action, LaunchAction::kPreview);
  EXPECT_EQ(p.mode, RunMode::kPreview);
  // Switches are kept as written, upper-case letter included.
  EXPECT_EQ(p.switches, (Args{"/P", "77"}));
  EXPECT_EQ(ParseCommandLine({"/c:123"}).mode, RunMode::kConfig);
  EXPECT_EQ(ParseCommandLine({}).mode, RunMode::kDefault);
  // The second argument to ParseCommandLine gives a daemon window with no words on the line. Here
  // "0x20" is read as hex.
  EXPECT_EQ(ParseCommandLine({"--window-id", "9", "--root"}).daemon, (DaemonWindow{false, 9}));
  EXPECT_EQ(ParseCommandLine({}, "0x20").daemon, (DaemonWindow{false, 0x20}));
  // --help is chosen even with an unknown option after it, so the unknown option raises no error.
  EXPECT_EQ(ParseCommandLine({"--record", "x.gif", "--help", "--frobnicate"}).action,
            LaunchAction::kHelp)
      << "--help wins over everything else on the line";
  // The word after --custom-text is taken as its value, even though it looks like an option.
  EXPECT_EQ(ParseCommandLine({"/s", "--custom-text", "--help"}).overrides.at(0).value,
            StringValue("--help"))
      << "a value is a value, whatever it looks like";
}

TEST(CommandLine, ScalesAreDecimalsFromHalfToEight) {
  // The accepted forms include a leading zero and trailing zeros. The refused forms are out of
  // range, lack a digit on one side of the point, or use an exponent, sign, comma, infinity, NaN
  // or trailing space.
  const std::vector<std::pair<std::string, double>> good = {
      {"1", 1}, {"1.25", 1.25}, {"1.5", 1.5}, {"2", 2}, {"0.5", 0.5}, {"8", 8}, {"08.000", 8}};
  for (const auto& [text, value] : good) {
    EXPECT_EQ(ParseCommandLine({"/s", "--scale", text}).scale, value) << text;
  }
  for (const std::string text :
       {"0", "0.49", "8.01", "1.", ".5", "1e0", "-1", "+1", "1,5", "", "inf", "nan", "1.5 ", "x"}) {
    EXPECT_EQ(ErrorOf({"/s", "--scale", text}).rfind("--scale takes a decimal from 0.5 to 8", 0),
              0u)
        << text;
  }
}

// The slips people make for help and version inform on Linux instead of starting the full-screen
// saver; cirrel.scr keeps the screen-saver host's rule, where any other letter runs the saver.
TEST(CommandLine, SlipsForHelpAndVersionInformOnLinuxOnly) {
  // Each slip informs whether it comes first, under a daemon window, after /s, or after other
  // options.
  const std::vector<std::pair<std::string, LaunchAction>> slips = {
      {"-h", LaunchAction::kHelp},           {"-help", LaunchAction::kHelp},
      {"-?", LaunchAction::kHelp},           {"/?", LaunchAction::kHelp},
      {"--help", LaunchAction::kHelp},       {"-version", LaunchAction::kVersion},
      {"--version", LaunchAction::kVersion},
  };
  for (const auto& [slip, action] : slips) {
    EXPECT_EQ(ParseCommandLine({slip}).action, action) << slip;
    EXPECT_EQ(ParseCommandLine({slip}, "0x20").action, action) << slip << " under a daemon";
    EXPECT_EQ(ParseCommandLine({"/s", slip}).action, action) << slip << " after /s";
    // A slip after a daemon line throws away everything else on the line: no daemon window and no
    // overrides reach the request.
    const LaunchRequest informs = ParseCommandLine({"--root", "--tracers", "2", slip});
    EXPECT_EQ(informs.action, action);
    EXPECT_FALSE(informs.daemon) << "nothing else on the line reaches the request";
    EXPECT_TRUE(informs.overrides.empty());
    // cirrel.scr keeps the slip as a switch and runs the saver.
    const LaunchRequest scr = ParseWindowsCommandLine({slip});
    EXPECT_EQ(scr.mode, RunMode::kSaver) << slip << " in cirrel.scr";
    EXPECT_EQ(scr.switches, Args{slip});
  }
  // The switches keep their letters.
  EXPECT_EQ(ParseCommandLine({"-C:1234"}).mode, RunMode::kConfig);
  EXPECT_EQ(ParseCommandLine({"/a"}).action, LaunchAction::kSaver);
}

// The options an X screen-saver daemon's hacks usually take: -delay is the frame interval in
// microseconds, the others change nothing; an unknown one is named as such.
TEST(CommandLine, DaemonHackOptionsAreTakenAndUnknownOnesNamed) {
  // Microseconds are rounded half up to milliseconds and clamped to 1..60000. For example, 1499
  // gives 1 and 1500 gives 2, 0 is raised to 1, and 60499999 (about 60500 ms) is cut to 60000. The
  // largest 64-bit value also gives 60000 rather than an error.
  const std::vector<std::pair<std::string, std::int32_t>> delays = {
      {"20000", 20},       {"30000", 30},
      {"10", 1},           {"0", 1},
      {"1499", 1},         {"1500", 2},
      {"2499", 2},         {"60000000", 60000},
      {"60499999", 60000}, {"18446744073709551615", 60000},
  };
  for (const auto& [micro, ms] : delays) {
    EXPECT_EQ(ParseCommandLine({"--root", "-delay", micro}).interval, ms) << micro;
  }
  EXPECT_EQ(ParseCommandLine({"-delay", "40000"}, "0x20").interval, 40)
      << "the daemon's window from the environment";
  EXPECT_EQ(ParseCommandLine({"--record", "a.gif", "-delay", "40000"}).interval, 40);
  // -delay and --interval set the same field, so whichever comes later wins.
  EXPECT_EQ(ParseCommandLine({"-root", "-delay", "40000", "--interval", "7"}).interval, 7)
      << "the last one given counts";

  // -fps, -install and -visual are taken and ignored. The result must match the same line without
  // them in daemon window, switches and override count, with no interval set.
  const LaunchRequest plain = ParseCommandLine({"-root", "--tracers", "2"});
  const LaunchRequest hack =
      ParseCommandLine({"-root", "-fps", "-install", "-visual", "default", "--tracers", "2"});
  EXPECT_EQ(hack.action, LaunchAction::kDaemon);
  EXPECT_EQ(hack.daemon, plain.daemon);
  EXPECT_EQ(hack.switches, plain.switches);
  EXPECT_EQ(hack.overrides.size(), plain.overrides.size());
  EXPECT_FALSE(hack.interval);
  EXPECT_EQ(ParseCommandLine({"/s", "-fps"}).action, LaunchAction::kSaver);

  // The first word of a refusal depends on the case. A word that looks like a switch after --root
  // or -window-id is refused as a switch. A single-dash or bare word that matches an option name
  // gets a "did you mean". Any other single-dash word is an unknown option.
  const std::vector<std::pair<Args, std::string>> refused = {
      {{"--root", "-geometry", "800x600"}, "unknown option '-geometry' (see cirrel --help)"},
      {{"-window-id", "5", "-mono"}, "unknown option '-mono' (see cirrel --help)"},
      {{"--root", "-no-fps"}, "unknown option '-no-fps' (see cirrel --help)"},
      {{"--wallpaper", "-pair"}, "unknown option '-pair' (see cirrel --help)"},
      {{"--record", "a.gif", "-geometry", "1x1"}, "unknown option '-geometry' (see cirrel --help)"},
      {{"--root", "/s"}, "--root and --window-id go with no switch, not with '/s'"},
      {{"--root", "-tracers", "2"}, "unknown switch or option '-tracers': did you mean --tracers?"},
      {{"--root", "help"}, "unknown switch or option 'help': did you mean --help?"},
      {{"--record", "a.gif", "seed", "1"}, "unknown switch or option 'seed': did you mean --seed?"},
      {{"--root", "-s"}, "--root and --window-id go with no switch, not with '-s'"},
      {{"--root", "-delay", "x"},
       "-delay takes microseconds, a whole number of 0 or more, not 'x'"},
      {{"--root", "-delay", "-5"},
       "-delay takes microseconds, a whole number of 0 or more, not '-5'"},
      {{"--root", "-delay"},
       "-delay needs a value: -delay MICROSECONDS, the time between frames: --interval in "
       "milliseconds, rounded, from 1 to 60000"},
      {{"--root", "-visual"}, "-visual needs a value: -visual VISUAL, taken and ignored"},
      {{"-delay", "20000"},
       "-delay works only with /s, /p, --root, --window-id, --wallpaper, --record or --dump-grid"},
      {{"-fps"}, "-fps works only with /s, /p, --root, --window-id or --wallpaper"},
      {{"--dump-grid", "-install"},
       "-install works only with /s, /p, --root, --window-id or "
       "--wallpaper"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_EQ(ErrorOf(args), message);
  }

  // cirrel.scr takes none of them: they are switches there, as the host's rule has it.
  const LaunchRequest scr = ParseWindowsCommandLine({"-delay", "20000"});
  EXPECT_EQ(scr.mode, RunMode::kSaver);
  EXPECT_FALSE(scr.interval);
  EXPECT_EQ(scr.switches, (Args{"-delay", "20000"}));
}

// On Linux the first word that is no option must be a switch: a lead character (/ or -) and a
// letter, as the screen-saver host writes them, so a slip does not start the full-screen saver.
// A word that names an option without its two dashes says which; cirrel.scr keeps the host's
// rule, where every first word chooses a mode.
TEST(CommandLine, AFirstWordThatIsNoSwitchIsRefusedOnLinux) {
  // The common tail of refusals for a first word that neither is a switch nor looks like an
  // option.
  const std::string plain = ": a switch is /s, /c or /p WINDOW-ID (see cirrel --help)";
  // "-sx" is refused as an unknown option, not read as switch s. "\x1b[2J" is quoted with its
  // escape byte written out, so the terminal receives no control byte.
  const std::vector<std::pair<Args, std::string>> refused = {
      {{"help"}, "unknown switch or option 'help': did you mean --help?"},
      {{"version"}, "unknown switch or option 'version': did you mean --version?"},
      {{"foo"}, "unknown switch or option 'foo'" + plain},
      {{"xc"}, "unknown switch or option 'xc'" + plain},
      {{"/"}, "unknown switch or option '/'" + plain},
      {{"-"}, "unknown switch or option '-'" + plain},
      {{"-record", "x.gif"}, "unknown switch or option '-record': did you mean --record?"},
      {{"/help"}, "unknown switch or option '/help': did you mean --help?"},
      {{"-no-mirror"}, "unknown switch or option '-no-mirror': did you mean --no-mirror?"},
      {{"--tracers", "2", "record", "x.gif"},
       "unknown switch or option 'record': did you mean --record?"},
      {{"-sx"}, "unknown option '-sx' (see cirrel --help)"},
      {{"-geometry", "800x600"}, "unknown option '-geometry' (see cirrel --help)"},
      {{"\x1b[2J"}, "unknown switch or option '\\x1b[2J'" + plain},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_EQ(ErrorOf(args), message) << args[0];
    // For every refused line, cirrel.scr keeps all the words as switches unchanged.
    EXPECT_EQ(ParseWindowsCommandLine(args).switches, args) << args[0] << " in cirrel.scr";
  }
  EXPECT_EQ(ParseWindowsCommandLine({"help"}).mode, RunMode::kSaver);
  EXPECT_EQ(ParseWindowsCommandLine({"xc"}).mode, RunMode::kConfig);

  // Words after a switch, as in "/s extra", are allowed. "help --help" parses, because --help wins
  // before the bare first word is judged.
  const std::vector<std::pair<Args, LaunchAction>> accepted = {
      {{}, LaunchAction::kDialog},
      {{"/c"}, LaunchAction::kDialog},
      {{"-c"}, LaunchAction::kDialog},
      {{"/C"}, LaunchAction::kDialog},
      {{"/config"}, LaunchAction::kDialog},
      {{"/c:1234"}, LaunchAction::kDialog},
      {{"-C:1234"}, LaunchAction::kDialog},
      {{"/s"}, LaunchAction::kSaver},
      {{"-s"}, LaunchAction::kSaver},
      {{"/S"}, LaunchAction::kSaver},
      {{"/a"}, LaunchAction::kSaver},
      {{"/x"}, LaunchAction::kSaver},
      {{"/s", "extra"}, LaunchAction::kSaver},
      {{"/p", "5"}, LaunchAction::kPreview},
      {{"-P", "5"}, LaunchAction::kPreview},
      {{"-root"}, LaunchAction::kDaemon},
      {{"-window-id", "5"}, LaunchAction::kDaemon},
      {{"-h"}, LaunchAction::kHelp},
      {{"-help"}, LaunchAction::kHelp},
      {{"-?"}, LaunchAction::kHelp},
      {{"/?"}, LaunchAction::kHelp},
      {{"help", "--help"}, LaunchAction::kHelp},
      {{"-version"}, LaunchAction::kVersion},
  };
  for (const auto& [args, action] : accepted) {
    EXPECT_EQ(ErrorOf(args), "") << (args.empty() ? "nothing" : args[0]);
    // The second ErrorOf call guards ParseCommandLine, so a line that throws is reported once by
    // the check above instead of ending the test with an exception.
    if (ErrorOf(args).empty()) {
      EXPECT_EQ(ParseCommandLine(args).action, action);
    }
  }
}

// An option written with its value after '=' says that the value goes after a space, and one
// that is missing its value says what the value is.
TEST(CommandLine, AValueAfterEqualsOrNoneAtAllSaysWhatTheOptionTakes) {
  // A flag and its --no- form given '=' say they take no value. An unknown name with '=' is quoted
  // whole.
  const std::vector<std::pair<Args, std::string>> slips = {
      {{"/s", "--tracers=3"},
       "--tracers takes its value after a space (--tracers N), not after '='"},
      {{"--tracers=\n"}, "--tracers takes its value after a space (--tracers N), not after '='"},
      {{"--record=x.gif"},
       "--record takes its value after a space (--record FILE.gif), not after '='"},
      {{"/s", "--glyphs=hex"},
       "--glyphs takes its value after a space (--glyphs font|katakana|binary|hex), not after '='"},
      {{"/s", "--bold=1"}, "--bold takes no value"},
      {{"/s", "--no-bold=1"}, "--no-bold takes no value"},
      {{"/s", "--frob=3"}, "unknown option '--frob=3' (see cirrel --help)"},
      {{"/s", "--tracers"},
       "--tracers needs a value: --tracers N, how often tracers start, 0 to 5"},
      {{"/s", "--cell-size"},
       "--cell-size needs a value: --cell-size N, cell edge in pixels: 8 12 16 24 36 48 72 90"},
      {{"/s", "--glyphs"}, "--glyphs needs a value: --glyphs font|katakana|binary|hex"},
      {{"/s", "--scale"},
       "--scale needs a value: --scale S, the display scale (1, 1.25, 1.5, 2...) over the one "
       "the display gives"},
  };
  for (const auto& [args, message] : slips) {
    EXPECT_EQ(ErrorOf(args), message);
  }
  // Every option's missing value is one short line that names the option and its value.
  for (const OptionRow& row : CommandLineOptions()) {
    // Switches and options with no value are skipped. Each remaining option is given alone, with
    // nothing after it.
    if (row.value.empty() || row.IsSwitch()) continue;
    const std::string message = ErrorOf({std::string(row.name)});
    const std::string start = std::string(row.name) + " needs a value: " + std::string(row.name) +
                              " " + std::string(row.value);
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    // The length limit allows room beyond kShownLength for the name and the description of the
    // value.
    EXPECT_LE(message.size(), kShownLength + 100) << message;
  }
}

// A refusal is one short line whatever the command line held: the bad value quoted with its
// control bytes escaped and cut to a readable length.
TEST(CommandLine, RefusalsShowTheBadValueOnOneShortLine) {
  // Control bytes and other bytes are written out as \xNN or as a backslash letter. The --seed
  // case keeps its two bytes as they are, while the --monitors and --backend cases escape theirs.
  const std::string line_break = "a\nb";
  const std::string long_value(100000, 'z');
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"--frob\nnicate"}, "unknown option '--frob\\nnicate' (see cirrel --help)"},
      {{"/s", "--size", "1x\x1b[2J"},
       "--size takes WIDTHxHEIGHT, each from 1 to 16384, not "
       "'1x\\x1b[2J'"},
      {{"/s", "--tracers", "\t9\r"}, "--tracers takes a whole number, not '\\t9\\r'"},
      {{"/s", "--cell-size", "\x7f"}, "--cell-size takes a whole number, not '\\x7f'"},
      {{"/s", "--monitors",
        "\xc2\x9b"
        "31m"},
       "--monitors takes all, primary or span, not '\\xc2\\x9b31m'"},
      {{"/s", "--backend", "w\xe2\x80\xa8y"},
       "--backend takes x11 or wayland, not 'w\\xe2\\x80\\xa8y'"},
      {{"/s", "--scale", "\xff\xfe"},
       "--scale takes a decimal from 0.5 to 8, such as 1.25, not "
       "'\\xff\\xfe'"},
      {{"/s", "--seed", "caf\xc3\xa9"}, "--seed takes a 32-bit number, not 'caf\xc3\xa9'"},
      {{"--root", line_break}, "--root and --window-id go with no switch, not with 'a\\nb'"},
      {{"--window-id", long_value},
       "--window-id takes a window id, in decimal or as 0x and hex digits, not '" +
           std::string(kShownLength, 'z') + "...'"},
      {{"--" + long_value},
       "unknown option '--" + std::string(kShownLength - 2, 'z') + "...' (see cirrel --help)"},
      {{"/s", "--glyphs", "kata\nkana\x1b[2J"},
       "--glyphs takes font, katakana, binary or hex, not 'kata\\nkana\\x1b[2J'"},
      {{"/s", "--glyphs", long_value},
       "--glyphs takes font, katakana, binary or hex, not '" + std::string(kShownLength, 'z') +
           "...'"},
      {{"/s", "--colour", "\x1b]0;x\x07"},
       "--colour takes a colour as six hexadecimal digits RRGGBB, not '\\x1b]0;x\\x07'"},
      {{"/s", "--colour", long_value},
       "--colour takes a colour as six hexadecimal digits RRGGBB, not '" +
           std::string(kShownLength, 'z') + "...'"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(ErrorOf(args), message);
  }
}

// --store takes setting options alone, at least one; it stores them and runs nothing.
TEST(CommandLine, StoreTakesSettingOptionsAlone) {
  // --store may sit among its options, and the daemon window argument "9" is ignored. Overrides
  // keep the order given, so Tracers comes first and "--glyphs hex" comes second as dword 3.
  const LaunchRequest store =
      ParseCommandLine({"--tracers", "2", "--store", "--glyphs", "hex"}, "9");
  EXPECT_EQ(store.action, LaunchAction::kStore);
  ASSERT_EQ(store.overrides.size(), 2u);
  EXPECT_EQ(store.overrides[0].name, "Tracers");
  EXPECT_EQ(store.overrides[1].value, DwordValue(3));
  EXPECT_FALSE(store.daemon) << "$XSCREENSAVER_WINDOW plays no part";
  // Options that apply only to running, such as --seed and --ignore-settings, are refused with
  // --store, and so is a mode word.
  const std::vector<std::pair<Args, std::string>> refused = {
      {{"--store"}, "--store needs setting options to store, such as --glyphs katakana"},
      {{"--store", "/s", "--tracers", "2"}, "--store takes setting options alone, not '/s'"},
      {{"/c", "--store", "--tracers", "2"}, "--store takes setting options alone, not '/c'"},
      {{"--store", "--record", "a.gif", "--tracers", "2"},
       "--store takes setting options alone, not --record"},
      {{"--store", "--root", "--wallpaper"},
       "--store takes setting options alone, not --root, --window-id or --wallpaper"},
      {{"--store", "-geometry", "1x1"}, "unknown option '-geometry' (see cirrel --help)"},
      {{"--store", "--seed", "1", "--tracers", "2"},
       "--seed works only with /s, /p, --root, --window-id, --wallpaper, --record or --dump-grid"},
      {{"--store", "--ignore-settings", "--tracers", "2"},
       "--ignore-settings works only with /s, /p, --root, --window-id, --wallpaper, --record or "
       "--dump-grid"},
      {{"--store", "--tracers", "many"}, "--tracers takes a whole number, not 'many'"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_EQ(ErrorOf(args), message);
  }
  EXPECT_EQ(ParseWindowsCommandLine({"--store", "--tracers", "2"}).mode, RunMode::kSaver)
      << "cirrel.scr keeps the host's rule";
}

// --on-idle takes the saver's options, for the saver it starts, and hands them on as given.
TEST(CommandLine, OnIdleTakesTheSaversOptionsAndPassesThemOn) {
  // Every word except "--on-idle 600" itself goes into saver_arguments in order. This includes
  // words before it, and the second --on-idle, which is read as the value of --custom-text.
  const LaunchRequest watch =
      ParseCommandLine({"--tracers", "2", "--on-idle", "600", "--bold", "--custom-text",
                        "--on-idle", "--monitors", "primary"},
                       "0x20");
  EXPECT_EQ(watch.action, LaunchAction::kOnIdle);
  EXPECT_EQ(watch.idle_seconds, 600);
  EXPECT_EQ(watch.saver_arguments, (Args{"--tracers", "2", "--bold", "--custom-text", "--on-idle",
                                         "--monitors", "primary"}));
  EXPECT_FALSE(watch.daemon) << "$XSCREENSAVER_WINDOW plays no part";
  // Each non-mode option given after "--on-idle 5" is passed on unchanged if the saver launch
  // takes it, and refused otherwise.
  for (const OptionRow& row : CommandLineOptions()) {
    if (row.group == OptionGroup::kMode || row.group == OptionGroup::kInformation) continue;
    Args option = {std::string(row.name)};
    if (!row.value.empty()) option.push_back(SampleValue(row));
    Args args = {"--on-idle", "5"};
    args.insert(args.end(), option.begin(), option.end());
    if (row.actions & ActionBit(LaunchAction::kSaver)) {
      ASSERT_EQ(ErrorOf(args), "") << row.name;
      EXPECT_EQ(ParseCommandLine(args).saver_arguments, option) << row.name;
    } else {
      EXPECT_EQ(ErrorOf(args).rfind(std::string(row.name) + " works only with ", 0), 0u)
          << row.name;
    }
  }
  // Only a whole decimal from 1 to 86400 is taken. Zero, a sign, a value past the range or past 64
  // bits, a fraction, a leading space and an empty string are all refused.
  const std::string refused = "--on-idle takes seconds from 1 to 86400, not ";
  const std::string alone =
      "--on-idle starts /s itself: no switch, --root, --window-id, --wallpaper, --record, "
      "--dump-grid or --store with it";
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"--on-idle", "0"}, refused + "'0'"},
      {{"--on-idle", "-5"}, refused + "'-5'"},
      {{"--on-idle", "86401"}, refused + "'86401'"},
      {{"--on-idle", "18446744073709551616"}, refused + "'18446744073709551616'"},
      {{"--on-idle", "1.5"}, refused + "'1.5'"},
      {{"--on-idle", " 5"}, refused + "' 5'"},
      {{"--on-idle", ""}, refused + "''"},
      {{"--on-idle"},
       "--on-idle needs a value: --on-idle SECONDS, stay resident: start /s after "
       "SECONDS (1 to 86400) without input"},
      {{"--on-idle=5"},
       "--on-idle takes its value after a space (--on-idle SECONDS), not after '='"},
      {{"/s", "--on-idle", "5"}, alone},
      {{"--on-idle", "5", "/c"}, alone},
      {{"--on-idle", "5", "--root"}, alone},
      {{"--on-idle", "5", "--wallpaper"}, alone},
      {{"--on-idle", "5", "--record", "a.gif"}, alone},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(ErrorOf(args), message);
  }
  // Both ends of the range are accepted.
  EXPECT_EQ(ParseCommandLine({"--on-idle", "1"}).idle_seconds, 1);
  EXPECT_EQ(ParseCommandLine({"--on-idle", "86400"}).idle_seconds, 86400);
}

// The man page documents every option of the table and names no other; the daemon's option file
// passes only options that the daemon's launch takes.
TEST(CommandLine, ManPageAndDaemonOptionFileAgreeWithTheTable) {
  // Every option the man page names must be known to the table, counting --no- forms.
  const std::string man = ManPageText();
  for (const std::string& option : NamedOptions(man)) {
    EXPECT_NE(Known(option), nullptr) << "the man page names " << option;
  }
  const std::set<std::string> in_man = NamedOptions(man);
  for (const OptionRow& row : CommandLineOptions()) {
    const std::string name(row.name);
    // NamedOptions finds only double-dash names. Single-dash rows are searched for directly: after
    // a space or newline, and not followed by a letter or a dash.
    const bool found = name.starts_with("--")
                           ? in_man.count(name) > 0
                           : std::regex_search(man, std::regex("[ \n]" + name + "(?![a-z-])"));
    EXPECT_TRUE(found) << name << " is missing from the man page";
  }

  const std::string xml = ReadData("cirrel.xml");
  // This picks the values of arg, arg-set and arg-unset attributes. Each word starting with '-' in
  // them must be a known option that the daemon launch takes.
  static const std::regex attribute(R"(\barg(?:-set|-unset)?="([^"]*)\")");
  int options = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), attribute);
       it != std::sregex_iterator(); ++it) {
    std::istringstream words((*it)[1].str());
    for (std::string word; words >> word;) {
      if (word.front() != '-') continue;
      const OptionRow* row = Known(word);
      ASSERT_NE(row, nullptr) << "cirrel.xml passes " << word;
      EXPECT_TRUE(row->actions & ActionBit(LaunchAction::kDaemon)) << word;
      ++options;
    }
  }
  // Requiring more than 20 options stops a file with no matching attributes from passing.
  EXPECT_GT(options, 20);
}

}  // namespace cirrel::test
