// How the saver reads, clamps and defaults the stored settings.

#include <gtest/gtest.h>

#include "test_support.h"

namespace cirrel::test {

namespace {

// The settings the saver ends up with, in one comparable record.
struct InForce {
  // Read fills sleep, cell, font, bold and mirror from the Rain's own accessors and every other
  // field straight from its Settings record, so a mismatch points at one of those two sources.
  std::int32_t sleep, tracers, erasers, density, scrolling, shocks, subtle, often, cell;
  std::string text, font;
  bool bold, mirror, flash;
  std::array<bool, 7> classes;
  bool idle, first_use;
  // The defaulted comparison checks every field in turn, so one differing setting fails an
  // EXPECT_EQ.
  friend bool operator==(const InForce&, const InForce&) = default;
};

// Lets gtest print both records when an EXPECT_EQ fails; text and font are quoted so an empty
// string shows as '' and bools print as 1 or 0.
std::ostream& operator<<(std::ostream& out, const InForce& s) {
  out << "sleep " << s.sleep << " tracers " << s.tracers << " erasers " << s.erasers << " density "
      << s.density << " scrolling " << s.scrolling << " shocks " << s.shocks << " subtle "
      << s.subtle << " often " << s.often << " cell " << s.cell << " text '" << s.text << "' font '"
      << s.font << "' bold " << s.bold << " mirror " << s.mirror << " flash " << s.flash
      << " classes";
  // The seven class flags print in order, one 0 or 1 each.
  for (bool c : s.classes)
    out << ' ' << c;
  return out << " idle " << s.idle << " first use " << s.first_use;
}

// The braces fill InForce by position, so their order must follow the field order; swapping two
// fields of the same type would still compile and compare the wrong values.
InForce Read(const Rain& f) {
  return InForce{f.SleepTime(),
                 f.Settings().tracers,
                 f.Settings().erasers,
                 f.Settings().density,
                 f.Settings().scrolling,
                 f.Settings().shocks,
                 f.Settings().custom_subtle,
                 f.Settings().custom_often,
                 f.CellSize(),
                 f.Settings().custom_text,
                 f.FontName(),
                 f.FontBold(),
                 f.Flipped(),
                 f.Settings().font_flash,
                 f.Settings().classes,
                 f.Settings().idle,
                 f.Settings().first_use};
}

// The record the saver must reach when no stored setting applies; first_use is true only here,
// while kStoredBase has the same values with it false.
const InForce kFirstUse{50,
                        4,
                        3,
                        7,
                        5,
                        0,
                        9,
                        3,
                        24,
                        "CIRREL",
                        "Courier New",
                        true,
                        true,
                        true,
                        {true, true, true, false, true, true, false},
                        true,
                        true};

// Each call builds a fresh SaverRig, so no state carries between cases; an empty text writes no
// settings.reg at all, and Create must run before the rain is read.
InForce Loaded(const std::string& settings_text) {
  SaverRig rig;
  if (!settings_text.empty()) rig.dir.Write("settings.reg", settings_text);
  rig.form->Create();
  return Read(rig.form->rain());
}

// s is taken by value, so the record passed in, such as kFirstUse, stays as it was and only the
// copy is changed.
InForce With(InForce s, const std::function<void(InForce&)>& change) {
  change(s);
  return s;
}

// The first-use values as stored, read back with FirstUse 0.
const InForce kStoredBase = With(kFirstUse, [](InForce& s) { s.first_use = false; });

}  // namespace

// Both a missing file and a file holding only the header line must give the first-use record.
TEST(LoadSettings, NoKeyGivesTheFirstUseDefaults) {
  EXPECT_EQ(Loaded(""), kFirstUse);
  EXPECT_EQ(Loaded("REGEDIT4\r\n"), kFirstUse);
}

TEST(LoadSettings, FirstUseSetOrUnreadableIgnoresEveryOtherValue) {
  // Each of these differs from its first-use value, so any one of them taking effect would break
  // the equality below.
  const auto odd = StoredValues(
      {{"Tracers", "dword:00000000"}, {"CellSize", "dword:00000000"}, {"FontName", "\"Arial\""}});
  // FirstUse as 1, as ffffffff, as text instead of a dword, and left out: every form is expected
  // to give kFirstUse.
  for (const char* first : {"dword:00000001", "dword:ffffffff", "\"0\"", "<absent>"}) {
    auto lines = odd;
    // Replaces the first stored line, which this test treats as the FirstUse entry.
    lines[0] = std::string("\"FirstUse\"=") + first;
    // The absent case removes the line entirely rather than writing the marker text as data.
    if (std::string(first) == "<absent>") lines.erase(lines.begin());
    EXPECT_EQ(Loaded(SettingsText(lines)), kFirstUse) << "FirstUse " << first;
  }
}

TEST(LoadSettings, StoredValuesAreInForce) {
  EXPECT_EQ(Loaded(SettingsText(StoredValues({}))), kStoredBase);
}

namespace {

struct ClampCase {
  const char* name;
  const char* data;
  std::function<void(InForce&)> expect;
};

class LoadClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(LoadClamp, ClampsLikeTheSaver) {
  const ClampCase& c = GetParam();
  // The streamed name and data identify which case failed.
  EXPECT_EQ(Loaded(SettingsText(StoredValues({{c.name, c.data}}))), With(kStoredBase, c.expect))
      << c.name << "=" << c.data;
}

// Worked expectations: Speed 7 gives sleep 0 and fffffffe gives 300; Shocks 0c drops to 9; Density
// 80000000 and Erasers ffffffff give 0; CustomSubtle ffffffff gives 9 while CustomOften ffffffff
// gives 3; CellSize 3 gives 24 and 9 gives 90; empty or absent text and font fall back to CIRREL
// and Courier New.
INSTANTIATE_TEST_SUITE_P(
    Values, LoadClamp,
    testing::Values(ClampCase{"Speed", "dword:00000007", [](InForce& s) { s.sleep = 0; }},
                    ClampCase{"Speed", "dword:fffffffe", [](InForce& s) { s.sleep = 300; }},
                    ClampCase{"Speed", "dword:00000002", [](InForce& s) { s.sleep = 10; }},
                    ClampCase{"Tracers", "dword:00000009", [](InForce& s) { s.tracers = 5; }},
                    ClampCase{"Erasers", "dword:ffffffff", [](InForce& s) { s.erasers = 0; }},
                    ClampCase{"Shocks", "dword:00000009", [](InForce& s) { s.shocks = 9; }},
                    ClampCase{"Shocks", "dword:0000000c", [](InForce& s) { s.shocks = 9; }},
                    ClampCase{"Density", "dword:80000000", [](InForce& s) { s.density = 0; }},
                    ClampCase{"Scrolling", "dword:00000008", [](InForce& s) { s.scrolling = 8; }},
                    ClampCase{"CustomSubtle", "dword:ffffffff", [](InForce& s) { s.subtle = 9; }},
                    ClampCase{"CustomSubtle", "dword:0000000c", [](InForce& s) { s.subtle = 9; }},
                    ClampCase{"CustomSubtle", "dword:00000000", [](InForce& s) { s.subtle = 0; }},
                    ClampCase{"CustomOften", "dword:ffffffff", [](InForce& s) { s.often = 3; }},
                    ClampCase{"CustomOften", "dword:0000000a", [](InForce& s) { s.often = 9; }},
                    ClampCase{"CellSize", "dword:00000003", [](InForce& s) { s.cell = 24; }},
                    ClampCase{"CellSize", "dword:00000009", [](InForce& s) { s.cell = 90; }},
                    ClampCase{"CellSize", "dword:fffffffc", [](InForce& s) { s.cell = 8; }},
                    ClampCase{"CustomText", "\"\"", [](InForce& s) { s.text = "CIRREL"; }},
                    ClampCase{"CustomText", "<absent>", [](InForce& s) { s.text = "CIRREL"; }},
                    ClampCase{"CustomText", "\"a b\"", [](InForce& s) { s.text = "a b"; }},
                    ClampCase{"FontName", "<absent>", [](InForce& s) { s.font = "Courier New"; }},
                    ClampCase{"FontName", "\"Arial\"", [](InForce& s) { s.font = "Arial"; }}));

}  // namespace

// A missing or mistyped value stops the reading there: what came before stays, what comes after
// keeps its starting value, and no first-use default is applied.
TEST(LoadSettings, FirstUseZeroAloneStopsAtSpeed) {
  const InForce got = Loaded(SettingsText({"\"FirstUse\"=dword:00000000"}));
  // Sleep 50 and cell 24 appear though nothing but FirstUse was stored, while text, font, bold,
  // mirror, flash and idle are empty or false, unlike kFirstUse.
  EXPECT_EQ(got,
            (InForce{50, 0, 0, 0, 0, 0, 0, 0, 24, "", "", false, false, false, {}, false, false}))
      << "24-pixel cells stand in for the cell size that was never read";
}

TEST(LoadSettings, MirrorStoredAsTextStopsBeforeTheClasses) {
  // FontMirror is stored as text, yet Tracers 2 still takes effect, so Tracers is read before the
  // mirror.
  const InForce got =
      Loaded(SettingsText(StoredValues({{"FontMirror", "\"1\""}, {"Tracers", "dword:00000002"}})));
  // Bold and font keep their stored values, so they come before the mirror; mirror, flash, classes
  // and idle come after it and are left zero.
  InForce expect = kStoredBase;
  expect.tracers = 2;
  expect.mirror = false;
  expect.flash = false;
  expect.classes = {};
  expect.idle = false;
  EXPECT_EQ(got, expect);
}

TEST(LoadSettings, TextStoredAsIntegerStopsThere) {
  const InForce got = Loaded(SettingsText(StoredValues({{"CustomText", "dword:00000001"}})));
  // Every value up to custom_often keeps its stored number while text and everything after it
  // stays empty, zero or false.
  InForce expect{50, 4, 3, 7, 5, 0, 9, 3, 24, "", "", false, false, false, {}, false, false};
  EXPECT_EQ(got, expect);
}

TEST(LoadSettings, DwordTooLongStopsThereAndEarlierValuesStay) {
  // A five-byte value under Density: tracers 4 and erasers 3 stay, density and every later value
  // are zero, so Density is read after Erasers.
  const InForce got = Loaded(SettingsText(StoredValues({{"Density", "hex(4):01,00,00,00,00"}})));
  InForce expect{50, 4, 3, 0, 0, 0, 0, 0, 24, "", "", false, false, false, {}, false, false};
  EXPECT_EQ(got, expect);
}

}  // namespace cirrel::test
