// Setting options on the command line: parsing, and the saver running with them for one run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <sstream>

#include "platform/posix/settings_file.h"
#include "saver/palette.h"
#include "settings/schema.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"
#include "startup/headless.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

using Args = std::vector<std::string>;

// Runs the saver headless on the settings folder dir, with the given options plus a 40-tick text
// dump at seed 5 and 480x320. Because the seed and size are fixed, two dumps are equal byte for
// byte exactly when the settings act the same. A nonzero exit fails the test and prints what the
// run wrote to standard error.
std::string Dump(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"--dump-grid", "--ticks", "40", "--seed", "5", "--size", "480x320"});
  std::ostringstream out, err;
  EXPECT_EQ(RunHeadless(InFolder(ParseCommandLine(args), dir), out, err, false), 0) << err.str();
  return out.str();
}

// The bytes of a short recording.
std::string Recording(const std::string& dir, std::vector<std::string> args) {
  // Records 8 ticks at seed 5 and 240x160 into a GIF inside its own temporary folder, then reads
  // the file back before that folder goes away.
  TempDir out;
  const std::string gif = out.Path() + "/rain.gif";
  args.insert(args.end(), {"--record", gif, "--ticks", "8", "--seed", "5", "--size", "240x160"});
  std::ostringstream text, err;
  EXPECT_EQ(RunHeadless(InFolder(ParseCommandLine(args), dir), text, err, false), 0) << err.str();
  // The bytes are read here, while out still exists.
  return out.Read("rain.gif");
}

}  // namespace

// Anything that is not a setting option stays among the switches. There is one override per
// setting, in the order each setting is first named. A repeated option replaces the earlier value
// in place, so Tracers stays first but holds 3. The value after --custom-text is taken as it
// stands even though it starts with dashes, and --cell-size 16 is stored as 2.
TEST(SettingOptions, TakesOptionsAndLeavesTheRest) {
  const LaunchRequest r =
      ParseCommandLine({"/s", "--tracers", "2", "--no-bold", "--cell-size", "16", "--font", "Arial",
                        "--custom-text", "--x--", "--mirror", "--tracers", "3"});
  EXPECT_EQ(r.switches, (std::vector<std::string>{"/s"}));
  const auto& overrides = r.overrides;
  ASSERT_EQ(overrides.size(), 6u);
  EXPECT_EQ(overrides[0].name, "Tracers");
  EXPECT_EQ(overrides[0].value, DwordValue(3)) << "the last one given wins";
  EXPECT_EQ(overrides[1].value, DwordValue(0));
  EXPECT_EQ(overrides[2].name, "CellSize");
  EXPECT_EQ(overrides[2].value, DwordValue(2));
  EXPECT_EQ(overrides[3].value, StringValue("Arial"));
  EXPECT_EQ(overrides[4].value, StringValue("--x--"));
  EXPECT_EQ(overrides[5].value, DwordValue(1));
}

// A terminal's UTF-8 is stored as Windows-1252, as the dialog stores what is typed.
TEST(SettingOptions, TextOptionsAreStoredInTheSettingsCodePage) {
  // U+00E9 (C3 A9) becomes E9 and the euro sign (E2 82 AC) becomes 80. U+0101 (C4 81) has no
  // Windows-1252 byte, so it becomes '?'.
  const LaunchRequest r = ParseCommandLine({"/s", "--custom-text",
                                            "A\xC3\xA9"
                                            "B\xE2\x82\xAC\xC4\x81",
                                            "--font", "Caf\xC3\xA9 Sans"});
  const auto& overrides = r.overrides;
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides[0].value, StringValue("A\xE9"
                                            "B\x80?"));
  EXPECT_EQ(overrides[1].value, StringValue("Caf\xE9 Sans"));
}

