// The dialog's load from settings.reg and its store on OK.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "config_rig.h"
#include "settings/schema.h"
#include "startup/headless.h"

namespace cirrel::test {
namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

// Each call makes a new key from the factory and opens the settings key without creating it, so a
// missing key gives nullopt rather than a key made by the check itself.
std::optional<std::int32_t> StoredInteger(RegistryFactory& registry, const std::string& name) {
  const auto key = registry.Create();
  if (!key->OpenKey(kSettingsKey, false)) return std::nullopt;
  return key->ReadInteger(name);
}

std::string StoredString(RegistryFactory& registry, const std::string& name) {
  const auto key = registry.Create();
  // The result of OpenKey is not checked here; every caller reads only after OK has stored the
  // key.
  key->OpenKey(kSettingsKey, false);
  return key->ReadString(name);
}

TEST(ConfigLoad, NothingStoredShowsTheDialogDefaults) {
  DialogRig rig;
  rig.Open();
  // Nine slider positions and eleven check states, in the order the helpers list them; the last
  // slider is the cell size at position 2, so the label reads "16".
  EXPECT_EQ(SliderPositions(rig.form), (std::vector<std::int32_t>{2, 4, 3, 7, 5, 0, 9, 3, 2}));
  EXPECT_EQ(CheckStates(rig.form), "00111101101");
  EXPECT_EQ(CustomEnabled(rig.form), "0000000");
  EXPECT_EQ(rig.form.font_list.Text(), "Tahoma");
  EXPECT_EQ(rig.form.cell_size_label.Caption(), "16");
  EXPECT_EQ(rig.form.custom_text.Text(), "CIRREL");
  // Opening and loading alone create no settings file.
  EXPECT_FALSE(rig.dir.Exists("settings.reg"));
}

TEST(ConfigSave, OkAfterTheDefaultsWritesAllValues) {
  DialogRig rig;
  rig.Open();
  rig.form.StoreAndClose();
  // StoredValues builds the whole key with the listed values changed, so this is every value OK
  // writes after showing the dialog's defaults.
  EXPECT_EQ(rig.File(), WrittenFile(StoredValues({{"Speed", Dword(2)},
                                                  {"CellSize", Dword(2)},
                                                  {"FontName", "\"Tahoma\""},
                                                  {"FontBold", Dword(0)},
                                                  {"FontMirror", Dword(0)}})));
  EXPECT_EQ(rig.closer.closes, 1);
}

// The glyph set and the colour are no controls of the dialog: OK leaves them as stored.
TEST(ConfigSave, OkKeepsTheGlyphSetAndTheColour) {
  DialogRig rig;
  // These two are stored before the dialog opens; OK then writes only what the dialog has controls
  // for, so both must read back unchanged.
  rig.Store(StoredValues({{"GlyphSet", Dword(1)}, {"RainColour", Dword(0xFF8800)}}));
  rig.Open();
  rig.form.tracers_slider.SetPosition(1);
  rig.form.StoreAndClose();
  const auto key = rig.registry.Create();
  // ASSERT, since reading from a key that did not open would make the checks below meaningless.
  ASSERT_TRUE(key->OpenKey(kSettingsKey, false));
  EXPECT_EQ(key->ReadInteger("Tracers"), 1) << "the dialog stored";
  EXPECT_EQ(key->ReadInteger("GlyphSet"), 1);
  EXPECT_EQ(key->ReadInteger("RainColour"), 0xFF8800);
}

// What OK stores after the dialog showed its own defaults.
Changes DialogDefaults() {
  // Same five changes as the file OK writes on the defaults; each partial case appends its own
  // after these.
  return {{"Speed", Dword(2)},
          {"CellSize", Dword(2)},
          {"FontName", "\"Tahoma\""},
          {"FontBold", Dword(0)},
          {"FontMirror", Dword(0)}};
}

// Whether the saver, started on these settings, shows rain: glyphs on its grid and streams
// falling.
bool SaverShowsRain(const std::string& settings_dir) {
  // A grid dump of 320 by 200 cells after 60 ticks with seed 5.
  LaunchRequest o;
  o.action = LaunchAction::kDumpGrid;
  o.size.width = 320;
  o.size.height = 200;
  o.ticks = 60;
  o.seed = 5;
  std::ostringstream out, err;
  // Rain needs both a zero exit code and a dump that DumpShowsRain accepts.
  return RunHeadless(InFolder(o, settings_dir), out, err, false) == 0 && DumpShowsRain(out.str());
}

// A key that holds some values only: every control whose value is missing shows the dialog's
// default, so OK stores no blank control, the values the dialog does not own stay as they are,
// and the saver then shows rain.
struct PartialCase {
  // Lets gtest print a case by its name instead of its raw bytes.
  friend void PrintTo(const PartialCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  std::vector<std::string> stored;  // the lines of the key
  Changes shown;                    // what OK stores over the dialog's defaults
};

class ConfigPartialKey : public ::testing::TestWithParam<PartialCase> {};

// Runs once for each PartialCase listed below, and the case name also names the test.
TEST_P(ConfigPartialKey, MissingValuesShowAndStoreTheDefaults) {
  const PartialCase& c = GetParam();
  DialogRig rig;
  // Only the case's own lines are written, not a full key, so every other control must come from
  // the dialog's defaults.
  rig.Store(c.stored);
  rig.Open();
  // "00" is the label's design caption; any other text means the load set it from the size slider.
  EXPECT_NE(rig.form.cell_size_label.Caption(), "00");
  rig.form.StoreAndClose();

  Changes expected = DialogDefaults();
  // The case's values follow the defaults; where a name is in both, like Speed in the Speed case,
  // the case's value is what the file must hold.
  expected.insert(expected.end(), c.shown.begin(), c.shown.end());
  std::vector<std::string> lines = StoredValues(expected);
  for (const auto& line : c.stored) {
    if (line.starts_with("\"Monitors\"")) lines.push_back(line);  // no value of the dialog's
  }
  // Both sides are sorted, so the order OK writes the lines in is not compared here.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(SortedValueLines(rig.File()), lines);
  // The file OK leaves must still start the saver and show rain.
  EXPECT_TRUE(SaverShowsRain(rig.dir.Path()));
}

// Every value alone: the dialog's own, each with a value other than its default, and the
// saver's that the dialog leaves alone.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigPartialKey,
    ::testing::Values(
        PartialCase{"FirstUse0", {"\"FirstUse\"=dword:00000000"}, {}},
        PartialCase{"FirstUse1",
                    {"\"FirstUse\"=dword:00000001"},
                    {{"FontBold", Dword(1)},
                     {"FontMirror", Dword(1)},
                     {"TextA3", Dword(0)},
                     {"TextA5", Dword(0)},
                     {"TextA6", Dword(0)},
                     {"Idle", Dword(0)}}},
        PartialCase{"Speed", {"\"Speed\"=dword:00000003"}, {{"Speed", Dword(3)}}},
        PartialCase{"Tracers", {"\"Tracers\"=dword:00000001"}, {{"Tracers", Dword(1)}}},
        PartialCase{"Erasers", {"\"Erasers\"=dword:00000005"}, {{"Erasers", Dword(5)}}},
        PartialCase{"Density", {"\"Density\"=dword:00000002"}, {{"Density", Dword(2)}}},
        PartialCase{"Scrolling", {"\"Scrolling\"=dword:00000008"}, {{"Scrolling", Dword(5)}}},
        PartialCase{"Shocks", {"\"Shocks\"=dword:00000004"}, {{"Shocks", Dword(4)}}},
        PartialCase{
            "CustomSubtle", {"\"CustomSubtle\"=dword:00000001"}, {{"CustomSubtle", Dword(1)}}},
        PartialCase{"CustomOften", {"\"CustomOften\"=dword:00000007"}, {{"CustomOften", Dword(7)}}},
        PartialCase{"CellSize", {"\"CellSize\"=dword:00000006"}, {{"CellSize", Dword(6)}}},
        PartialCase{"CustomText", {"\"CustomText\"=\"abc\""}, {{"CustomText", "\"abc\""}}},
        PartialCase{"FontName",
                    {"\"FontName\"=\"liberation mono\""},
                    {{"FontName", "\"Liberation Mono\""}}},
        PartialCase{"FontBold", {"\"FontBold\"=dword:00000001"}, {{"FontBold", Dword(1)}}},
        PartialCase{"FontMirror", {"\"FontMirror\"=dword:00000001"}, {{"FontMirror", Dword(1)}}},
        PartialCase{"FontFlash", {"\"FontFlash\"=dword:00000000"}, {{"FontFlash", Dword(0)}}},
        PartialCase{"TextA1", {"\"TextA1\"=dword:00000000"}, {{"TextA1", Dword(0)}}},
        PartialCase{"TextA2", {"\"TextA2\"=dword:00000000"}, {{"TextA2", Dword(0)}}},
        PartialCase{"TextA3", {"\"TextA3\"=dword:00000000"}, {{"TextA3", Dword(0)}}},
        PartialCase{"TextA4", {"\"TextA4\"=dword:00000001"}, {{"TextA4", Dword(1)}}},
        PartialCase{"TextA5", {"\"TextA5\"=dword:00000000"}, {{"TextA5", Dword(0)}}},
        PartialCase{"TextA6", {"\"TextA6\"=dword:00000000"}, {{"TextA6", Dword(0)}}},
        PartialCase{"TextA7", {"\"TextA7\"=dword:00000001"}, {{"TextA7", Dword(1)}}},
        PartialCase{"Idle", {"\"Idle\"=dword:00000000"}, {{"Idle", Dword(0)}}},
        PartialCase{"GlyphSet", {"\"GlyphSet\"=dword:00000001"}, {{"GlyphSet", Dword(1)}}},
        PartialCase{
            "RainColour", {"\"RainColour\"=dword:00ffb000"}, {{"RainColour", Dword(0xffb000)}}},
        PartialCase{"GlyphSetAndRainColour",
                    {"\"GlyphSet\"=dword:00000001", "\"RainColour\"=dword:00ffb000"},
                    {{"GlyphSet", Dword(1)}, {"RainColour", Dword(0xffb000)}}},
        PartialCase{"Monitors", {"\"Monitors\"=dword:00000001"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tahoma is not among the two fonts given, so nothing is selected and OK stores an empty FontName.
TEST(ConfigSave, DefaultFontMissingStoresEmptyFontName) {
  DialogRig rig;
  rig.Open({"Arial", "Courier New"});
  EXPECT_EQ(rig.form.font_list.ItemIndex(), -1);
  rig.form.StoreAndClose();
  EXPECT_EQ(StoredString(rig.registry, "FontName"), "");
}

struct ClampCase {
  friend void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.value << ' ' << c.stored; }
  const char* value;
  std::int32_t stored;
  // Member pointer to the slider that shows this value, read back through rig.form.*slider.
  Slider SettingsDialog::*slider;
  std::int32_t shown;  // also what OK stores
};

class ConfigClamp : public ::testing::TestWithParam<ClampCase> {};

// One out-of-range value is stored alone; the slider shows the clamped position and OK writes that
// position back, not the stored number: Density 12 shows and stores 9, while CustomSubtle −1 and
// CustomOften −4 do not drop to 0 but give 9 and 3.
TEST_P(ConfigClamp, ShowsAndStoresTheValueInRange) {
  const ClampCase& c = GetParam();
  DialogRig rig;
  rig.Store(StoredValues({{c.value, Dword(c.stored)}}));
  rig.Open();
  EXPECT_EQ((rig.form.*c.slider).Position(), c.shown);
  rig.form.StoreAndClose();
  EXPECT_EQ(StoredInteger(rig.registry, c.value), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ConfigClamp,
    ::testing::Values(ClampCase{"Speed", 7, &SettingsDialog::speed_slider, 3},
                      ClampCase{"Speed", -2, &SettingsDialog::speed_slider, 0},
                      ClampCase{"Tracers", 9, &SettingsDialog::tracers_slider, 5},
                      ClampCase{"Erasers", -1, &SettingsDialog::erasers_slider, 0},
                      ClampCase{"Density", 12, &SettingsDialog::density_slider, 9},
                      ClampCase{"Scrolling", 8, &SettingsDialog::scrolling_slider, 5},
                      ClampCase{"Shocks", 9, &SettingsDialog::shocks_slider, 5},
                      ClampCase{"CustomSubtle", -1, &SettingsDialog::subtle_slider, 9},
                      ClampCase{"CustomSubtle", 12, &SettingsDialog::subtle_slider, 9},
                      ClampCase{"CustomOften", -4, &SettingsDialog::often_slider, 3},
                      ClampCase{"CustomOften", 10, &SettingsDialog::often_slider, 9},
                      ClampCase{"CellSize", 9, &SettingsDialog::size_slider, 7},
                      ClampCase{"CellSize", -4, &SettingsDialog::size_slider, 0}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the minus sign is spelled
      // out: Speed with −2 becomes "SpeedMinus2", Density with 12 becomes "Density12".
      const std::int32_t v = info.param.stored;
      return std::string(info.param.value) + (v < 0 ? "Minus" : "") +
             std::to_string(v < 0 ? -v : v);
    });

TEST(ConfigLoad, SizeLabelFollowsTheLoadedCellSize) {
  for (const auto& [stored, label] :
       std::vector<std::pair<std::int32_t, std::string>>{{9, "90"}, {3, "24"}, {-4, "8"}}) {
    DialogRig rig;
    rig.Store(StoredValues({{"CellSize", Dword(stored)}}));
    rig.Open();
    EXPECT_EQ(rig.form.cell_size_label.Caption(), label) << "stored " << stored;
  }
}

TEST(ConfigLoad, TrueFirstUseForcesTheCheckBoxes) {
  DialogRig rig;
  rig.Store(StoredValues({{"FirstUse", Dword(1)},
                          {"Tracers", Dword(2)},
                          {"CustomText", "\"xyz\""},
                          {"FontName", "\"Liberation Mono\""},
                          {"FontBold", Dword(0)},
                          {"FontMirror", Dword(0)},
                          {"FontFlash", Dword(0)},
                          {"TextA1", Dword(0)},
                          {"TextA2", Dword(0)},
                          {"TextA3", Dword(1)},
                          {"TextA4", Dword(1)},
                          {"TextA5", Dword(1)},
                          {"TextA6", Dword(1)},
                          {"TextA7", Dword(1)},
                          {"Idle", Dword(1)}}));
  rig.Open();
  // With FirstUse set, the check boxes take fixed states whatever their stored flags say, while
  // the slider, the text and the font still load as stored.
  EXPECT_EQ(CheckStates(rig.form), "11111000000");
  // The custom controls stay disabled, so the forced states leave their box unchecked.
  EXPECT_EQ(CustomEnabled(rig.form), "0000000");
  EXPECT_EQ(rig.form.tracers_slider.Position(), 2);
  EXPECT_EQ(rig.form.custom_text.Text(), "xyz");
  EXPECT_EQ(rig.form.font_list.Text(), "Liberation Mono");
}

TEST(ConfigLoad, StoredFlagsShowAsStored) {
  DialogRig rig;
  rig.Store(StoredValues(
      {{"FontBold", Dword(0)}, {"TextA4", Dword(1)}, {"TextA7", Dword(7)}, {"Idle", Dword(0)}}));
  rig.Open();
  EXPECT_EQ(CheckStates(rig.form), "01111111110");
  // The custom controls follow the loaded state of their box, here enabled.
  EXPECT_EQ(CustomEnabled(rig.form), "1111111");
}

struct FontCase {
  friend void PrintTo(const FontCase& c, std::ostream* out) { *out << c.stored; }
  const char* stored;  // settings.reg data, or "<absent>"
  const char* selected;
};

class ConfigFont : public ::testing::TestWithParam<FontCase> {};

// The stored name is matched against the installed fonts without regard to case; the list shows,
// and OK stores, the installed spelling; a name not installed selects nothing and stores an empty
// name, and a missing one gives Tahoma.
TEST_P(ConfigFont, SelectsTheInstalledNameAndStoresIt) {
  DialogRig rig;
  rig.Store(StoredValues({{"FontName", GetParam().stored}}));
  rig.Open();
  EXPECT_EQ(rig.form.font_list.Text(), GetParam().selected);
  rig.form.StoreAndClose();
  EXPECT_EQ(StoredString(rig.registry, "FontName"), GetParam().selected);
}

// The stored strings hold quotes and spaces, which test names may not contain, so the cases are
// named by their index.
INSTANTIATE_TEST_SUITE_P(Names, ConfigFont,
                         ::testing::Values(FontCase{"\"liberation MONO\"", "Liberation Mono"},
                                           FontCase{"\"Wingdings\"", ""},
                                           FontCase{"<absent>", "Tahoma"},
                                           FontCase{"\"\"", "courier new"},
                                           FontCase{"\"ARIAL\"", "Arial"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ConfigSave, EmptyCustomTextIsStoredAndShowsAsCirrelNextTime) {
  DialogRig rig;
  rig.Store(StoredValues({}));
  rig.Open();
  rig.form.custom_text.SetText("");
  rig.form.StoreAndClose();
  EXPECT_EQ(StoredString(rig.registry, "CustomText"), "");

  // A second dialog on the same registry reads the stored empty text and shows "CIRREL" in its
  // place.
  SettingsDialog again({rig.registry, rig.launcher, rig.closer});
  again.Load(kInstalledFonts);
  EXPECT_EQ(again.custom_text.Text(), "CIRREL");
}

TEST(ConfigSave, DisabledAndHiddenControlsAreStoredAsLoaded) {
  DialogRig rig;
  rig.Store(StoredValues({{"Speed", Dword(3)},
                          {"Idle", Dword(0)},
                          {"CustomOften", Dword(6)},
                          {"CustomText", "\"abc\""}}));
  rig.Open();
  // The custom controls are disabled and the speed group is hidden, yet OK writes their loaded
  // values back unchanged.
  ASSERT_EQ(CustomEnabled(rig.form), "0000000");
  rig.form.StoreAndClose();
  EXPECT_EQ(StoredInteger(rig.registry, "Speed"), 3);
  EXPECT_EQ(StoredInteger(rig.registry, "Idle"), 0);
  EXPECT_EQ(StoredInteger(rig.registry, "CustomOften"), 6);
  EXPECT_EQ(StoredString(rig.registry, "CustomText"), "abc");
}

// A value of another type ends the load there; the controls after it show the dialog's defaults,
// and so does a control whose value is missing, while the load goes on past it.
struct StopCase {
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  // Values written before opening; "<absent>" leaves that name out of the key.
  Changes changes;
  std::vector<std::int32_t> positions;
  std::string checks;
  std::string size_label;
  std::string font;
  std::string text;
  std::string custom_enabled;
};

class ConfigLoadStops : public ::testing::TestWithParam<StopCase> {};

// Every shown state is compared at once, so a load that stops too early or goes on too far shows
// up in the sliders, checks, label, font or text.
TEST_P(ConfigLoadStops, LaterControlsShowTheDefaults) {
  const StopCase& c = GetParam();
  DialogRig rig;
  rig.Store(StoredValues(c.changes));
  rig.Open();
  EXPECT_EQ(SliderPositions(rig.form), c.positions);
  EXPECT_EQ(CheckStates(rig.form), c.checks);
  EXPECT_EQ(rig.form.cell_size_label.Caption(), c.size_label);
  EXPECT_EQ(rig.form.font_list.Text(), c.font);
  EXPECT_EQ(rig.form.custom_text.Text(), c.text);
  EXPECT_EQ(CustomEnabled(rig.form), c.custom_enabled);
}

// In TracersAString, Speed 7 comes before the string and loads, clamped to 3, while everything
// after Tracers keeps its default; in FirstUseAString the load stops at its very first value, so
// even the stored Speed 3 shows as 2; a missing FirstUse lets Speed 3 and the rest load.
INSTANTIATE_TEST_SUITE_P(Values, ConfigLoadStops,
                         ::testing::Values(StopCase{"FirstUseMissing",
                                                    {{"FirstUse", "<absent>"}, {"Speed", Dword(3)}},
                                                    {3, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "11111101101",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{"FirstUseAString",
                                                    {{"FirstUse", "\"0\""}, {"Speed", Dword(3)}},
                                                    {2, 4, 3, 7, 5, 0, 9, 3, 2},
                                                    "00111101101",
                                                    "16",
                                                    "Tahoma",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{"TracersAString",
                                                    {{"Speed", Dword(7)}, {"Tracers", "\"4\""}},
                                                    {3, 4, 3, 7, 5, 0, 9, 3, 2},
                                                    "00111101101",
                                                    "16",
                                                    "Tahoma",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{
                                               "CustomTextADword",
                                               {{"CellSize", Dword(6)}, {"CustomText", Dword(1)}},
                                               {1, 4, 3, 7, 5, 0, 9, 3, 6},
                                               "00111101101",
                                               "72",
                                               "Tahoma",
                                               "CIRREL",
                                               "0000000"},
                                           StopCase{"FontMirrorAString",
                                                    {{"FontMirror", "\"1\""}},
                                                    {1, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "10111101101",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{"TextA7AString",
                                                    {{"TextA6", Dword(0)}, {"TextA7", "\"1\""}},
                                                    {1, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "11111101001",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{"IdleMissing",
                                                    {{"Idle", "<absent>"}, {"TextA7", Dword(0)}},
                                                    {1, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "11111101101",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "0000000"},
                                           StopCase{"SlidersMissing",
                                                    {{"Speed", "<absent>"},
                                                     {"Tracers", Dword(1)},
                                                     {"Density", "<absent>"},
                                                     {"CellSize", "<absent>"},
                                                     {"TextA7", Dword(1)}},
                                                    {2, 1, 3, 7, 5, 0, 9, 3, 2},
                                                    "11111101111",
                                                    "16",
                                                    "courier new",
                                                    "CIRREL",
                                                    "1111111"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The value of the wrong type is replaced by its control's default, stored with its type.
TEST(ConfigSave, OkAfterAStoppedLoadStoresTheDefaults) {
  DialogRig rig;
  // Speed 7 loads as 3 and the load stops at the string Tracers, so the file OK writes holds Speed
  // 3 and otherwise the dialog's defaults, with Tracers back as a dword.
  rig.Store(StoredValues({{"Speed", Dword(7)}, {"Tracers", "\"4\""}}));
  rig.Open();
  rig.form.StoreAndClose();
  EXPECT_EQ(rig.File(), WrittenFile(StoredValues({{"Speed", Dword(3)},
                                                  {"CellSize", Dword(2)},
                                                  {"FontName", "\"Tahoma\""},
                                                  {"FontBold", Dword(0)},
                                                  {"FontMirror", Dword(0)}})));
}

TEST(ConfigCancel, LeavesTheFileByteForByte) {
  DialogRig rig;
  // Clamped values, a font not installed and bare line feeds: none of it may be rewritten.
  std::string stored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\n";
  for (const auto& line : StoredValues(
           {{"Scrolling", Dword(8)}, {"CustomSubtle", Dword(-1)}, {"FontName", "\"wingdings\""}})) {
    stored += line + "\n";
  }
  rig.dir.Write("settings.reg", stored);
  rig.Open();
  // The slider shows 5 while the file still holds 8; Cancel must not write that back.
  ASSERT_EQ(rig.form.scrolling_slider.Position(), 5);
  rig.form.Cancel();
  EXPECT_EQ(rig.File(), stored);
  // No other file, such as a temporary or backup copy, is left in the folder.
  EXPECT_EQ(rig.dir.Entries(), std::vector<std::string>{"settings.reg"});
  EXPECT_EQ(rig.closer.closes, 1);
}

TEST(ConfigCancel, WritesNothingWhenNothingWasStored) {
  DialogRig rig;
  rig.Open();
  rig.form.Cancel();
  // With no file before, Cancel creates none and still closes.
  EXPECT_TRUE(rig.dir.Entries().empty());
  EXPECT_EQ(rig.closer.closes, 1);
}

// The settings file, failing to store one named value or to open the key at all.
class FailingStore : public SettingsFileStore {
 public:
  FailingStore(std::string directory, std::string failing, bool open)
      : SettingsFileStore(std::move(directory)), failing_(std::move(failing)), open_(open) {}
  // With open_ false the base store is never asked to open, so nothing on disk is touched.
  bool Open(const std::string& path, bool create) override {
    return open_ && SettingsFileStore::Open(path, create);
  }
  bool Set(const std::string& name, const RegValue& value) override {
    // The failing name is refused before it reaches the base store; every other name is set as
    // usual.
    return name != failing_ && SettingsFileStore::Set(name, value);
  }

 private:
  std::string failing_;
  bool open_;
};

class FailingRegistry : public RegistryFactory {
 public:
  FailingRegistry(std::string directory, std::string failing, bool open = true)
      : directory_(std::move(directory)), failing_(std::move(failing)), open_(open) {}
  // Each key the dialog creates gets its own FailingStore, so every open and set through this
  // factory fails in the same way.
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<FailingStore>(directory_, failing_, open_));
  }

 private:
  std::string directory_;
  std::string failing_;
  bool open_;
};

TEST(ConfigSave, AFailedWriteKeepsEarlierValuesClosesAndPassesTheErrorOn) {
  TempDir dir;
  FailingRegistry registry(dir.Path(), "CustomText");
  DialogRig rig(&registry);
  rig.form.Load(kInstalledFonts);
  try {
    rig.form.StoreAndClose();
    // OK must let the error out; reaching this line means it was caught inside.
    FAIL() << "the failed write was swallowed";
  } catch (const RegistryError& e) {
    // The message names the value that could not be set.
    EXPECT_STREQ(e.what(), "Failed to set data for 'CustomText'");
  }
  // The dialog closes even though storing failed.
  EXPECT_EQ(rig.closer.closes, 1);
  // Only the values set before CustomText reach the file; Speed and CellSize among them hold the
  // defaults OK wrote.
  auto lines = StoredValues({{"Speed", Dword(2)}, {"CellSize", Dword(2)}});
  lines.resize(10);  // "FirstUse" to "CellSize"
  EXPECT_EQ(dir.Read("settings.reg"), WrittenFile(lines));
}

// A key that cannot be opened or created is an error that names the key, not a silent close.
TEST(ConfigSave, KeyThatCannotBeOpenedWritesNothingClosesAndReportsIt) {
  TempDir dir;
  // Opening fails here, so no value ever reaches a Set.
  FailingRegistry registry(dir.Path(), "", false);
  DialogRig rig(&registry);
  rig.form.Load(kInstalledFonts);
  EXPECT_EQ(CheckStates(rig.form), "00111101101");  // the key did not open: the defaults
  try {
    rig.form.StoreAndClose();
    FAIL() << "the key that did not open was not reported";
  } catch (const RegistryError& e) {
    // The message names the key path, not the file.
    EXPECT_STREQ(e.what(), "Cannot open or create the key 'Software\\Cirrel200'");
  }
  EXPECT_EQ(rig.closer.closes, 1);
  // Since the base store never opened, no settings file appears.
  EXPECT_FALSE(dir.Exists("settings.reg"));
}

// Where the settings cannot be stored at all (a folder that cannot be made, a file that cannot be
// read), OK says so, naming the file or folder and the reason, and stores nothing.
TEST(ConfigSave, SettingsThatCannotBeTakenAreReportedWithTheFileAndTheReason) {
  TempDir dir;
  // A plain file where a folder is needed makes creating that folder fail with "Not a directory".
  dir.Write("blocker", "a file where the settings folder should be");
  struct Case {
    std::string folder;
    std::string expected;
  };
  // settings.reg holds just the header, so the second part has a file to make unreadable.
  dir.Write("settings.reg", "REGEDIT4\r\n");
  const std::vector<Case> cases = {
      {dir.Path() + "/blocker/cirrel",
       "cannot make the folder " + dir.Path() + "/blocker/cirrel: Not a directory"},
  };
  for (const auto& c : cases) {
    SettingsFileRegistry registry(c.folder);
    DialogRig rig(&registry);
    rig.Open();
    try {
      rig.form.StoreAndClose();
      ADD_FAILURE() << c.folder << ": nothing was reported";
    } catch (const RegistryError& e) {
      // FullMessage carries the folder and the system's reason after the dialog's prefix.
      EXPECT_EQ(e.FullMessage(), "Cannot open the settings: " + c.expected);
    }
    EXPECT_EQ(rig.closer.closes, 1);
  }
  // A settings file that is there but cannot be read, as an unprivileged user sees it.
  ::chmod((dir.Path() + "/settings.reg").c_str(), 0);
  // Root could still read a file with mode 0, so the read is tried as an unprivileged user.
  GiveToUnprivileged(dir.Path());
  const auto report = RunUnprivileged([&]() -> std::string {
    SettingsFileRegistry registry(dir.Path());
    DialogRig rig(&registry);
    rig.Open();
    try {
      rig.form.StoreAndClose();
    } catch (const RegistryError& e) {
      const std::string expected = "Cannot open the settings: cannot read " + dir.Path() +
                                   "/settings.reg: Permission denied";
      // An empty string means the expected message came; anything else becomes the text shown on
      // failure.
      return e.FullMessage() == expected ? "" : "OK said: " + e.FullMessage();
    }
    return "nothing was reported";
  });
  // An empty result means the switch to an unprivileged user was not possible, so the check is
  // skipped rather than failed.
  if (!report) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(*report, "");
}

}  // namespace
}  // namespace cirrel::test
