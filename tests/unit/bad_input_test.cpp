// What the saver and the settings writer do with what people and accidents put in the settings
// folder: odd things where settings.reg should be, hand-edited text, huge values, and a preview
// host that names no window. The damaged-text rows of the reader are in registry_test.cpp, the
// CONTROL.INI rows in palette_test.cpp, the /p rows in mode_switch_test.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "fuzz_entries.h"
#include "settings/schema.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

constexpr int kTicks = 50;

// The saver's start over a settings folder: whether it fell back to its first-use defaults.
bool SaverUsesFirstUseDefaults(const std::string& dir) {
  MemoryBackend backend;
  MemoryWindowHost host(backend, ScreenSize{320, 240});
  FixedSeed seeds(1);
  RandomGenerator random(seeds);
  SettingsFileRegistry registry(dir);
  FileProfiles profiles(dir);
  PaletteSession palette;
  SaverWindow form(RunMode::kSaver, SaverServices{host, random, registry, profiles, palette});
  form.Create();
  return form.rain().Settings().first_use && form.rain().CellSize() == 24 &&
         form.rain().Settings().tracers == 4;
}

mode_t KindAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

}  // namespace

// Something that is not a readable settings file stands where settings.reg should be. The saver
// starts with its first-use defaults; a write never replaces what it could not read (its values
// would be lost), so the dialog's OK finds the key unopenable and stores nothing. A link that
// leads nowhere holds no values: the first write puts a file in its place.
struct OddEntry {
  const char* label;
  std::function<void(const TempDir&)> make;
  bool write_opens;
  std::function<void(const TempDir&)> check_after;
};

class OddSettingsEntry : public testing::TestWithParam<OddEntry> {};

