// The dialog's load from settings.reg and its store on OK.

#include <gtest/gtest.h>

#include <optional>

#include "config_rig.h"
#include "settings/schema.h"

namespace cirrel::test {
namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

std::optional<std::int32_t> StoredInteger(RegistryFactory& registry, const std::string& name) {
  const auto key = registry.Create();
  if (!key->OpenKey(kSettingsKey, false)) return std::nullopt;
  return key->ReadInteger(name);
}

std::string StoredString(RegistryFactory& registry, const std::string& name) {
  const auto key = registry.Create();
  key->OpenKey(kSettingsKey, false);
  return key->ReadString(name);
}

TEST(ConfigLoad, NothingStoredShowsTheDialogDefaults) {
  DialogRig rig;
  rig.Open();
  EXPECT_EQ(SliderPositions(rig.form), (std::vector<std::int32_t>{2, 4, 3, 7, 5, 0, 9, 3, 2}));
  EXPECT_EQ(CheckStates(rig.form), "00111101101");
  EXPECT_EQ(CustomEnabled(rig.form), "0000000");
  EXPECT_EQ(rig.form.ComboBoxFonts.Text(), "Tahoma");
  EXPECT_EQ(rig.form.LabelFontSize.Caption(), "16");
  EXPECT_EQ(rig.form.TextCustom.Text(), "CIRREL");
  EXPECT_FALSE(rig.dir.Exists("settings.reg"));
}

TEST(ConfigSave, OkAfterTheDefaultsWritesAllValues) {
  DialogRig rig;
  rig.Open();
  rig.form.butOKClick();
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
  rig.Store(StoredValues({{"GlyphSet", Dword(1)}, {"RainColour", Dword(0xFF8800)}}));
  rig.Open();
  rig.form.TrackBarTracers.SetPosition(1);
  rig.form.butOKClick();
  const auto key = rig.registry.Create();
  ASSERT_TRUE(key->OpenKey(kSettingsKey, false));
  EXPECT_EQ(key->ReadInteger("Tracers"), 1) << "the dialog stored";
  EXPECT_EQ(key->ReadInteger("GlyphSet"), 1);
  EXPECT_EQ(key->ReadInteger("RainColour"), 0xFF8800);
}

TEST(ConfigSave, DefaultFontMissingStoresEmptyFontName) {
  DialogRig rig;
  rig.Open({"Arial", "Courier New"});
  EXPECT_EQ(rig.form.ComboBoxFonts.ItemIndex(), -1);
  rig.form.butOKClick();
  EXPECT_EQ(StoredString(rig.registry, "FontName"), "");
}

struct ClampCase {
  friend void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.value << ' ' << c.stored; }
  const char* value;
  std::int32_t stored;
  TTrackBar TfrmConfig::*slider;
  std::int32_t shown;  // also what OK stores
};

class ConfigClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ConfigClamp, ShowsAndStoresTheValueInRange) {
  const ClampCase& c = GetParam();
  DialogRig rig;
  rig.Store(StoredValues({{c.value, Dword(c.stored)}}));
  rig.Open();
  EXPECT_EQ((rig.form.*c.slider).Position(), c.shown);
  rig.form.butOKClick();
  EXPECT_EQ(StoredInteger(rig.registry, c.value), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ConfigClamp,
    ::testing::Values(ClampCase{"Speed", 7, &TfrmConfig::TrackBarPriority, 3},
                      ClampCase{"Speed", -2, &TfrmConfig::TrackBarPriority, 0},
                      ClampCase{"Tracers", 9, &TfrmConfig::TrackBarTracers, 5},
                      ClampCase{"Erasers", -1, &TfrmConfig::TrackBarErasers, 0},
                      ClampCase{"Density", 12, &TfrmConfig::TrackBarDensity, 9},
                      ClampCase{"Scrolling", 8, &TfrmConfig::TrackBarScroll, 5},
                      ClampCase{"Shocks", 9, &TfrmConfig::TrackBarShocks, 5},
                      ClampCase{"CustomSubtle", -1, &TfrmConfig::TrackBarSubtle, 9},
                      ClampCase{"CustomSubtle", 12, &TfrmConfig::TrackBarSubtle, 9},
                      ClampCase{"CustomOften", -4, &TfrmConfig::TrackBarOften, 3},
                      ClampCase{"CustomOften", 10, &TfrmConfig::TrackBarOften, 9},
                      ClampCase{"CellSize", 9, &TfrmConfig::TrackBarSize, 7},
                      ClampCase{"CellSize", -4, &TfrmConfig::TrackBarSize, 0}),
    [](const auto& info) {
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
    EXPECT_EQ(rig.form.LabelFontSize.Caption(), label) << "stored " << stored;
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
  EXPECT_EQ(CheckStates(rig.form), "11111000000");
  EXPECT_EQ(CustomEnabled(rig.form), "0000000");
  EXPECT_EQ(rig.form.TrackBarTracers.Position(), 2);
  EXPECT_EQ(rig.form.TextCustom.Text(), "xyz");
  EXPECT_EQ(rig.form.ComboBoxFonts.Text(), "Liberation Mono");
}

TEST(ConfigLoad, StoredFlagsShowAsStored) {
  DialogRig rig;
  rig.Store(StoredValues(
      {{"FontBold", Dword(0)}, {"TextA4", Dword(1)}, {"TextA7", Dword(7)}, {"Idle", Dword(0)}}));
  rig.Open();
  EXPECT_EQ(CheckStates(rig.form), "01111111110");
  EXPECT_EQ(CustomEnabled(rig.form), "1111111");
}

struct FontCase {
  friend void PrintTo(const FontCase& c, std::ostream* out) { *out << c.stored; }
  const char* stored;  // settings.reg data, or "<absent>"
  const char* selected;
};

class ConfigFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(ConfigFont, SelectsTheInstalledNameAndStoresIt) {
  DialogRig rig;
  rig.Store(StoredValues({{"FontName", GetParam().stored}}));
  rig.Open();
  EXPECT_EQ(rig.form.ComboBoxFonts.Text(), GetParam().selected);
  rig.form.butOKClick();
  EXPECT_EQ(StoredString(rig.registry, "FontName"), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Names, ConfigFont,
                         ::testing::Values(FontCase{"\"liberation MONO\"", "Liberation Mono"},
                                           FontCase{"\"Wingdings\"", ""},
                                           FontCase{"<absent>", "courier new"},
                                           FontCase{"\"\"", "courier new"},
                                           FontCase{"\"ARIAL\"", "Arial"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ConfigSave, EmptyCustomTextIsStoredAndShowsAsCirrelNextTime) {
  DialogRig rig;
  rig.Store(StoredValues({}));
  rig.Open();
  rig.form.TextCustom.SetText("");
  rig.form.butOKClick();
  EXPECT_EQ(StoredString(rig.registry, "CustomText"), "");

  TfrmConfig again({rig.registry, rig.launcher, rig.closer});
  again.FormCreate(kInstalledFonts);
  EXPECT_EQ(again.TextCustom.Text(), "CIRREL");
}

TEST(ConfigSave, DisabledAndHiddenControlsAreStoredAsLoaded) {
  DialogRig rig;
  rig.Store(StoredValues({{"Speed", Dword(3)},
                          {"Idle", Dword(0)},
                          {"CustomOften", Dword(6)},
                          {"CustomText", "\"abc\""}}));
  rig.Open();
  ASSERT_EQ(CustomEnabled(rig.form), "0000000");
  rig.form.butOKClick();
  EXPECT_EQ(StoredInteger(rig.registry, "Speed"), 3);
  EXPECT_EQ(StoredInteger(rig.registry, "Idle"), 0);
  EXPECT_EQ(StoredInteger(rig.registry, "CustomOften"), 6);
  EXPECT_EQ(StoredString(rig.registry, "CustomText"), "abc");
}

// A value the load cannot read ends it there; what follows keeps its design state.
struct StopCase {
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  Changes changes;
  std::vector<std::int32_t> positions;
  std::string checks;
  std::string size_label;
  std::string font;
  std::string text;
  std::string custom_enabled;
};

class ConfigLoadStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ConfigLoadStops, LaterControlsKeepTheirDesignState) {
  const StopCase& c = GetParam();
  DialogRig rig;
  rig.Store(StoredValues(c.changes));
  rig.Open();
  EXPECT_EQ(SliderPositions(rig.form), c.positions);
  EXPECT_EQ(CheckStates(rig.form), c.checks);
  EXPECT_EQ(rig.form.LabelFontSize.Caption(), c.size_label);
  EXPECT_EQ(rig.form.ComboBoxFonts.Text(), c.font);
  EXPECT_EQ(rig.form.TextCustom.Text(), c.text);
  EXPECT_EQ(CustomEnabled(rig.form), c.custom_enabled);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigLoadStops,
                         ::testing::Values(StopCase{"FirstUseMissing",
                                                    {{"FirstUse", "<absent>"}, {"Speed", Dword(3)}},
                                                    {0, 0, 0, 0, 0, 0, 0, 0, 3},
                                                    "00000000000",
                                                    "00",
                                                    "",
                                                    "CIRREL",
                                                    "1111111"},
                                           StopCase{"TracersAString",
                                                    {{"Speed", Dword(7)}, {"Tracers", "\"4\""}},
                                                    {3, 0, 0, 0, 0, 0, 0, 0, 3},
                                                    "00000000000",
                                                    "00",
                                                    "",
                                                    "CIRREL",
                                                    "1111111"},
                                           StopCase{
                                               "CustomTextADword",
                                               {{"CellSize", Dword(6)}, {"CustomText", Dword(1)}},
                                               {1, 4, 3, 7, 5, 0, 9, 3, 6},
                                               "00000000000",
                                               "72",
                                               "",
                                               "CIRREL",
                                               "1111111"},
                                           StopCase{"FontMirrorAString",
                                                    {{"FontMirror", "\"1\""}},
                                                    {1, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "10000000000",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "1111111"},
                                           StopCase{"IdleMissing",
                                                    {{"Idle", "<absent>"}, {"TextA7", Dword(0)}},
                                                    {1, 4, 3, 7, 5, 0, 9, 3, 3},
                                                    "11111101100",
                                                    "24",
                                                    "courier new",
                                                    "CIRREL",
                                                    "0000000"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigSave, OkAfterAStoppedLoadStoresTheDesignStates) {
  DialogRig rig;
  rig.Store(StoredValues({{"Speed", Dword(7)}, {"Tracers", "\"4\""}}));
  rig.Open();
  rig.form.butOKClick();
  EXPECT_EQ(rig.File(), WrittenFile(StoredValues({{"Speed", Dword(3)},
                                                  {"Tracers", Dword(0)},
                                                  {"Erasers", Dword(0)},
                                                  {"Density", Dword(0)},
                                                  {"Scrolling", Dword(0)},
                                                  {"CustomSubtle", Dword(0)},
                                                  {"CustomOften", Dword(0)},
                                                  {"FontName", "\"\""},
                                                  {"FontBold", Dword(0)},
                                                  {"FontMirror", Dword(0)},
                                                  {"FontFlash", Dword(0)},
                                                  {"TextA1", Dword(0)},
                                                  {"TextA2", Dword(0)},
                                                  {"TextA3", Dword(0)},
                                                  {"TextA5", Dword(0)},
                                                  {"TextA6", Dword(0)},
                                                  {"Idle", Dword(0)}})));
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
  ASSERT_EQ(rig.form.TrackBarScroll.Position(), 5);
  rig.form.butCancelClick();
  EXPECT_EQ(rig.File(), stored);
  EXPECT_EQ(rig.dir.Entries(), std::vector<std::string>{"settings.reg"});
  EXPECT_EQ(rig.closer.closes, 1);
}

TEST(ConfigCancel, WritesNothingWhenNothingWasStored) {
  DialogRig rig;
  rig.Open();
  rig.form.butCancelClick();
  EXPECT_TRUE(rig.dir.Entries().empty());
  EXPECT_EQ(rig.closer.closes, 1);
}

// The settings file, failing to store one named value or to open the key at all.
class FailingStore : public SettingsFileStore {
 public:
  FailingStore(std::string directory, std::string failing, bool open)
      : SettingsFileStore(std::move(directory)), failing_(std::move(failing)), open_(open) {}
  bool Open(const std::string& path, bool create) override {
    return open_ && SettingsFileStore::Open(path, create);
  }
  bool Set(const std::string& name, const RegValue& value) override {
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
  std::unique_ptr<TRegistry> Create() override {
    return std::make_unique<TRegistry>(std::make_unique<FailingStore>(directory_, failing_, open_));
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
  rig.form.FormCreate(kInstalledFonts);
  try {
    rig.form.butOKClick();
    FAIL() << "the failed write was swallowed";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'CustomText'");
  }
  EXPECT_EQ(rig.closer.closes, 1);
  auto lines = StoredValues({{"Speed", Dword(2)}, {"CellSize", Dword(2)}});
  lines.resize(10);  // "FirstUse" to "CellSize"
  EXPECT_EQ(dir.Read("settings.reg"), WrittenFile(lines));
}

// A key that cannot be opened or created is an error that names the key, not a silent close.
TEST(ConfigSave, KeyThatCannotBeOpenedWritesNothingClosesAndReportsIt) {
  TempDir dir;
  FailingRegistry registry(dir.Path(), "", false);
  DialogRig rig(&registry);
  rig.form.FormCreate(kInstalledFonts);
  EXPECT_EQ(CheckStates(rig.form), "00111101101");  // the key did not open: the defaults
  try {
    rig.form.butOKClick();
    FAIL() << "the key that did not open was not reported";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Cannot open or create the key 'Software\\Cirrel200'");
  }
  EXPECT_EQ(rig.closer.closes, 1);
  EXPECT_FALSE(dir.Exists("settings.reg"));
}

// Where the settings cannot be stored at all (a folder that cannot be made, a file that cannot be
// read), OK says so, naming the file or folder and the reason, and stores nothing.
TEST(ConfigSave, SettingsThatCannotBeTakenAreReportedWithTheFileAndTheReason) {
  TempDir dir;
  dir.Write("blocker", "a file where the settings folder should be");
  struct Case {
    std::string folder;
    std::string expected;
  };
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
      rig.form.butOKClick();
      ADD_FAILURE() << c.folder << ": nothing was reported";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.FullMessage(), "Cannot open the settings: " + c.expected);
    }
    EXPECT_EQ(rig.closer.closes, 1);
  }
  // A settings file that is there but cannot be read, as an unprivileged user sees it.
  ::chmod((dir.Path() + "/settings.reg").c_str(), 0);
  GiveToUnprivileged(dir.Path());
  const auto report = RunUnprivileged([&]() -> std::string {
    SettingsFileRegistry registry(dir.Path());
    DialogRig rig(&registry);
    rig.Open();
    try {
      rig.form.butOKClick();
    } catch (const ERegistryException& e) {
      const std::string expected = "Cannot open the settings: cannot read " + dir.Path() +
                                   "/settings.reg: Permission denied";
      return e.FullMessage() == expected ? "" : "OK said: " + e.FullMessage();
    }
    return "nothing was reported";
  });
  if (!report) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(*report, "");
}

}  // namespace
}  // namespace cirrel::test
