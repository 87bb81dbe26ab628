// Setting options on the command line: parsing, and the saver running with them for one run.

#include <gtest/gtest.h>

#include <sstream>

#include "settings/setting_options.h"
#include "startup/headless.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

std::string Dump(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"--dump-grid", "--ticks", "40", "--seed", "5", "--size", "480x320"});
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(ParseHeadlessOptions(args), dir, out, err, false), 0) << err.str();
  return out.str();
}

}  // namespace

TEST(SettingOptions, TakesOptionsAndLeavesTheRest) {
  std::vector<std::string> args = {"/s", "--tracers", "2", "--no-bold", "--cell-size", "16",
                                   "--font", "Arial", "--custom-text", "--x--", "--mirror"};
  const auto overrides = TakeSettingOptions(args);
  EXPECT_EQ(args, (std::vector<std::string>{"/s"}));
  ASSERT_EQ(overrides.size(), 6u);
  EXPECT_EQ(overrides[0].name, "Tracers");
  EXPECT_EQ(overrides[0].value, DwordValue(2));
  EXPECT_EQ(overrides[1].value, DwordValue(0));
  EXPECT_EQ(overrides[2].name, "CellSize");
  EXPECT_EQ(overrides[2].value, DwordValue(2));
  EXPECT_EQ(overrides[3].value, StringValue("Arial"));
  EXPECT_EQ(overrides[4].value, StringValue("--x--"));
  EXPECT_EQ(overrides[5].value, DwordValue(1));
}

// A terminal's UTF-8 is stored as Windows-1252, as the dialog stores what is typed.
TEST(SettingOptions, TextOptionsAreStoredInTheSettingsCodePage) {
  std::vector<std::string> args = {"--custom-text", "A\xC3\xA9" "B\xE2\x82\xAC\xC4\x81",
                                   "--font", "Caf\xC3\xA9 Sans"};
  const auto overrides = TakeSettingOptions(args);
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides[0].value, StringValue("A\xE9" "B\x80?"));
  EXPECT_EQ(overrides[1].value, StringValue("Caf\xE9 Sans"));
}

TEST(SettingOptions, MalformedValuesAreRefused) {
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--tracers", "many"}, {"--tracers"}, {"--cell-size", "20"}, {"--density", "1.5"},
           {"--shocks", ""}, {"--speed", "99999999999"}}) {
    auto args = bad;
    EXPECT_THROW(TakeSettingOptions(args), std::invalid_argument) << bad[0];
  }
}

TEST(SettingOptions, HelpNamesEveryOption) {
  const std::string help = SettingOptionsHelp();
  for (const char* option : {"--tracers N", "--cell-size N", "--custom-text TEXT", "--font TEXT",
                             "--bold, --no-bold", "--high-codes, --no-high-codes"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// An option changes the rain exactly as the same value stored would.
TEST(SettingOptions, OptionMatchesTheStoredValue) {
  struct Case {
    std::vector<std::string> option;
    std::pair<std::string, std::string> stored;
    bool shows = true;  // whether the grid differs from the first-use rain
  };
  const std::vector<Case> cases = {
      {{"--tracers", "1"}, {"Tracers", "dword:00000001"}},
      {{"--tracers", "9"}, {"Tracers", "dword:00000009"}, false},  // 5 acts like the default 4
      {{"--scrolling", "0"}, {"Scrolling", "dword:00000000"}},
      {{"--shocks", "9"}, {"Shocks", "dword:00000009"}},
      {{"--cell-size", "12"}, {"CellSize", "dword:00000001"}},
      {{"--no-mirror"}, {"FontMirror", "dword:00000000"}, false},  // pixels only
      {{"--no-capitals"}, {"TextA2", "dword:00000000"}},
      {{"--custom"}, {"TextA7", "dword:00000001"}},
      {{"--custom-often", "-1"}, {"CustomOften", "dword:ffffffff"}, false},  // reads as 3
  };
  for (const auto& c : cases) {
    TempDir with_option, with_value;
    with_value.Write("settings.reg", SettingsText(StoredValues({c.stored})));
    const std::string by_option = Dump(with_option.Path(), c.option);
    EXPECT_EQ(by_option, Dump(with_value.Path(), {})) << c.option[0];
    if (c.shows) {
      EXPECT_NE(by_option, Dump(with_option.Path(), {})) << c.option[0] << " changes the rain";
    }
  }
}

TEST(SettingOptions, OverStoredSettingsChangeOnlyTheirOwn) {
  TempDir stored, expected;
  stored.Write("settings.reg", SettingsText(StoredValues({{"Density", "dword:00000002"}})));
  expected.Write("settings.reg", SettingsText(StoredValues(
                                     {{"Density", "dword:00000002"}, {"Erasers", "dword:00000000"}})));
  EXPECT_EQ(Dump(stored.Path(), {"--erasers", "0"}), Dump(expected.Path(), {}));
  EXPECT_EQ(stored.Read("settings.reg"),
            SettingsText(StoredValues({{"Density", "dword:00000002"}})))
      << "options are never stored";
}

}  // namespace cirrel::test