// Each case fails parsing: a non-number, a missing value, a cell size not offered, a fraction, an
// empty value, a number too large, an embedded NUL, a colour that is not exactly six bare hex
// digits, or a glyph set that is not known.
TEST(SettingOptions, MalformedValuesAreRefused) {
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"--tracers", "many"},
                                             {"--tracers"},
                                             {"--cell-size", "20"},
                                             {"--density", "1.5"},
                                             {"--shocks", ""},
                                             {"--speed", "99999999999"},
                                             {"--custom-text", std::string("a\0b", 3)},
                                             {"--colour", "zz"},
                                             {"--colour", "ff880"},
                                             {"--colour", "#ff8800"},
                                             {"--colour", "0xff8800"},
                                             {"--glyphs", "kanji"},
                                             {"--glyphs"}}) {
    auto args = bad;
    args.insert(args.begin(), "/s");
    EXPECT_THROW(ParseCommandLine(args), CommandLineError) << bad[0];
  }
}

TEST(SettingOptions, AWrongColourOrGlyphSetSaysWhatItTakes) {
  // Returns the error's message, or "accepted" when the arguments parse.
  const auto error = [](const std::vector<std::string>& args) -> std::string {
    try {
      ParseCommandLine(args);
    } catch (const CommandLineError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(error({"/s", "--colour", "zz"}),
            "--colour takes a colour as six hexadecimal digits RRGGBB, not 'zz'");
  EXPECT_EQ(error({"/s", "--glyphs", "kanji"}),
            "--glyphs takes font, katakana, binary or hex, not 'kanji'");
  // Hex digits in mixed case are accepted and stored as one DWORD, 0xFF8800.
  EXPECT_EQ(ParseCommandLine({"/s", "--colour", "Ff8800"}).overrides[0].value,
            DwordValue(0xFF8800));
}

// What is drawn and its colour show in the recording only, exactly as the stored values do; they
// are read on their own, so an option over a store without settings in force keeps them.
TEST(SettingOptions, GlyphsAndColourRecordAsTheirStoredValues) {
  struct Case {
    std::vector<std::string> option;
    std::vector<std::pair<std::string, std::string>> stored;
  };
  const std::vector<Case> cases = {
      {{"--glyphs", "katakana"}, {{"GlyphSet", "dword:00000001"}}},
      {{"--glyphs", "hex"}, {{"GlyphSet", "dword:00000003"}}},
      {{"--colour", "ff8800"}, {{"RainColour", "dword:00ff8800"}}},
  };
  TempDir empty;
  // The baseline is a recording over an empty folder, which uses the first-use values.
  const std::string first_use = Recording(empty.Path(), {});
  for (const auto& c : cases) {
    TempDir with_value;
    with_value.Write("settings.reg", SettingsText(StoredValues(c.stored)));
    const std::string by_option = Recording(empty.Path(), c.option);
    EXPECT_EQ(by_option, Recording(with_value.Path(), {})) << c.option[0];
    EXPECT_NE(by_option, first_use) << c.option[0] << " shows";
  }
  TempDir look_only, expected;
  // This file holds a lone GlyphSet line without the rest of the key, so stored settings are not
  // in force. Even so, the expected run keeps GlyphSet 2 under an --erasers option.
  look_only.Write("settings.reg", SettingsText({"\"GlyphSet\"=dword:00000002"}));
  expected.Write(
      "settings.reg",
      SettingsText(StoredValues({{"GlyphSet", "dword:00000002"}, {"Erasers", "dword:00000000"}})));
  EXPECT_EQ(Recording(look_only.Path(), {"--erasers", "0"}), Recording(expected.Path(), {}));
}

// An option changes the rain exactly as the same value stored would.
TEST(SettingOptions, OptionMatchesTheStoredValue) {
  struct Case {
    std::vector<std::string> option;
    std::pair<std::string, std::string> stored;
    // Cases marked false act like the default or change only pixels, so the text dump cannot show
    // them.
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
  expected.Write(
      "settings.reg",
      SettingsText(StoredValues({{"Density", "dword:00000002"}, {"Erasers", "dword:00000000"}})));
  // Only Erasers changes: the stored Density of 2 still applies under the option.
  EXPECT_EQ(Dump(stored.Path(), {"--erasers", "0"}), Dump(expected.Path(), {}));
  // After both runs the file is byte for byte what was written, so an option is used for one run
  // only.
  EXPECT_EQ(stored.Read("settings.reg"),
            SettingsText(StoredValues({{"Density", "dword:00000002"}})))
      << "options are never stored";
}

// With --ignore-settings nothing stored plays a part: the run is the first-use one, and setting
// options change only their own setting over it.
TEST(SettingOptions, IgnoringStoredSettingsGivesTheFirstUseRain) {
  TempDir hostile, empty, expected;
  hostile.Write("settings.reg", SettingsText(StoredValues({{"Tracers", "dword:00000000"},
                                                           {"Density", "dword:00000001"},
                                                           {"CellSize", "dword:00000000"},
                                                           {"TextA1", "dword:00000000"}})));
  // The base values of StoredValues are the first-use ones.
  expected.Write("settings.reg", SettingsText(StoredValues({{"Shocks", "dword:00000005"}})));
  const std::string first_use = Dump(empty.Path(), {});
  ASSERT_NE(Dump(hostile.Path(), {}), first_use) << "the stored settings change the rain";
  EXPECT_EQ(Dump(hostile.Path(), {"--ignore-settings"}), first_use);
  // With stored settings ignored, --shocks 5 must equal a full first-use key whose Shocks is 5.
  EXPECT_EQ(Dump(hostile.Path(), {"--ignore-settings", "--shocks", "5"}),
            Dump(expected.Path(), {}));
  EXPECT_NE(Dump(expected.Path(), {}), first_use) << "the option shows in the rain";
}

// CONTROL.INI stores Speed=70. An interval given as an option replaces it whether or not stored
// settings are ignored. With no interval, the stored 70 is used unless settings are ignored, and
// then the timer is 30.
TEST(SettingOptions, TheIntervalStandsInForControlIni) {
  struct Case {
    std::optional<std::int32_t> interval;
    bool ignore_stored;
    std::int32_t timer;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, 70}, {40, false, 40}, {std::nullopt, true, 30}, {40, true, 40}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("CONTROL.INI", "[Screen Saver.Cirrel]\nSpeed=70\n");
    FileProfiles stored(dir.Path());
    OverlayProfiles profiles(stored, c.interval, c.ignore_stored);
    PaletteSession unit;
    ReadControlIni(unit, profiles);
    // A missing interval prints as -1.
    EXPECT_EQ(unit.ControlIniSpeed, c.timer) << c.interval.value_or(-1) << c.ignore_stored;
  }
}

namespace {

using Lines = std::vector<std::string>;

// The values of the settings key in a settings.reg text, by name.
std::map<std::string, RegValue> KeyValues(const std::string& text) {
  // Parses a settings.reg text and copies the values under the current-user settings key into a
  // map. A missing key gives an empty map. Comparing maps ignores the order and layout of lines.
  const RegFile file = ParseRegFile(text);
  const RegSection* key = file.Find(std::string(kCurrentUserRoot) + "\\" + kSettingsKey);
  std::map<std::string, RegValue> values;
  if (key) values.insert(key->Values().begin(), key->Values().end());
  return values;
}

// Returns a copy of lines with one more line at the end.
Lines With(Lines lines, const std::string& line) {
  lines.push_back(line);
  return lines;
}

}  // namespace

// --store writes a whole key: "FirstUse" 0 and every value the saver reads, the stored ones where
// settings are in force and the saver can read them, else the first-use ones, with the options on
// top. Whatever was stored before, the saver then reads every value and runs exactly as over the
// whole key expected.
TEST(StoreSettings, StoresAWholeKeyOverTheSettingsInForce) {
  // Monitors is added beside the StoredValues lines and must still be there after the store.
  const std::string monitors = "\"Monitors\"=dword:00000001";
  struct Case {
    const char* label;
    std::optional<Lines> stored;  // nothing: no settings.reg
    Args options;
    Lines expected;
    StoredOver over;
  };
  // FirstUse 0 with only some values gives kCompleted: the stored values the saver reads are kept
  // and the rest come from first use. A FirstUse of 1 or none at all gives kFirstUse and drops
  // Density, though a stored GlyphSet still survives. A FontMirror stored as a string is replaced,
  // while Density stays.
  const std::vector<Case> cases = {
      {"no file",
       std::nullopt,
       {"--glyphs", "katakana"},
       StoredValues({{"GlyphSet", "dword:00000001"}}),
       StoredOver::kFirstUse},
      {"FirstUse and three values",
       Lines{"\"FirstUse\"=dword:00000000", "\"Tracers\"=dword:00000002", "\"CustomText\"=\"ABC\"",
             "\"FontName\"=\"Courier New\""},
       {"--glyphs", "katakana"},
       StoredValues({{"Tracers", "dword:00000002"},
                     {"CustomText", "\"ABC\""},
                     {"GlyphSet", "dword:00000001"}}),
       StoredOver::kCompleted},
      {"a whole key",
       With(StoredValues({{"Density", "dword:00000002"},
                          {"Shocks", "dword:00000009"},
                          {"CustomText", "\"\""},
                          {"FontName", "\"Liberation Sans\""},
                          {"RainColour", "dword:00ff8800"}}),
            monitors),
       {"--tracers", "1", "--no-mirror"},
       With(StoredValues({{"Density", "dword:00000002"},
                          {"Shocks", "dword:00000009"},
                          {"CustomText", "\"\""},
                          {"FontName", "\"Liberation Sans\""},
                          {"RainColour", "dword:00ff8800"},
                          {"Tracers", "dword:00000001"},
                          {"FontMirror", "dword:00000000"}}),
            monitors),
       StoredOver::kStored},
      {"settings not in force",
       StoredValues({{"FirstUse", "dword:00000001"},
                     {"Density", "dword:00000002"},
                     {"GlyphSet", "dword:00000003"}}),
       {"--tracers", "1"},
       StoredValues({{"Tracers", "dword:00000001"}, {"GlyphSet", "dword:00000003"}}),
       StoredOver::kFirstUse},
      {"no FirstUse",
       StoredValues({{"FirstUse", "<absent>"}, {"Density", "dword:00000002"}}),
       {"--shocks", "3"},
       StoredValues({{"Shocks", "dword:00000003"}}),
       StoredOver::kFirstUse},
      {"a value of another type",
       StoredValues({{"FontMirror", "\"yes\""}, {"Density", "dword:00000002"}}),
       {"--no-bold"},
       StoredValues({{"Density", "dword:00000002"}, {"FontBold", "dword:00000000"}}),
       StoredOver::kCompleted},
  };
  for (const Case& c : cases) {
    TempDir dir, expected;
    if (c.stored) dir.Write("settings.reg", SettingsText(*c.stored));
    expected.Write("settings.reg", SettingsText(c.expected));
    Args args = c.options;
    // --store goes first, so the options after it become the overrides.
    args.insert(args.begin(), "--store");
    SettingsFileRegistry registry(dir.Path());
    // StoreSettingOptions reports which base it wrote over. The file is then compared value by
    // value with the expected key, and the rain is compared too.
    EXPECT_EQ(StoreSettingOptions(registry, ParseCommandLine(args).overrides), c.over) << c.label;
    EXPECT_EQ(KeyValues(dir.Read("settings.reg")), KeyValues(expected.Read("settings.reg")))
        << c.label;
    EXPECT_EQ(Dump(dir.Path(), {}), Dump(expected.Path(), {})) << c.label;
  }
}

// A settings.reg that cannot be read is never replaced: --store raises and the file stays.
TEST(StoreSettings, AFileThatCannotBeReadIsLeftAlone) {
  TempDir dir;
  // A folder named settings.reg cannot be read as a file, so storing must raise a RegistryError
  // and leave the folder in place.
  ASSERT_EQ(::mkdir((dir.Path() + "/settings.reg").c_str(), 0700), 0);
  SettingsFileRegistry registry(dir.Path());
  EXPECT_THROW(StoreSettingOptions(registry, {{"Tracers", DwordValue(1)}}), RegistryError);
  struct stat info {};
  ASSERT_EQ(::stat((dir.Path() + "/settings.reg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "settings.reg is still the folder it was";
}

}  // namespace cirrel::test