TEST_P(OddSettingsEntry, SaverFallsBackAndNothingIsLost) {
  const OddEntry& c = GetParam();
  TempDir dir;
  c.make(dir);
  GiveToUnprivileged(dir.Path());
  const auto report = RunUnprivileged([&]() -> std::string {
    if (!SaverUsesFirstUseDefaults(dir.Path())) return "the saver did not use its defaults";
    const auto reg = SettingsFileRegistry(dir.Path()).Create();
    const bool opened = reg->OpenKey(kSettingsKey, true);
    if (opened != c.write_opens) return opened ? "the key opened" : "the key did not open";
    if (opened) reg->WriteInteger(value::Tracers, 2);
    return {};
  });
  if (!report) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(*report, "");
  c.check_after(dir);
  for (const auto& name : dir.Entries()) {
    EXPECT_FALSE(name.starts_with("settings.reg.tmp-")) << name;
    EXPECT_FALSE(name.starts_with("settings.reg.damaged-")) << name << ": nothing was read";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, OddSettingsEntry,
    testing::Values(
        OddEntry{"directory",
                 [](const TempDir& d) { ::mkdir((d.Path() + "/settings.reg").c_str(), 0700); },
                 false,
                 [](const TempDir& d) { EXPECT_EQ(KindAt(d.Path() + "/settings.reg"), S_IFDIR); }},
        OddEntry{"named_pipe",
                 [](const TempDir& d) { ::mkfifo((d.Path() + "/settings.reg").c_str(), 0600); },
                 false,
                 [](const TempDir& d) { EXPECT_EQ(KindAt(d.Path() + "/settings.reg"), S_IFIFO); }},
        OddEntry{"link_in_a_loop",
                 [](const TempDir& d) {
                   ASSERT_EQ(::symlink("settings.reg", (d.Path() + "/settings.reg").c_str()), 0);
                 },
                 false,
                 [](const TempDir& d) { EXPECT_EQ(KindAt(d.Path() + "/settings.reg"), S_IFLNK); }},
        OddEntry{"unreadable_file",
                 [](const TempDir& d) {
                   d.Write("settings.reg", SettingsText(StoredValues({})));
                   ::chmod((d.Path() + "/settings.reg").c_str(), 0);
                 },
                 false,
                 [](const TempDir& d) {
                   ::chmod((d.Path() + "/settings.reg").c_str(), 0600);
                   EXPECT_EQ(d.Read("settings.reg"), SettingsText(StoredValues({})));
                 }},
        OddEntry{"dangling_link",
                 [](const TempDir& d) {
                   ASSERT_EQ(::symlink("gone/settings.reg", (d.Path() + "/settings.reg").c_str()),
                             0);
                 },
                 true,
                 [](const TempDir& d) {
                   EXPECT_EQ(KindAt(d.Path() + "/settings.reg"), S_IFREG);
                   EXPECT_NE(d.Read("settings.reg").find("\"Tracers\"=dword:00000002"),
                             std::string::npos);
                   EXPECT_FALSE(d.Exists("gone"));
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

// A CONTROL.INI that is no file: the saver neither waits on a pipe nor fails, and keeps the default
// interval.
TEST(OddControlIni, NamedPipeOrFolderGivesTheDefaultInterval) {
  for (const bool pipe : {true, false}) {
    SaverRig rig;
    const std::string path = rig.dir.Path() + "/CONTROL.INI";
    ASSERT_EQ(pipe ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
    rig.Start();
    EXPECT_EQ(rig.host.timer.Interval(), 30u) << (pipe ? "pipe" : "folder");
  }
}

// Hand-edited values the saver reads as they are, then runs on.
struct EditedCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> values;
  std::string custom_text;  // what the saver holds after reading
  std::int32_t density;     // 0: the reading stopped at "Density" or before
};

class EditedSettings : public testing::TestWithParam<EditedCase> {};

TEST_P(EditedSettings, SaverReadsThemAndRunsClean) {
  const EditedCase& c = GetParam();
  SaverRig rig(320, 240);
  auto values = c.values;
  values.emplace_back("CustomOften", "dword:00000009");  // custom spells from the first glyph
  values.emplace_back("TextA7", "dword:00000001");
  rig.dir.Write("settings.reg", SettingsText(StoredValues(values)));
  rig.Start();
  EXPECT_EQ(rig.form->rain().Settings().custom_text, c.custom_text);
  EXPECT_EQ(rig.form->rain().Settings().density, c.density);
  for (int tick = 1; tick <= kTicks; ++tick) {
    rig.form->Tick();
    ASSERT_EQ(fuzz::CheckSaverState(*rig.form, rig.backend), "") << "tick " << tick;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EditedSettings,
    testing::Values(EditedCase{"invalid_utf8",
                               {{"CustomText", "\"\xC0\x80\xED\xA0\x80\xFF\xFE\x80\""},
                                {"FontName", "\"Cour\xE9\xFF\xC3\""}},
                               "\xC0\x80\xED\xA0\x80\xFF\xFE\x80",
                               7},
                    EditedCase{"zero_byte_in_text", {{"CustomText", "hex(1):41,00,42,00"}}, "A", 7},
                    EditedCase{"control_bytes",
                               {{"CustomText", "hex(1):01,09,0d,0a,1b,7f,00"}},
                               "\x01\x09\x0d\x0a\x1b\x7f",
                               7},
                    EditedCase{"unknown_type_stops_the_reading",
                               {{"Density", "hex(ffff0000):07,00,00,00"},
                                {"CustomText", "\"read no more\""}},
                               "",
                               0}),
    [](const auto& info) { return std::string(info.param.label); });

// A 10 MB custom text goes through the writer and back, survives the writes after it, and feeds
// the rain's custom spells.
TEST(HugeCustomText, IsStoredReadAndDrawnFrom) {
  constexpr std::size_t kSize = 10 * 1024 * 1024;
  std::string text(kSize, ' ');
  for (std::size_t i = 0; i < kSize; ++i)
    text[i] = static_cast<char>('!' + i * 7919 % 94);
  SaverRig rig(320, 240);
  rig.dir.Write("settings.reg", SettingsText(StoredValues({{"CustomOften", "dword:00000009"},
                                                           {"TextA7", "dword:00000001"},
                                                           {"Tracers", "dword:00000005"}})));
  {
    const auto reg = rig.registry.Create();
    ASSERT_TRUE(reg->OpenKey(kSettingsKey, true));
    reg->WriteString(value::CustomText, text);
    reg->WriteInteger(value::Erasers, 0);
  }
  const auto reg = rig.registry.Create();
  ASSERT_TRUE(reg->OpenKey(kSettingsKey, false));
  EXPECT_EQ(reg->ReadString(value::CustomText), text);
  rig.Start();
  ASSERT_EQ(rig.form->rain().Settings().custom_text.size(), kSize);
  EXPECT_EQ(rig.form->rain().Settings().erasers, 0);
  for (int tick = 1; tick <= kTicks; ++tick)
    rig.form->Tick();
  EXPECT_EQ(fuzz::CheckSaverState(*rig.form, rig.backend), "");
  int drawn_from_the_text = 0;
  for (int col = 0; col <= rig.form->rain().State().col_max; ++col) {
    for (int row = 0; row <= rig.form->rain().State().row_max; ++row) {
      const std::uint8_t glyph = rig.form->rain().State().glyphs[col][row];
      drawn_from_the_text += glyph != 32 && (glyph < '0' || glyph > '9') &&
                             (glyph < 'A' || glyph > 'Z') && (glyph < 'a' || glyph > 'z') &&
                             (glyph < 33 || glyph > 95) && glyph < 128;
    }
  }
  EXPECT_GT(drawn_from_the_text, 0) << "glyphs outside the allowed classes come from the text";
}

// Start-up sizes a preview to its host's rectangle, which stays 0 by 0 when the number on the
// command line names no window; other hosts may be one pixel thin. The rain runs on regardless.
class PreviewHost : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PreviewHost, RainRunsOnAWindowOfAnySize) {
  const auto [width, height] = GetParam();
  SaverRig rig(1024, 768, RunMode::kPreview);
  rig.form->Create();
  rig.host.SetBounds(0, 0, width, height);
  rig.form->Show();
  rig.form->Activate();
  for (int tick = 1; tick <= kTicks; ++tick) {
    rig.form->Tick();
    ASSERT_EQ(fuzz::CheckSaverState(*rig.form, rig.backend), "") << "tick " << tick;
  }
  EXPECT_EQ(rig.host.Surface().Width(), width);
  EXPECT_EQ(rig.host.Surface().Height(), height);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, PreviewHost,
                         testing::Values(std::pair{0, 0}, std::pair{0, 120}, std::pair{160, 0},
                                         std::pair{1, 1}));

}  // namespace cirrel::test
