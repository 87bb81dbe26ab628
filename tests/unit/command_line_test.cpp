// The command line: the option table, the one pass over it, and the documents that name options.

#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "startup/usage.h"

namespace cirrel::test {

namespace {

using Args = std::vector<std::string>;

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
  if (row.name == "--cell-size") return "16";
  if (row.value == "WxH") return "64x48";
  if (row.value == "RRGGBB") return "ff8800";
  if (row.value.find('|') != std::string_view::npos) {
    return std::string(row.value.substr(0, row.value.find('|')));
  }
  return row.value.empty() ? "" : "2";
}

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(CIRREL_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The row that an option, as written, names.
const OptionRow* Known(const std::string& option) {
  for (const OptionRow& row : CommandLineOptions()) {
    if (option == row.name || (!row.alias.empty() && option == row.alias)) return &row;
    if (row.IsFlag() && option == "--no-" + std::string(row.name.substr(2))) return &row;
  }
  return nullptr;
}

// Every --option that a text names; an option followed by a dash (the --no- prefix) is none.
std::set<std::string> NamedOptions(const std::string& text) {
  static const std::regex option("--[a-z0-9]+(?:-[a-z0-9]+)*(?![a-z0-9-])");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    const auto at = static_cast<std::size_t>(it->position());
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-'))
      continue;
    names.insert(it->str());
  }
  return names;
}

// The man page's text with roff's escaped dashes and fonts taken out.
std::string ManPageText() {
  std::string text = std::regex_replace(ReadData("cirrel.6"), std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

}  // namespace

TEST(CommandLine, TheTableIsSound) {
  std::set<std::string_view> names;
  for (const OptionRow& row : CommandLineOptions()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is in the table twice";
    EXPECT_NE(row.apply, nullptr) << row.name;
    EXPECT_NE(row.actions, 0u) << row.name;
    EXPECT_FALSE(row.help.empty()) << row.name;
    EXPECT_TRUE(row.name.starts_with("--") || row.IsSwitch()) << row.name;
    EXPECT_FALSE(row.IsFlag() && !row.value.empty()) << row.name << ": a flag takes no value";
  }
}

TEST(CommandLine, HelpIsPrintedFromTheTable) {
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
}

// Every option outside the modes is accepted in the launches its row names and refused, saying
// where it belongs, in every other one.
TEST(CommandLine, EachOptionAppliesToTheLaunchesOfItsRowOnly) {
  const std::vector<std::pair<LaunchAction, Args>> launches = {
      {LaunchAction::kDialog, {"/c"}},
      {LaunchAction::kDialog, {}},
      {LaunchAction::kSaver, {"/s"}},
      {LaunchAction::kPreview, {"/p", "5"}},
      {LaunchAction::kDaemon, {"--root"}},
      {LaunchAction::kDaemon, {"-window-id", "0x10"}},
      {LaunchAction::kRecord, {"--record", "a.gif"}},
      {LaunchAction::kDumpGrid, {"--dump-grid"}},
  };
  int accepted = 0;
  for (const OptionRow& row : CommandLineOptions()) {
    if (row.group == OptionGroup::kMode || row.group == OptionGroup::kInformation) continue;
    for (const auto& [action, launch] : launches) {
      Args args = launch;
      args.emplace_back(row.name);
      if (!row.value.empty()) args.push_back(SampleValue(row));
      if (row.actions & ActionBit(action)) {
        EXPECT_EQ(ErrorOf(args), "") << row.name;
        EXPECT_EQ(ParseCommandLine(args).action, action) << row.name;
        ++accepted;
      } else {
        EXPECT_EQ(ErrorOf(args).rfind(std::string(row.name) + " works only with ", 0), 0u)
            << row.name << " after " << (launch.empty() ? "nothing" : launch[0]);
      }
    }
  }
  EXPECT_GT(accepted, 100);
  EXPECT_EQ(ErrorOf({"/s", "--size", "64x48"}), "--size works only with --record or --dump-grid");
  EXPECT_EQ(ErrorOf({"--root", "--monitors", "all"}), "--monitors works only with /s");
}

TEST(CommandLine, OptionsReachTheirPartOfTheRequest) {
  const LaunchRequest s = ParseCommandLine(
      {"/s", "--scale", "1.25", "--monitors", "span", "--backend", "x11", "--interval", "45",
       "--ignore-settings", "--no-digits", "--seed", "7", "--ticks", "9"});
  EXPECT_EQ(s.action, LaunchAction::kSaver);
  EXPECT_EQ(s.mode, rmSaver);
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

  const LaunchRequest g = ParseCommandLine({"--size", "1920x1080", "--dump-grid"});
  EXPECT_EQ(g.action, LaunchAction::kDumpGrid);
  EXPECT_EQ(g.size, (CanvasSize{1920, 1080}));
  const LaunchRequest p = ParseCommandLine({"/P", "77"});
  EXPECT_EQ(p.action, LaunchAction::kPreview);
  EXPECT_EQ(p.mode, rmPreview);
  EXPECT_EQ(p.switches, (Args{"/P", "77"}));
  EXPECT_EQ(ParseCommandLine({"/c:123"}).mode, rmConfig);
  EXPECT_EQ(ParseCommandLine({}).mode, rmDefault);
  EXPECT_EQ(ParseCommandLine({"--window-id", "9", "--root"}).daemon, (DaemonWindow{false, 9}));
  EXPECT_EQ(ParseCommandLine({}, "0x20").daemon, (DaemonWindow{false, 0x20}));
  EXPECT_EQ(ParseCommandLine({"--record", "x.gif", "--help", "--frobnicate"}).action,
            LaunchAction::kHelp)
      << "--help wins over everything else on the line";
  EXPECT_EQ(ParseCommandLine({"/s", "--custom-text", "--help"}).overrides.at(0).value,
            StringValue("--help"))
      << "a value is a value, whatever it looks like";
}

TEST(CommandLine, ScalesAreDecimalsFromHalfToEight) {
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

// The man page documents every option of the table and names no other; the daemon's option file
// passes only options that the daemon's launch takes.
TEST(CommandLine, ManPageAndDaemonOptionFileAgreeWithTheTable) {
  const std::string man = ManPageText();
  for (const std::string& option : NamedOptions(man)) {
    EXPECT_NE(Known(option), nullptr) << "the man page names " << option;
  }
  const std::set<std::string> in_man = NamedOptions(man);
  for (const OptionRow& row : CommandLineOptions()) {
    const std::string name(row.name);
    const bool found = row.IsSwitch() ? std::regex_search(man, std::regex(" " + name + "\\b"))
                                      : in_man.count(name) > 0;
    EXPECT_TRUE(found) << name << " is missing from the man page";
  }

  const std::string xml = ReadData("cirrel.xml");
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
  EXPECT_GT(options, 20);
}

}  // namespace cirrel::test
